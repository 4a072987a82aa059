// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingRead.h"

#include "Device.h"
#include "ReadAudioMemory.h"
#include "ReadFieldMemory.h"

#include <QEventLoop>

#include <memory>

QString RecordingRead::reason(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Loaded:
        return QString();
    case Outcome::Refused:
        return QStringLiteral("the meter could not be asked for it");
    case Outcome::Failed:
        return QStringLiteral("reading it from the meter failed");
    case Outcome::Disconnected:
        return QStringLiteral("the meter was disconnected");
    case Outcome::TimedOut:
        return QStringLiteral("the meter stopped answering");
    case Outcome::Gone:
        return QStringLiteral("it went away while it was read");
    case Outcome::Interrupted:
        return QStringLiteral("the wait for it was interrupted (the program is ending)");
    case Outcome::BadHeader:
        return QStringLiteral("its data did not match its header");
    }
    return QString();
}

RecordingRead::RecordingRead(DataEntry::EntryType kind, quint32 address, quint32 endBound,
                             QObject* parent)
    : QObject(parent), m_kind(kind), m_address(address), m_endBound(endBound)
{
    m_stalled.setSingleShot(true);
    connect(&m_stalled, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
}

RecordingRead::~RecordingRead()
{
    // A wait under way returns Gone, without touching this object any more.
    for (bool* gone : qAsConst(m_goneFlags))
        *gone = true;
    for (QEventLoop* loop : qAsConst(m_loops))
        loop->quit();
    m_deviceSignals.disconnectAll(); // before this object, the receiver, goes
    releaseReader();
}

void RecordingRead::setEndBound(quint32 endBound)
{
    m_endBound = endBound;
    if (m_reader)
        m_reader->setEndBound(endBound);
}

void RecordingRead::resumeFrom(const QByteArray& bytes, quint32 endAddress)
{
    m_bytes = bytes;
    m_endAddress = endAddress;
    if (m_reader)
        m_reader->resumeFrom(bytes, endAddress);
}

void RecordingRead::makeReader()
{
    std::unique_ptr<ReadHeaderMemory> reader;
    if (m_kind == DataEntry::Field)
        reader = std::make_unique<ReadFieldMemory>(m_address);
    else if (m_kind == DataEntry::Audio)
        reader = std::make_unique<ReadAudioMemory>(m_address);
    else
        return;
    // The read lives where this object lives, whichever thread started it.
    reader->moveToThread(thread());
    reader->setEndBound(m_endBound);
    if (!m_bytes.isEmpty() && m_endAddress != 0)
        reader->resumeFrom(m_bytes, m_endAddress);
    m_sent = false;
    m_inFlight = false;
    m_reader = reader.release();

    // The read emits from the device's worker thread; delivery is always queued to this
    // object's thread, also when a test drives the exchange on this thread. What a read let go
    // of still says (a queued report already on its way) is not taken for the new one's.
    const int generation = ++m_generation;
    const auto failed = [this, generation] {
        if (generation != m_generation)
            return;
        m_inFlight = false;
        if (m_running)
            finish(m_cancelled ? Outcome::Interrupted : Outcome::Failed);
    };
    m_readerSignals << connect(
                           m_reader, &ReadMemory::dataReceived, this,
                           [this, generation](Device*, QByteArray data) {
                               if (generation != m_generation)
                                   return;
                               m_inFlight = false;
                               if (!m_running)
                                   return;
                               m_bytes = data;
                               m_endAddress = quint32(m_reader->nextAddress());
                               finish(Outcome::Loaded);
                           },
                           Qt::QueuedConnection)
                    << connect(m_reader, &Message::sendFailed, this, failed, Qt::QueuedConnection)
                    << connect(m_reader, &Message::receiveFailed, this, failed,
                               Qt::QueuedConnection)
                    << connect(
                           m_reader, &ReadMemory::progress, this,
                           [this, generation](qint64 bytesRead, qint64 bytesExpected) {
                               if (generation == m_generation && m_running)
                                   emit progress(bytesRead, bytesExpected);
                           },
                           Qt::QueuedConnection);
}

void RecordingRead::releaseReader()
{
    m_readerSignals.disconnectAll();
    ReadHeaderMemory* reader = m_reader;
    m_reader = nullptr;
    const bool sent = m_sent;
    const bool inFlight = m_inFlight;
    m_sent = false;
    m_inFlight = false;
    if (!reader)
        return;
    Device* device = m_device.data();
    if (!device || device->isFinished() || !sent) {
        delete reader; // never sent, or no worker left to touch it
        return;
    }
    // The worker may still be inside the read's last exchange even after its bytes arrived here
    // (it emits them before it finishes with the message): the read goes once the device has
    // moved on to another message, or disconnects, stops or goes away. A read still under way
    // is cancelled first, so that it ends at its next exchange. Whichever comes first ends all
    // four connections before the read goes (WorkerConnections says why).
    if (inFlight)
        reader->setCancelled(true);
    const auto worker = std::make_shared<WorkerConnections>();
    const auto dispose = [reader, worker] {
        worker->disconnectAll();
        reader->deleteLater();
    };
    *worker << connect(device, &Device::sent, reader,
                       [reader, dispose](Message* next) {
                           if (next != reader)
                               dispose();
                       })
            << connect(device, &Device::disconnected, reader, dispose)
            // Once the worker has ended nothing touches the read any more: it goes when that
            // is seen, since an event loop that would delete it later may never run again (the
            // program is ending).
            << connect(device, &QThread::finished, reader,
                       [reader, worker] {
                           worker->disconnectAll();
                           delete reader;
                       })
            << connect(device, &QObject::destroyed, reader, dispose);
}

void RecordingRead::deliver(const QByteArray& bytes)
{
    if (!m_running)
        return;
    m_bytes = bytes;
    m_endAddress = 0; // not known: a later round reads from the start
    finish(Outcome::Loaded);
}

void RecordingRead::cancel()
{
    m_cancelled = true;
    if (m_running && m_reader)
        m_reader->setCancelled(true);
}

void RecordingRead::finish(Outcome outcome)
{
    if (!m_running)
        return;
    m_running = false;
    m_outcome = outcome;
    m_stalled.stop();
    m_deviceSignals.disconnectAll();
    // Given up while the meter still holds the read: it ends at its next exchange.
    if (m_inFlight && m_reader)
        m_reader->setCancelled(true);
    const QList<QEventLoop*> loops = m_loops;
    emit finished(outcome);
    for (QEventLoop* loop : loops)
        loop->quit(); // a wait whose read went away in finished() was ended by the destructor
}

void RecordingRead::start(Device* device, int timeoutMs)
{
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    m_outcome = Outcome::Interrupted;
    // The meter still holds the last round's read (given up on a time-out or a disconnect): a
    // new read goes on from the bytes delivered last, and the old one goes once it is let go.
    if (m_reader && m_inFlight)
        releaseReader();
    if (!m_reader)
        makeReader();
    if (!m_reader)
        return finish(Outcome::Refused);
    if (!device)
        return finish(Outcome::Disconnected);

    m_device = device;
    // The device emits from its worker thread: these connections are queued to this thread, and
    // end with the round, or before this object goes. Every reply of the meter is progress: a
    // long recording takes many of them.
    m_deviceSignals << connect(device, &Device::received, this, [this] {
        if (m_running && m_timeoutMs > 0)
            m_stalled.start();
    }) << connect(device, &Device::disconnected, this, [this] {
        finish(Outcome::Disconnected);
    }) << connect(device, &QObject::destroyed, this, [this] { finish(Outcome::Disconnected); });
    m_reader->setCancelled(false);
    m_inFlight = true;
    m_sent = true;
    device->send(m_reader);
    setTimeout(timeoutMs);
}

void RecordingRead::setTimeout(int timeoutMs)
{
    if (!m_running)
        return;
    m_timeoutMs = qMax(0, timeoutMs);
    if (m_timeoutMs == 0) {
        m_stalled.stop();
        return;
    }
    m_stalled.setInterval(m_timeoutMs);
    m_stalled.start();
}

RecordingRead::Outcome RecordingRead::wait(int timeoutMs)
{
    if (!m_running)
        return m_outcome;
    if (timeoutMs > 0)
        setTimeout(timeoutMs);
    bool gone = false;
    QEventLoop loop;
    m_loops.append(&loop);
    m_goneFlags.append(&gone);
    loop.exec();
    if (gone)
        return Outcome::Gone;
    m_loops.removeOne(&loop);
    m_goneFlags.removeOne(&gone);
    // A loop that ends while the read goes on was ended from outside.
    return m_running ? Outcome::Interrupted : m_outcome;
}

RecordingRead::Outcome RecordingRead::run(Device* device, int timeoutMs)
{
    start(device, timeoutMs);
    return wait();
}
