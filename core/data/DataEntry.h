// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>

class Device;
class RecordingRead;

// One recording held in the meter's external memory, loaded on demand. load() reads the
// recording with a RecordingRead (kept: a later load goes on where it stopped), checks the
// recording's own header against the catalogue's stamp and hands the bytes after the header to the
// subclass, which decodes them.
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
//   no stamp    (false, false, false)    the catalogue's stamp is invalid: not valid from the
//                                        start, and still loadable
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
    Q_PROPERTY(int loadProgress READ loadProgress NOTIFY loadProgressChanged)
    Q_PROPERTY(bool firstLoad READ isFirstLoad NOTIFY loadingChanged)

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
    // The catalogue's key, ascending newest first: minus the stamp in milliseconds since the
    // epoch. Recordings without a valid stamp come after all others, keyed by their address,
    // so that none of them hides another.
    qint64 sortOrder() const;
    static constexpr qint64 InvalidStampKeys = qint64(1) << 40;

    // Reads the recording unless it is loaded already (force reads it again) or a read is under
    // way. Returns false only when the entry cannot be read at all (type Undefined).
    Q_INVOKABLE bool load(Device* device, bool force);
    Q_INVOKABLE bool load(Device* device);
    // Ends a read under way at its next exchange with the meter. The entry then goes back to not
    // loaded, as after a read that failed at the link (loadingChanged() with loading and loaded
    // both false), and a later load() resumes the read. Nothing happens when no read is under
    // way; a read that has delivered its bytes already still completes the load.
    Q_INVOKABLE void cancelLoad();

    // Takes the bytes of a read of this recording made earlier (kept in the archive: the marker,
    // the stamp and the recording's bytes, exactly as the read delivered them) as if a read had
    // just delivered them: the same header checks, the same decoding, the same signals.
    void deliverRecording(const QByteArray& data);

    // The read this entry loads with; null before the first load(). A caller that waits for a
    // load waits on it (EntryLoader).
    RecordingRead* recordingRead() const { return m_read; }

    // Where the recording ends at the latest: the start of the next recording in the same area of
    // memory, or the area's end. Set by the catalogue (from whichever thread it runs on); 0 while
    // unknown. It bounds how many bytes a read takes, an estimate for progress.
    void setReadBound(ulong endAddress);
    ulong readBound() const { return m_readBound.load(std::memory_order_relaxed); }
    // The bytes a read of the recording is expected to cover: the span up to readBound(), or 0.
    qint64 expectedBytes() const;

    // Progress of the running (or last) read, as the read reports it a few times a second:
    // bytes of memory covered against the bytes expected (the estimate above, raised when the
    // read passes it). loadProgress is the percentage, 0..100: it never falls during a read, and
    // 100 means the read has ended (the two byte counts are then equal).
    int loadProgress() const { return m_loadProgress; }
    // A read is under way and the entry has never been loaded: not a reload of what is shown.
    bool isFirstLoad() const { return m_loading && !m_wasLoaded; }
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 bytesExpected() const { return m_bytesExpected; }

signals:
    void headerChanged();
    void loadedChanged();
    void loadingChanged();
    void validChanged();
    void loaded();
    void loadProgressChanged();

protected:
    // The recording's bytes after its header; complete is true for a finished read.
    virtual void onDataAvailable(QByteArray data, bool complete) = 0;

    void setLoaded(bool loaded);
    void setLoading(bool loading);
    void setValid(bool valid);

private slots:
    void onMemoryRead(Device* device, QByteArray data);
    void onReadProgress(qint64 bytesRead, qint64 bytesExpected);

private:
    void createRead();
    void onReadEnded();
    void acceptData(const QByteArray& data);
    // A failed header check: not valid, and the read is over.
    void rejectData(const char* warning);
    void finishLoad();
    void setProgress(qint64 bytesRead, qint64 bytesExpected, int percent);

    RecordingRead* m_read = nullptr;
    EntryType m_type;
    uint32_t m_absoluteAddress;
    QDateTime m_dateTime;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_valid = true;
    bool m_cancelling = false;
    bool m_wasLoaded = false;
    std::atomic<uint32_t> m_readBound{0};
    qint64 m_bytesRead = 0;
    qint64 m_bytesExpected = 0;
    int m_loadProgress = 0;
};
