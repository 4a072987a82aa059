#pragma once

#include "DataEntry.h"
#include "EntryLoader.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class Device;
class ReadHeaderMemory;

// One read of a recording's raw bytes from the meter, for the archive: the bytes exactly as the
// recording read delivers them (the 7-byte header, then the recording) and where the read
// stopped. A read can go on from one made earlier (its bytes and its stop), which costs one
// exchange when the meter has written nothing since.
//
// run() waits on the caller's thread in a local event loop, so the device's replies and
// everything else on that thread go on meanwhile; cancel() (from that thread) ends it at the
// read's next exchange.
class RecordingRead : public QObject
{
    Q_OBJECT

public:
    // Loaded (the bytes are there), Failed (at the link), Disconnected, TimedOut (no reply for
    // the time-out) or Interrupted (cancelled); EntryLoader::reason() says them.
    using Outcome = EntryLoader::Outcome;

    RecordingRead(Device* device, DataEntry::EntryType kind, quint32 address, quint32 endBound,
                  QObject* parent = nullptr);
    ~RecordingRead() override;

    void resumeFrom(const QByteArray& bytes, quint32 endAddress);
    Outcome run(int timeoutMs);
    void cancel();

    QByteArray bytes() const { return m_bytes; }
    quint32 endAddress() const { return m_endAddress; }

signals:
    void progress(qint64 bytesRead, qint64 bytesExpected);

private:
    QPointer<Device> m_device;
    ReadHeaderMemory* m_reader = nullptr; // owned until handed to deleteLater
    bool m_inFlight = false;
    bool m_sent = false;
    bool m_cancelled = false;
    QByteArray m_bytes;
    quint32 m_endAddress = 0;
    class QEventLoop* m_loop = nullptr;
};
