// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A meter session whose transport answers from the fuzzer's bytes: every read takes the next
// 64-byte report of a script, and a read past the end of the script fails (-1) at once, as a
// meter that went away does. Nothing blocks and no thread is started: exchanges run on the
// calling thread, so each input is handled the same way every time.
//
// The session is put into the state a real connection leaves it in first: the bootloader query
// and the extended query are answered by the virtual meter's firmware, which sets the family,
// the transfer sizes and the memory map.

#include "KorvaneDevice.h"
#include "Message.h"

#include "MeterFirmware.h"
#include "MeterImage.h"
#include "SimulatorOptions.h"

#include "BootloaderInfo.h"
#include "ExtendedInfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstring>
#include <functional>

class FuzzDevice : public KorvaneDevice
{
public:
    static constexpr int ReportSize = 64;

    FuzzDevice() : KorvaneDevice(nullptr)
    {
        // Short waits: a script that ends fails at once anyway, but a stream of foreign echoes
        // is read past until a time-out.
        setCommunicationTimeout(2);
        m_open = true;
    }
    ~FuzzDevice() override { stopAndWait(); }

    // The memory map and sizes of the virtual meter, learnt as a handshake learns them.
    bool setUpLikeTheMeter(bool isPublic = false)
    {
        BootloaderInfo bootloader;
        ExtendedInfo extended;
        const QByteArray* replies = meterReplies();
        for (Message* query :
             {static_cast<Message*>(&bootloader), static_cast<Message*>(&extended)}) {
            setScript(*replies++);
            if (sendReceivePacket(query) != Device::Success)
                return false;
        }
        setIsPublic(isPublic);
        return hasMemory(ExternalMemory);
    }

    // The reports that the following reads return, in order.
    void setScript(const uint8_t* data, size_t size)
    {
        m_script = QByteArray(reinterpret_cast<const char*>(data), int(size));
        m_position = 0;
    }
    void setScript(const QByteArray& script)
    {
        m_script = script;
        m_position = 0;
    }
    bool hasScriptLeft() const { return m_position < m_script.size(); }

    // Answers every written request instead of a script (the virtual meter's firmware, say):
    // its reports are read next.
    using Responder = std::function<QByteArray(const uint8_t* request)>;
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    // The request last written (65 bytes).
    const uint8_t* lastRequest() const { return m_lastRequest; }

    // Transfers message and every message queued meanwhile (reads and the catalogue queue
    // themselves again after each reply), at most maxExchanges in all. Returns the exchanges.
    int pump(Message* message, int maxExchanges)
    {
        int exchanges = 0;
        for (Message* next = message; next && exchanges < maxExchanges;
             next = takePendingPacket()) {
            m_open = true; // a -1 closed the link; the next message finds it open again
            sendReceivePacket(next);
            ++exchanges;
        }
        while (takePendingPacket()) {
        }
        return exchanges;
    }

    int writes() const { return m_writes; }

    using Device::details;
    using Device::sendReceivePacket;
    using Device::takePendingPacket;

protected:
    bool availableRaw() override { return true; }
    bool isConnectedRaw() override { return m_open; }
    Device::ErrorCode connectRaw() override
    {
        m_open = true;
        return Device::Success;
    }
    void disconnectRaw() override { m_open = false; }
    int writeRaw(const void* data, int length) override
    {
        ++m_writes;
        std::memcpy(m_lastRequest, data, size_t(qMin(length, int(sizeof m_lastRequest))));
        if (m_responder)
            setScript(m_responder(m_lastRequest));
        return length;
    }
    int readRaw(void* data, int length) override
    {
        if (m_position >= m_script.size())
            return -1;
        const int n = qMin(qMin(ReportSize, length), m_script.size() - m_position);
        std::memcpy(data, m_script.constData() + m_position, size_t(n));
        m_position += ReportSize;
        return ReportSize;
    }

private:
    // The virtual meter's replies to the bootloader query and the extended query, made once:
    // the firmware scans its whole memory when it is made.
    static const QByteArray* meterReplies()
    {
        static const QByteArray replies[2] = {meterReply(2), meterReply(12)};
        return replies;
    }
    static QByteArray meterReply(uint8_t command)
    {
        MeterFirmware firmware{MeterImage(), SimulatorOptions()};
        uint8_t request[MeterFirmware::RequestSize] = {};
        request[1] = command;
        QByteArray script;
        for (const QByteArray& reply : firmware.handle(request).replies)
            script += reply;
        return script;
    }

    QByteArray m_script;
    int m_position = 0;
    int m_writes = 0;
    bool m_open = false;
    Responder m_responder;
    uint8_t m_lastRequest[65] = {};
};

// One QCoreApplication for the whole fuzzing run: deferred deletes and queued deliveries need
// one.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(application)
}

// The application, with every log line switched off: a target's inputs make the session warn at
// will, and the lines would only slow the run down.
inline void ensureQuietApplication()
{
    ensureApplication();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Runs queued deliveries and deferred deletes, as the program's event loop would.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
