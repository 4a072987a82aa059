// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataEntry.h"
#include "EntryLoader.h"
#include "WorkerConnections.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class Device;
class QEventLoop;
class ReadHeaderMemory;

// One read of a recording's raw bytes from the meter, for the archive: the bytes exactly as the
// recording read delivers them (the 7-byte header, then the recording) and where the read
// stopped. A read can go on from one made earlier (its bytes and its stop), which costs one
// exchange when the meter has written nothing since.
//
// start() hands the read to the meter and returns; what the meter delivers is taken in whenever
// the caller's thread handles its events, so the caller may do other work meanwhile (store the
// recording read before). wait() waits for the end in a local event loop, so the device's replies
// and everything else on that thread go on meanwhile; run() is both. cancel() (from that thread)
// ends the read at its next exchange.
class RecordingRead : public QObject
{
    Q_OBJECT

public:
    // Loaded (the bytes are there), Failed (at the link), Disconnected, TimedOut (no reply for
    // the time-out) or Interrupted (cancelled, or the wait was ended from outside);
    // EntryLoader::reason() says them.
    using Outcome = EntryLoader::Outcome;

    RecordingRead(Device* device, DataEntry::EntryType kind, quint32 address, quint32 endBound,
                  QObject* parent = nullptr);
    ~RecordingRead() override;

    void resumeFrom(const QByteArray& bytes, quint32 endAddress);
    // timeoutMs: how long the read may go without any reply from the meter.
    void start(int timeoutMs);
    Outcome wait();
    Outcome run(int timeoutMs);
    void cancel();

    QByteArray bytes() const { return m_bytes; }
    quint32 endAddress() const { return m_endAddress; }

signals:
    void progress(qint64 bytesRead, qint64 bytesExpected);

private:
    void finish(Outcome outcome);

    QPointer<Device> m_device;
    ReadHeaderMemory* m_reader = nullptr; // owned until handed to deleteLater
    bool m_inFlight = false;
    bool m_sent = false;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_done = false;
    Outcome m_outcome = Outcome::Interrupted;
    QByteArray m_bytes;
    quint32 m_endAddress = 0;
    QTimer m_stalled;
    QEventLoop* m_loop = nullptr;
    // The connections to the device's and the read's signals, which come from the worker thread.
    WorkerConnections m_worker;
};
