// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DataEntry.h"
#include "WorkerConnections.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class Device;
class QEventLoop;
class ReadHeaderMemory;

// The one read of a recording's raw bytes from the meter, for everything that reads one: a
// recording on screen (DataEntry), a folder export or the command line waiting for it
// (EntryLoader), the archive. The bytes are exactly what the recording read delivers (the 7-byte
// header, then the recording), and endAddress() is where the read stopped.
//
// A read can go on from one made earlier (resumeFrom(), its bytes and its stop), which costs one
// exchange when the meter has written nothing since; and it can be started again once it has
// ended: the kept read goes on where it stopped and delivers the whole recording so far. A start
// while the meter still holds the last round's request (a round given up on a time-out or a
// disconnect) takes a new read that goes on from the bytes delivered last.
//
// start() hands the read to the meter and returns; what the meter delivers is taken in whenever
// this object's thread handles its events, so the caller may do other work meanwhile. wait()
// waits for the end in a local event loop, so the device's replies and everything else on that
// thread go on meanwhile; run() is both. finished() tells of the end, before any wait returns.
//
// A round ends Loaded (the bytes are there), Refused (no such recording can be read: its kind is
// neither field nor audio), Failed (at the link), Disconnected (the device disconnects or goes
// away), TimedOut (no reply from the meter for the time-out, however long the read has taken so
// far) or Interrupted (cancelled). A wait ends Gone when this read goes away during it, and
// Interrupted when the thread's event loops were told to quit (the program is ending): every later
// wait on that thread returns at once, Interrupted too, and the read goes on. BadHeader is never a
// read's own outcome: it is for those who check the bytes against the recording's stamp.
class KORVANE_EXPORT RecordingRead : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Loaded,
        Refused,
        Failed,
        Disconnected,
        TimedOut,
        Gone,
        Interrupted,
        BadHeader,
    };

    // How long a read may go without any reply from the meter before it is given up.
    static constexpr int DefaultTimeoutMs = 120000;

    // Why a read did not end well, as the end of a sentence ("reading it from the meter failed").
    static QString reason(Outcome outcome);

    // endBound: where the recording ends at the latest (the next recording of its area, or the
    // area's end); 0: not known.
    RecordingRead(DataEntry::EntryType kind, quint32 address, quint32 endBound,
                  QObject* parent = nullptr);
    ~RecordingRead() override;

    void setEndBound(quint32 endBound);
    // Set before start().
    void resumeFrom(const QByteArray& bytes, quint32 endAddress);
    // timeoutMs: how long the read may go without any reply from the meter; 0: without a limit.
    // Nothing happens while a round is under way. Without a device the round ends Disconnected at
    // once; a device that is not connected gets the read queued, for when it connects.
    void start(Device* device, int timeoutMs);
    // A round under way ends TimedOut after timeoutMs without a reply from now on (0: no limit).
    void setTimeout(int timeoutMs);
    // Waits for the round under way; a timeoutMs above 0 sets its time-out first.
    Outcome wait(int timeoutMs = 0);
    Outcome run(Device* device, int timeoutMs);
    // Ends the round under way with bytes that came another way (a read of the recording kept
    // elsewhere), as if the meter had delivered them: Loaded. The meter's read is let go of.
    void deliver(const QByteArray& bytes);
    // Ends the round under way at its next exchange with the meter (Interrupted). A round that
    // has delivered its bytes already still ends Loaded.
    void cancel();

    bool isRunning() const { return m_running; }
    // How the last round ended (Interrupted before any did).
    Outcome outcome() const { return m_outcome; }
    QByteArray bytes() const { return m_bytes; }
    quint32 endAddress() const { return m_endAddress; }

signals:
    // How far the round has come: bytes of memory covered against the bytes it is expected to
    // cover, a few times a second.
    void progress(qint64 bytesRead, qint64 bytesExpected);
    // The round has ended; bytes() hold the recording when outcome is Loaded.
    void finished(RecordingRead::Outcome outcome);

private:
    void makeReader();
    // Lets go of the read the meter may still hold: it goes once the worker is done with it.
    void releaseReader();
    void finish(Outcome outcome);

    DataEntry::EntryType m_kind;
    quint32 m_address;
    quint32 m_endBound;
    QPointer<Device> m_device;            // where the read was sent last
    ReadHeaderMemory* m_reader = nullptr; // owned until handed to releaseReader()
    bool m_inFlight = false;              // the meter's worker holds the read
    bool m_sent = false;
    bool m_running = false;
    bool m_cancelled = false;
    Outcome m_outcome = Outcome::Interrupted;
    QByteArray m_bytes;
    quint32 m_endAddress = 0;
    int m_generation = 0; // of the read in m_reader
    int m_timeoutMs = 0;
    QTimer m_stalled;
    // The waits under way (one inside another, perhaps), and their flags that say this read went.
    QList<QEventLoop*> m_loops;
    QList<bool*> m_goneFlags;
    // The connections to the read's signals and to the device's for the round under way, which
    // come from the worker thread; declared after what they deliver to, so that they go first.
    WorkerConnections m_readerSignals;
    WorkerConnections m_deviceSignals;
};
