// SPDX-License-Identifier: GPL-3.0-or-later
#include "Device.h"

#include "LinkLogging.h"
#include "Request.h"
#include "Response.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>

namespace {

int code(const Message* message)
{
    return int(uchar(message->type()));
}

} // namespace

Device::Device(QObject* parent) : QThread(parent)
{
    qRegisterMetaType<Message*>("Message*");
    qRegisterMetaType<Version*>("Version*");
    qRegisterMetaType<Device*>("Device*");
    qRegisterMetaType<DeviceFamily>("DeviceFamily");
}

Device::~Device()
{
    stopAndWait();
}

void Device::stopAndWait()
{
    stop();
    QThread::wait();
}

bool Device::isConnected() const
{
    return m_connected.load() && const_cast<Device*>(this)->isConnectedRaw();
}

bool Device::isAvailable()
{
    return availableRaw();
}

void Device::onConnected() {}

void Device::onDisconnected() {}

bool Device::hasMemory(MemoryBlockType type) const
{
    return std::any_of(m_memoryBlocks.begin(), m_memoryBlocks.end(),
                       [type](const MemoryBlock& b) { return b.type == type; });
}

MemoryBlock* Device::memoryBlock(MemoryBlockType type)
{
    for (MemoryBlock& block : m_memoryBlocks) {
        if (block.type == type)
            return &block;
    }
    return nullptr;
}

void Device::addMemoryBlock(MemoryBlock& block)
{
    m_memoryBlocks.push_back(block);
}

void Device::clearMemoryBlocks()
{
    m_memoryBlocks.clear();
}

void Device::setFamily(DeviceFamily family)
{
    m_family = family;
}

void Device::setBootloaderVersion(char major, char minor, char patch)
{
    m_bootloaderVersion.setVersion(uchar(major), uchar(minor), uchar(patch));
    emit bootloaderVersionChanged(&m_bootloaderVersion);
}

void Device::setIsPublic(bool isPublic)
{
    m_isPublic = isPublic;
    emit isPublicChanged(isPublic);
}

void Device::start()
{
    // The flag is cleared here, not in the worker: a stop() right after start() must not be lost.
    m_stop = false;
    QThread::start(QThread::InheritPriority);
}

void Device::stop()
{
    m_stop = true;
    QMutexLocker locker(&m_queueLock);
    m_wake.wakeAll();
}

// --- pending queue -------------------------------------------------------------------------

void Device::send(Message* message)
{
    enqueue(message, false);
}

void Device::sendImmediate(Message* message)
{
    enqueue(message, true);
}

void Device::enqueue(Message* message, bool atHead)
{
    if (!message)
        return;
    bool watch = false;
    {
        QMutexLocker locker(&m_queueLock);
        const PendingPacket packet{message, message->type()};
        if (atHead)
            m_pending.prepend(packet);
        else
            m_pending.append(packet);
        if (!m_watched.contains(message)) {
            m_watched.insert(message, message->type());
            watch = true;
        }
        m_wake.wakeAll();
    }
    if (watch) {
        // Direct: the removal takes effect in the destroying thread, before the worker can take
        // the message from the queue.
        QObject::connect(message, &QObject::destroyed, this, &Device::onPacketDestroyed,
                         Qt::DirectConnection);
    }
}

void Device::onPacketDestroyed(QObject* packet)
{
    char type = 0;
    {
        QMutexLocker locker(&m_queueLock);
        type = m_watched.take(packet);
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [packet](const PendingPacket& p) {
                                           return static_cast<QObject*>(p.message) == packet;
                                       }),
                        m_pending.end());
    }
    qCDebug(lcLink, "Packet %d destroyed, removing entries from message queue.", int(uchar(type)));
}

bool Device::hasPendingPackets() const
{
    QMutexLocker locker(&m_queueLock);
    return !m_pending.isEmpty();
}

Message* Device::takePendingPacket()
{
    QMutexLocker locker(&m_queueLock);
    if (m_pending.isEmpty())
        return nullptr;
    return m_pending.takeFirst().message;
}

void Device::idleWait()
{
    QMutexLocker locker(&m_queueLock);
    // Wakes early when a message is queued or the device is stopped: queued messages never wait
    // for the idle pause to run out.
    if (m_pending.isEmpty() && !m_stop.load())
        m_wake.wait(&m_queueLock, ulong(m_idleInterval));
}

// --- connection state -----------------------------------------------------------------------

void Device::markDisconnected()
{
    // The worker (a failed transfer, the meter gone) and the owner's thread (disconnect()) may
    // get here at the same moment: one exchange decides which of them announces it.
    if (!m_connected.exchange(false))
        return;
    emit connectedChanged(false);
    onDisconnected();
    emit disconnected();
}

void Device::disconnect()
{
    markDisconnected();
}

void Device::setConnected(bool connected)
{
    if (m_connected.exchange(connected) == connected)
        return;
    emit connectedChanged(connected);
    if (connected) {
        onConnected();
        emit this->connected();
    } else {
        onDisconnected();
        emit disconnected();
    }
}

Device::ErrorCode Device::connect()
{
    ErrorCode result = connectRaw();
    if (result == Success) {
        emit handshakeStarted();
        result = performHandshake();
    }
    setConnected(result == Success);
    return result;
}

// --- worker ---------------------------------------------------------------------------------

