// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A transport for tests: answers each written request from a script (a responder function or a
// queue of canned reports), and can stall, fail with -1 or go away. Derive a device from any
// Device subclass with it: ScriptedTransport<TestDevice>, ScriptedTransport<KorvaneDevice>.
// The worker calls the *Raw operations; tests call the setters from the main thread, so all
// state is guarded.

#include "Device.h"
#include "Request.h"
#include "Response.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <cstring>
#include <functional>

template<class Base> class ScriptedTransport : public Base
{
public:
    // Given one written request (65 bytes), returns the reports (64 bytes each) the meter answers.
    using Responder = std::function<QList<QByteArray>(const QByteArray& request)>;

    explicit ScriptedTransport(QObject* parent = nullptr) : Base(parent) {}
    ~ScriptedTransport() override { this->stopAndWait(); }

    // --- script --------------------------------------------------------------------------------
    void setAvailable(bool available)
    {
        QMutexLocker l(&m_lock);
        m_available = available;
    }
    // The transport reports its link closed (as after the meter dropped it).
    void closeLink()
    {
        QMutexLocker l(&m_lock);
        m_open = false;
    }
    void setResponder(Responder responder)
    {
        QMutexLocker l(&m_lock);
        m_responder = std::move(responder);
    }
    // Queues a report to be read whatever is written.
    void queueReport(const QByteArray& report)
    {
        QMutexLocker l(&m_lock);
        m_replies.append(report);
        m_arrived.wakeAll();
    }
    void setConnectResult(Device::ErrorCode result)
    {
        QMutexLocker l(&m_lock);
        m_connectResult = result;
    }
    // writeRaw/readRaw return this instead of transferring: 0 stalls, -1 fails. 1 is normal.
    void setWriteResult(int result)
    {
        QMutexLocker l(&m_lock);
        m_writeResult = result;
    }
    void setReadResult(int result)
    {
        QMutexLocker l(&m_lock);
        m_readResult = result;
    }
    void setIntervals(int communicationTimeout, int idleInterval)
    {
        this->setCommunicationTimeout(communicationTimeout);
        this->setIdleInterval(idleInterval);
    }

    // --- observations --------------------------------------------------------------------------
    QList<QByteArray> written() const
    {
        QMutexLocker l(&m_lock);
        return m_written;
    }
    QList<int> writtenCommands() const
    {
        QMutexLocker l(&m_lock);
        QList<int> codes;
        for (const QByteArray& r : m_written)
            codes.append(uchar(r.at(Request::CommandOffset)));
        return codes;
    }
    int writeAttempts() const
    {
        QMutexLocker l(&m_lock);
        return m_writeAttempts;
    }
    int connectCount() const
    {
        QMutexLocker l(&m_lock);
        return m_connects;
    }
    bool linkOpen() const
    {
        QMutexLocker l(&m_lock);
        return m_open;
    }

    // One whole exchange on the calling thread, without the worker: for message tests.
    Device::ErrorCode exchange(Message* message)
    {
        {
            QMutexLocker l(&m_lock);
            m_open = true;
        }
        return this->sendReceivePacket(message);
    }
    using Base::details;

protected:
    bool availableRaw() override
    {
        QMutexLocker l(&m_lock);
        return m_available;
    }
    bool isConnectedRaw() override
    {
        QMutexLocker l(&m_lock);
        return m_open;
    }
    Device::ErrorCode connectRaw() override
    {
        QMutexLocker l(&m_lock);
        ++m_connects;
        if (m_connectResult == Device::Success)
            m_open = true;
        return m_connectResult;
    }
    void disconnectRaw() override
    {
        QMutexLocker l(&m_lock);
        m_open = false;
        m_replies.clear();
    }
    int writeRaw(const void* data, int length) override
    {
        QMutexLocker l(&m_lock);
        ++m_writeAttempts;
        if (m_writeResult != 1) {
            if (m_writeResult == 0)
                m_arrived.wait(&m_lock, 1); // a stalled transport waits a moment, as hidapi does
            return m_writeResult;
        }
        const QByteArray request(static_cast<const char*>(data), length);
        m_written.append(request);
        if (m_responder) {
            const Responder responder = m_responder;
            l.unlock();
            const QList<QByteArray> replies = responder(request);
            l.relock();
            m_replies.append(replies);
        }
        m_arrived.wakeAll();
        return length;
    }
    int readRaw(void* data, int length) override
    {
        QMutexLocker l(&m_lock);
        if (m_readResult != 1)
            return m_readResult;
        if (m_replies.isEmpty())
            m_arrived.wait(&m_lock, 2);
        if (m_replies.isEmpty())
            return 0;
        const QByteArray report = m_replies.takeFirst();
        const int n = qMin(length, report.size());
        std::memcpy(data, report.constData(), size_t(n));
        return n > 0 ? n : 64;
    }

private:
    mutable QMutex m_lock;
    QWaitCondition m_arrived;
    bool m_available = true;
    bool m_open = false;
    int m_connects = 0;
    int m_writeAttempts = 0;
    Device::ErrorCode m_connectResult = Device::Success;
    int m_writeResult = 1;
    int m_readResult = 1;
    Responder m_responder;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_written;
};

// A 64-byte report with the given leading bytes, the rest zero.
inline QByteArray report(std::initializer_list<int> leading)
{
    QByteArray r(64, '\0');
    int i = 0;
    for (int b : leading)
        r[i++] = char(b);
    return r;
}
