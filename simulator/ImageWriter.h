// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

class MeterImage;

// Writes recordings into a meter image exactly as the meter's firmware lays them out
// (MeterLayout.h): each new recording goes to the first free byte of its area, after the
// recordings already in the image. A recording that does not fit is refused whole, with a
// message, and the image is left unchanged.
class ImageWriter
{
public:
    // One field reading: seconds since the previous reading (1..254; the first reading of a
    // recording may have 0) and the E-field and H-field value codes (0..254). A code c stands for
    // 200 * 10^(-c/100) percent of the occupational limit.
    struct Reading
    {
        int step = 1;
        int eCode = 0;
        int hCode = 0;
    };

    // Writes into image, which must outlive the writer. The image may already hold recordings;
    // the writer finds them with ImageScanner.
    explicit ImageWriter(MeterImage* image);

    bool addFieldRecording(const QDateTime& start, const QVector<Reading>& readings, QString* error,
                           quint32* address = nullptr);
    // Audio codes are one byte per sample at 7000 samples per second, 0..254.
    bool addAudioRecording(const QDateTime& start, const QByteArray& codes, QString* error,
                           quint32* address = nullptr);

    // Appends one reading to the newest field recording, as the meter does while it records.
    bool appendFieldReading(const Reading& reading, QString* error);

    bool hasFieldRecording() const { return !m_newestFieldHeader.isEmpty(); }
    // Readings in the newest field recording.
    int newestFieldReadingCount() const { return m_newestFieldReadings; }

    // Where the next recording of each kind would begin (its header marker), or 0 if the area has
    // no room for one.
    quint32 nextFieldAddress() const;
    quint32 nextAudioAddress() const;

    // Where a field recording of count readings added now would end (the address just after its
    // last data byte), or 0 if it would not fit.
    quint32 fieldRecordingEnd(int count) const;

private:
    bool checkStart(const QDateTime& start, QString* error) const;
    void writeHeaderCopy(quint32 sector, const QByteArray& header);
    // Writes count readings from position on, sector by sector (with the header's copy in each
    // sector the recording goes on into); returns the address after the last one.
    quint32 writeReadings(quint32 position, const Reading* readings, int count,
                          const QByteArray& header);

    MeterImage* m_image;
    quint32 m_fieldFree; // first byte after the last field recording
    quint32 m_audioFree;
    QByteArray m_newestFieldHeader;
    int m_newestFieldReadings = 0;
};
