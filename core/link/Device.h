// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DeviceFamily.h"
#include "DeviceInformation.h"
#include "MemoryBlock.h"
#include "Message.h"
#include "Version.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <vector>

// The abstract link to one meter. The object lives in the thread that created it; its worker
// thread watches the transport, connects and runs the handshake when a meter is attached, sends
// queued messages one at a time and notices when the meter goes away. Transport subclasses fill
// the six *Raw operations; the session fills performHandshake().
class KORVANE_EXPORT Device : public QThread
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool available READ isAvailable)
    Q_PROPERTY(DeviceFamily family READ family)
    Q_PROPERTY(Version* bootloaderVersion READ bootloaderVersion NOTIFY bootloaderVersionChanged)
    Q_PROPERTY(bool isPublic READ isPublic NOTIFY isPublicChanged)

public:
    enum ErrorCode : uchar
    {
        Success = 0,
        Timeout = 1,
        IncorrectCommand = 2,
        NotConnected = 3,
        Failed = 255,
    };
    Q_ENUM(ErrorCode)

    // A fixed underlying type: a memory type read from outside (a command line, a caller's
    // number) may hold any value, and the reads warn about the ones they do not know.
    enum MemoryType : int
    {
        FLASH = 1,
        EEPROM = 2,
        CONFIG = 3,
    };
    Q_ENUM(MemoryType)

    explicit Device(QObject* parent = nullptr);
    ~Device() override;

    bool isConnected() const;
    DeviceFamily family() const { return m_family; }
    Version* bootloaderVersion() { return &m_bootloaderVersion; }
    bool isPublic() const { return m_isPublic; }
    int communicationTimeout() const { return m_communicationTimeout; }

    DeviceInformation* details() { return &m_details; }
    const DeviceInformation* details() const { return &m_details; }

    bool hasMemory(MemoryBlockType type) const;
    // The first block of that type in list order, or null. Valid until the list next changes.
    MemoryBlock* memoryBlock(MemoryBlockType type);

    // Worker loop and virtual operations, in this order.
    void run() override;
    virtual bool isAvailable();

protected:
    virtual void onConnected();
    virtual void onDisconnected();
    virtual bool availableRaw() = 0;
    virtual bool isConnectedRaw() = 0;
    virtual ErrorCode connectRaw() = 0;
    virtual void disconnectRaw() = 0;
    virtual int writeRaw(const void* data, int length) = 0;
    virtual int readRaw(void* data, int length) = 0;
    virtual ErrorCode performHandshake() = 0;

public slots:
    Device::ErrorCode connect();
    void disconnect();
    void send(Message* message);
    void sendImmediate(Message* message);
    void setFamily(DeviceFamily family);
    void addMemoryBlock(MemoryBlock& block);
    void clearMemoryBlocks();
    void start();
    void stop();

protected slots:
    void setBootloaderVersion(char major, char minor, char patch);
    void setIsPublic(bool isPublic);

signals:
    void handshakeStarted();
    void connectedChanged(bool connected);
    void connected();
    void disconnected();
    void sent(Message* message);
    void sendFailed(Message* message, uchar errorCode);
    void received(Message* message);
    void receiveFailed(Message* message, uchar errorCode);
    void bootloaderVersionChanged(Version* newVersion);
    void isPublicChanged(bool isPublic);

protected:
    bool hasPendingPackets() const;
    // Removes and returns the head of the queue; null if another thread emptied it meanwhile.
    Message* takePendingPacket();

    ErrorCode sendPacket(Message* message);
    ErrorCode receivePacket(Message* message);
    ErrorCode sendReceivePacket(Message* message);

    void setConnected(bool connected);
    bool isStopping() const { return m_stop.load(); }

    // Shortens the waiting intervals; for tests that exercise time-outs.
    void setCommunicationTimeout(int milliseconds) { m_communicationTimeout = milliseconds; }
    void setIdleInterval(int milliseconds) { m_idleInterval = milliseconds; }

    // Stops the worker and waits for it. A transport subclass calls this from its destructor,
    // before its own members go away, since the worker calls its *Raw operations.
    void stopAndWait();

private slots:
    void onPacketDestroyed(QObject* packet);

private:
    // A transfer may take this many communication time-outs before it gives up: the budget of
    // one report written, of one report read, and of the reports with a foreign command code
    // read past while a reply is awaited.
    static constexpr int TransferIntervals = 5;

    enum Direction
    {
        Write,
        Read,
    };

    // Moves one report through the transport within the transfer budget. c is the message's
    // command code, for the trace.
    ErrorCode transferReport(Direction direction, uchar* report, int size, int c);
    qint64 transferBudgetMs() const;

    struct PendingPacket
    {
        Message* message;
        char type;
    };

    void enqueue(Message* message, bool atHead);
    void idleWait();
    void markDisconnected();
    void endSessionIfTheLinkFailed();

    QMutex m_transferLock;
    std::atomic<bool> m_connected{false};
    int m_communicationTimeout = 1000;
    int m_idleInterval = 500;
    std::atomic<bool> m_stop{false};
    Version m_bootloaderVersion;
    DeviceFamily m_family = UnknownFamily;
    std::vector<MemoryBlock> m_memoryBlocks;
    DeviceInformation m_details;
    std::atomic<bool> m_isPublic{false};
    bool m_linkFailed = false; // a transfer met -1; worker thread only

    // The pending queue and the messages watched for destruction, with their command codes
    // (remembered when queued: when the destruction notice arrives the message is already
    // partly destroyed). Guarded by m_queueLock, which is never held during a transfer.
    mutable QMutex m_queueLock;
    QWaitCondition m_wake;
    QList<PendingPacket> m_pending;
    QHash<QObject*, char> m_watched;
};