void Device::run()
{
    while (!m_stop.load()) {
        const bool linkOpen = isConnectedRaw();
        if (linkOpen && !m_connected.load()) {
            // A stale link: the session went down but the transport is still open.
            disconnectRaw();
            continue;
        }
        const bool queueEmpty = !hasPendingPackets();
        if (queueEmpty && m_connected.load() && linkOpen) {
            if (isAvailable()) {
                idleWait();
            } else {
                qCDebug(lcLink, "Device physically disconnected, propagating disconnect event.");
                markDisconnected();
            }
        } else if (queueEmpty) {
            if (isAvailable()) {
                qCDebug(lcLink, "Device connected to USB, connecting to device.");
                // A meter that is there but cannot be opened (no permission) or fails every
                // handshake (its link broken) is tried again after the idle pause, not at once:
                // otherwise the worker would spin, and each attempt's warnings would flood the
                // log. The pause ends early when a message is queued or the device stops.
                if (connect() != Success)
                    idleWait();
            } else if (m_connected.load()) {
                // The transport closed the link and the meter is gone: the session is over too.
                qCDebug(lcLink, "Device physically disconnected, propagating disconnect event.");
                markDisconnected();
            } else {
                idleWait();
            }
        } else if (Message* message = takePendingPacket()) {
            if (sendReceivePacket(message) == NotConnected)
                markDisconnected();
        }
    }
}

// --- transfers ------------------------------------------------------------------------------

Device::ErrorCode Device::sendPacket(Message* message)
{
    const int c = code(message);
    qCDebug(lcLink, "sendPacket %d acquiring lock", c);
    QMutexLocker locker(&m_transferLock);
    qCDebug(lcLink, "sendPacket %d locked", c);

    Request request;
    qCDebug(lcLink, "sendPacket %d preparing package", c);
    const Message::ErrorCode written = message->write(&request, this);
    if (written != Message::Success)
        return ErrorCode(written);

    qCDebug(lcLink, "sendPacket %d writing package", c);
    return transferReport(Write, request.bytes, Request::Size, c);
}

Device::ErrorCode Device::receivePacket(Message* message)
{
    const int c = code(message);
    qCDebug(lcLink, "receivePacket %d acquiring lock", c);
    QMutexLocker locker(&m_transferLock);
    qCDebug(lcLink, "receivePacket %d locked", c);

    Response response;
    const ErrorCode result = transferReport(Read, response.bytes, Response::Size, c);
    if (result != Success)
        return result;
    const Message::ErrorCode parsed = message->read(&response, this);
    qCDebug(lcLink, "receivePacket %d package parsed", c);
    return ErrorCode(parsed);
}

qint64 Device::transferBudgetMs() const
{
    return qint64(m_communicationTimeout) * TransferIntervals;
}

Device::ErrorCode Device::transferReport(Direction direction, uchar* report, int size, int c)
{
    const char* const name = direction == Write ? "sendPacket" : "receivePacket";
    const char* const verb = direction == Write ? "write" : "read";
    // The transport answers 0 while it has moved nothing yet; it is asked again until the budget
    // of TransferIntervals communication time-outs is spent. The interval is measured after each
    // call, so a call that blocks for longer than one interval uses up one interval, not more.
    QElapsedTimer interval;
    interval.start();
    int budget = TransferIntervals;
    for (;;) {
        if (m_stop.load())
            return Failed;
        if (!isConnectedRaw())
            return NotConnected;
        if (budget <= 0) {
            qCDebug(lcLink, "%s %d timeout", name, c);
            return Timeout;
        }
        const int n = direction == Write ? writeRaw(report, size) : readRaw(report, size);
        if (n == -1) {
            qCDebug(lcLink, "%s %d %s error (-1)", name, c, verb);
            m_linkFailed = true; // the session goes down once the message has heard of it
            return Failed;
        }
        if (interval.elapsed() > m_communicationTimeout) {
            interval.restart();
            --budget;
        }
        if (n >= 1) {
            qCDebug(lcLink, "%s %d %s complete", name, c, verb);
            return Success;
        }
    }
}

// A transport error (-1) takes the session down, but only after the message in transfer has
// had its failure notification: owners delete their messages when the session goes down (the
// diagnostics tool does), and the message must not go while the worker still notifies it.
void Device::endSessionIfTheLinkFailed()
{
    if (!m_linkFailed)
        return;
    m_linkFailed = false;
    markDisconnected();
}

Device::ErrorCode Device::sendReceivePacket(Message* message)
{
    ErrorCode result = sendPacket(message);
    if (result != Success) {
        emit sendFailed(message, result);
        message->onSendFailed(Message::ErrorCode(result), this);
        endSessionIfTheLinkFailed();
        return result;
    }
    // A message without a reply is done once its sent notification has run, and its owner may
    // destroy it from then on (a restart or an erase ends the session there, and the owner
    // deletes its command when it hears of it): ask before, never touch it after.
    const bool expectsResponse = message->expectsResponse();
    emit sent(message);
    message->onSent(this);
    if (!expectsResponse)
        return Success;

    // Reports with a foreign command code are read past; a peer that sends nothing but those
    // still runs into the same time-out as one that sends nothing at all.
    QElapsedTimer foreign;
    foreign.start();
    for (;;) {
        result = receivePacket(message);
        if (result != IncorrectCommand)
            break;
        if (foreign.elapsed() > transferBudgetMs()) {
            qCDebug(lcLink, "receivePacket %d timeout", code(message));
            result = Timeout;
            break;
        }
    }
    if (result != Success) {
        emit receiveFailed(message, result);
        message->onReceiveFailed(Message::ErrorCode(result), this);
        endSessionIfTheLinkFailed();
        return result;
    }
    emit received(message);
    message->onReceived(this);
    return Success;
}
