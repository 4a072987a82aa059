// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QDateTime>
#include <QObject>

#include <cstdint>

// One reading of a field recording: its time, the E-field and H-field values and what follows
// from them. Field values are percent of the exposure limit the meter works to (100 is the
// limit), public or occupational.
//
// In a recording a reading is a first unit followed by continuation units, two bytes each:
//   first unit         @0 time step, seconds since the previous reading (1..254)  @1 E-field code
//   continuation unit  @0 0                                                        @1 next code
// The first continuation carries the H-field; further codes are read and ignored. A complete
// reading (step, E code, 0, H code) is the meter's 4-byte write chunk.
class KORVANE_EXPORT FieldReading : public QObject
{
    Q_OBJECT
    // Writes through the property system notify only on a change; the slots below never do.
    Q_PROPERTY(QDateTime dateTime READ dateTime WRITE writeDateTime NOTIFY readingChanged)
    Q_PROPERTY(double EField READ EField WRITE writeEField NOTIFY readingChanged)
    Q_PROPERTY(double HField READ HField WRITE writeHField NOTIFY readingChanged)

public:
    // Bytes of one complete reading: time step, E code, 0, H code.
    static constexpr unsigned int ChunkSize = 4;

    FieldReading(QObject* parent, bool isPublic);
    FieldReading(QDateTime dateTime, double eField, double hField, QObject* parent = nullptr);
    FieldReading(QDateTime dateTime, double eField, double hField, bool isPublic,
                 QObject* parent = nullptr);

    // When the reading was taken. A decoded reading keeps its time as milliseconds since the
    // epoch and makes the local QDateTime when asked for it: each local QDateTime costs a
    // conversion of the time zone (microseconds, many more with TZ unset), too much for the
    // 260 000 readings of a long recording. Readers that go over many readings use
    // msecsSinceEpoch() instead.
    QDateTime dateTime() const;
    // The same instant as milliseconds since 1970-01-01 00:00 UTC, with no conversion for a
    // decoded reading; 0 when the time is invalid.
    qint64 msecsSinceEpoch() const;
    bool hasValidTime() const { return m_time != Time::Invalid; }
    // Whether dateTime() is msecsSinceEpoch() in local time (true for decoded readings), rather
    // than a QDateTime that was set as it is.
    bool isLocalTime() const { return m_time == Time::Local; }
    double EField() const { return m_eField; }
    double HField() const { return m_hField; }
    double MaxField() const { return m_hField > m_eField ? m_hField : m_eField; }
    double SixMinAvg() const { return m_sixMinAvg; }
    int AlarmState() const { return m_alarmState; }
    bool IsFieldReadingPublic() const { return m_isPublic; }

    // Percent of the limit for a value code: 200 x 10^(-code/100), five times that against the
    // public limit. Code 0 is 200 % (1000 % public); code 100 is 20 % (100 % public).
    static double valueFromCode(uint8_t code, bool isPublic);
    // 0..3 for the larger field value m:
    //   public        m < 80, 80 <= m < 100, 100 <= m < 500, m >= 500
    //   occupational  m < 50, 50 <= m < 100, 100 <= m < 200, m >= 200
    static int alarmStateFor(double maxField, bool isPublic);

    // Decodes the reading that begins at data[index] without reading at or past data[length],
    // and leaves index on the first byte after the reading (the next time step, or length).
    // A reading cut short keeps the codes it has; a missing code gives a value of 0.
    void loadFromData(const QDateTime& lastTime, const uint8_t* data, uint& index, uint length);
    // The same for the decoder: the previous reading's time as milliseconds since the epoch, the
    // reading's time to be that plus its step, in local time. No readingChanged().
    void decode(qint64 lastMsecs, const uint8_t* data, uint& index, uint length);

    // Sets the time to the instant msecs in local time, as decoded readings have it; no signal.
    void setMSecsSinceEpoch(qint64 msecs);

public slots:
    // As above, for a caller that cannot pass the data's length: it reads at most one complete
    // reading (ChunkSize bytes from index), which the data must hold. A reading with codes
    // beyond the H-field stops after the H-field; the bounded form above finishes it.
    void loadFromData(QDateTime lastTime, const uint8_t* data, uint& index);
    void setAlarmState();
    void setSixMinAvg(double sixMinAvg) { m_sixMinAvg = sixMinAvg; }
    void setDateTime(QDateTime dateTime);
    void setFields(double eField, double hField);

signals:
    void readingChanged();

private:
    enum class Time : uchar
    {
        Invalid,
        Local,    // m_dateTime is the instant in UTC, shown in local time
        Explicit, // m_dateTime as it was set
    };

    void writeDateTime(const QDateTime& dateTime);
    void writeEField(double eField);
    void writeHField(double hField);
    // Reads the codes that follow a time step at data[index] and sets the values from them.
    void decodeValues(const uint8_t* data, uint& index, uint length);

    // A UTC QDateTime costs no conversion to make or to read as milliseconds, and keeps the
    // reading as small as a plain local time would (a quarter of a million of them in memory).
    QDateTime m_dateTime;
    double m_eField = 0;
    double m_hField = 0;
    int m_alarmState = 0;
    bool m_isPublic = false;
    Time m_time = Time::Invalid;
    double m_sixMinAvg = 0;
};
