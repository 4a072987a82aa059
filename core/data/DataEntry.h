#pragma once

#include "korvane_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class Device;
class ReadHeaderMemory;

// One recording held in the meter's external memory, loaded on demand. load() reads the
// recording with a recording read, checks the recording's own header against the catalogue's
// stamp and hands the bytes after the header to the subclass, which decodes them.
//
// A recording in memory, at absoluteAddress:
//   @0      header marker 0xFF
//   @1..6   the entry's time stamp (DeviceDateTime, UTC), equal to the catalogue's
//   @7..    the recording's bytes, up to the next 0xFF
//
// States, as (loading, loaded, valid):
//   not loaded  (false, false, true)     construction, or a read that failed at the link
//   loading     (true,  false, as was)   load()
//   loaded      (false, true,  true)     data accepted and decoded
//   bad         (false, true,  false)    a failed header check; valid never comes back
//
// For anyone waiting on a load (a spinner, the folder export waiting for isLoaded()):
// loadingChanged() with isLoading() false and isLoaded() false means the read failed at the
// link (time-out, meter gone). Nothing else will follow for that read; a later load() sends the
// read again.
class KORVANE_EXPORT DataEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EntryType type READ type NOTIFY headerChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY validChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QDateTime dateTime READ dateTime NOTIFY headerChanged)
    Q_PROPERTY(QString dateString READ dateString NOTIFY headerChanged)
    Q_PROPERTY(QString timeString READ timeString NOTIFY headerChanged)
    Q_PROPERTY(unsigned long absoluteAddress READ absoluteAddress NOTIFY headerChanged)

public:
    enum EntryType
    {
        Undefined = -1,
        Field = 1,
        Audio = 2,
    };
    Q_ENUM(EntryType)

    // Bytes of the recording's own header: the marker and the six-byte stamp.
    static constexpr int HeaderSize = 7;
    static constexpr uchar HeaderMarker = 0xFF;

    DataEntry(uchar type, QDateTime dateTime, ulong absoluteAddress, QObject* parent = nullptr);

    EntryType type() const { return m_type; }
    bool isLoaded() const { return m_loaded; }
    bool isValid() const { return m_valid; }
    bool isLoading() const { return m_loading; }
    // The stamp in local time.
    QDateTime dateTime() const;
    QString dateString() const;
    QString timeString() const;
    ulong absoluteAddress() const { return m_absoluteAddress; }
    // The catalogue's key: newest first.
    qint64 sortOrder() const;

    // Reads the recording unless it is loaded already (force reads it again) or a read is under
    // way. Returns false only when the entry cannot be read at all (type Undefined).
    Q_INVOKABLE bool load(Device* device, bool force);
    Q_INVOKABLE bool load(Device* device);

signals:
    void headerChanged();
    void loadedChanged();
    void loadingChanged();
    void validChanged();
    void loaded();

protected:
    // The recording's bytes after its header; complete is true for a finished read.
    virtual void onDataAvailable(QByteArray data, bool complete) = 0;

    void setLoaded(bool loaded);
    void setLoading(bool loading);
    void setValid(bool valid);

private slots:
    void onMemoryRead(Device* device, QByteArray data);
    void onReadFailed(uchar result);

private:
    bool createReader();
    // A failed header check: not valid, and the read is over.
    void rejectData(const char* warning);
    void finishLoad();

    ReadHeaderMemory* m_reader = nullptr;
    EntryType m_type;
    uint32_t m_absoluteAddress;
    QDateTime m_dateTime;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_valid = true;
};
