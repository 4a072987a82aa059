// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingRead.h"

#include "Device.h"
#include "ReadAudioMemory.h"
#include "ReadFieldMemory.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

RecordingRead::RecordingRead(Device* device, DataEntry::EntryType kind, quint32 address,
                             quint32 endBound, QObject* parent)
    : QObject(parent), m_device(device)
{
    if (kind == DataEntry::Field)
        m_reader = new ReadFieldMemory(address);
    else if (kind == DataEntry::Audio)
        m_reader = new ReadAudioMemory(address);
    if (m_reader)
        m_reader->setEndBound(endBound);
}

RecordingRead::~RecordingRead()
{
    m_worker.disconnectAll(); // before this object, the receiver, goes
    if (!m_reader)
        return;
    if (!m_device || m_device->isFinished() || !m_sent) {
        delete m_reader; // never sent, or no worker left to touch it
        return;
    }
    // The worker may still be inside the read's last exchange even after its bytes arrived here
    // (it emits them before it finishes with the message): the read goes once the device has
    // moved on to another message, or disconnects, stops or goes away. A read still under way
    // is cancelled first, so that it ends at its next exchange. Whichever comes first ends all
    // four connections before the read goes (WorkerConnections says why).
    if (m_inFlight)
        m_reader->setCancelled(true);
    ReadHeaderMemory* reader = m_reader;
    Device* device = m_device.data();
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

void RecordingRead::resumeFrom(const QByteArray& bytes, quint32 endAddress)
{
    if (m_reader)
        m_reader->resumeFrom(bytes, endAddress);
}

void RecordingRead::cancel()
{
    m_cancelled = true;
    if (m_reader)
        m_reader->setCancelled(true);
    if (m_loop)
        m_loop->quit();
}

void RecordingRead::finish(Outcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_outcome = outcome;
    m_stalled.stop();
    m_worker.disconnectAll();
    if (m_loop)
        m_loop->quit();
}

void RecordingRead::start(int timeoutMs)
{
    if (m_started)
        return;
    m_started = true;
    if (!m_reader)
        return finish(Outcome::Failed);
    if (!m_device || !m_device->isConnected())
        return finish(Outcome::Disconnected);
    if (m_cancelled)
        return finish(Outcome::Interrupted);

    m_stalled.setSingleShot(true);
    m_stalled.setInterval(timeoutMs);
    connect(&m_stalled, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
    connect(m_device.data(), &QObject::destroyed, this, [this] { finish(Outcome::Disconnected); });
    // The device and the read emit from the device's worker thread: these connections are queued
    // to this thread, and end when the read does, or before this object goes.
    m_worker << connect(m_device.data(), &Device::received, &m_stalled,
                        [this] { m_stalled.start(); })
             << connect(m_device.data(), &Device::disconnected, this,
                        [this] { finish(Outcome::Disconnected); });
    const auto failed = [this] {
        m_inFlight = false;
        finish(m_cancelled ? Outcome::Interrupted : Outcome::Failed);
    };
    m_worker << connect(
                    m_reader, &ReadMemory::dataReceived, this,
                    [this](Device*, QByteArray data) {
                        m_inFlight = false;
                        m_bytes = data;
                        m_endAddress = quint32(m_reader->nextAddress());
                        finish(Outcome::Loaded);
                    },
                    Qt::QueuedConnection)
             << connect(m_reader, &Message::sendFailed, this, failed, Qt::QueuedConnection)
             << connect(m_reader, &Message::receiveFailed, this, failed, Qt::QueuedConnection)
             << connect(m_reader, &ReadMemory::progress, this, &RecordingRead::progress,
                        Qt::QueuedConnection);

    m_inFlight = true;
    m_sent = true;
    m_device->send(m_reader);
    m_stalled.start();
}

RecordingRead::Outcome RecordingRead::wait()
{
    if (!m_started)
        return Outcome::Interrupted;
    // A loop told to quit before it runs would not notice: what has ended already is not waited
    // for.
    if (!m_done && !m_cancelled) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    return m_done ? m_outcome : Outcome::Interrupted;
}

RecordingRead::Outcome RecordingRead::run(int timeoutMs)
{
    start(timeoutMs);
    return wait();
}
