// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceDiagnostics.h"

#include "DeviceStatus.h"
#include "DiagnosticsCommandLine.h"
#include "Erase.h"
#include "HIDDevice.h"
#include "Logger.h"
#include "ReadBlockMemory.h"
#include "Reset.h"
#include "Terminal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// The progress line of a dump, while it is open on a terminal (drawn, not yet ended). Log lines
// come from any thread: whichever output comes next ends the line first.
std::atomic<bool> progressLineOpen{false};
// The logger's handler, which the tool's own hands each message on to.
std::atomic<QtMessageHandler> loggerHandler{nullptr};
std::atomic<int> loggerLevel{QtWarningMsg};

void endOpenProgressLine()
{
    if (progressLineOpen.exchange(false)) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

// One line of the tool's own output. Flushed at once, so that it keeps its place among the
// logger's lines and reaches a reader at the other end of a pipe without delay.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print(const char* format, ...)
{
    endOpenProgressLine();
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

enum class DumpResult
{
    Written,
    CannotOpen,
    WriteFailed,
};

// Writes all of data, and says why not if it cannot. A write that stops short is carried on from
// where it stopped: a file system reports its reason (a full disk, a size limit) only for the
// write that cannot store a single byte, not for the one that stored some.
bool writeAll(QFileDevice* file, const QByteArray& data, QString* reason)
{
    qint64 done = 0;
    while (done < qint64(data.size())) {
        const qint64 written = file->write(data.constData() + done, qint64(data.size()) - done);
        if (written <= 0) {
            *reason = file->errorString();
            return false;
        }
        done += written;
    }
    return true;
}

// Writes data to fileName whole or not at all. A regular file (or a new one) is written to a
// temporary file beside it and renamed into place once every byte is on disk; a device or a pipe
// (/dev/null, a terminal) cannot be replaced that way and is written directly. Always in binary
// (no QIODevice::Text): the bytes reach the file unchanged on every system, never a line feed
// turned into CR LF as Windows does for text.
DumpResult writeDump(const QString& fileName, const QByteArray& data, QString* reason)
{
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return DumpResult::CannotOpen;
        return writeAll(&file, data, reason) ? DumpResult::Written : DumpResult::WriteFailed;
    }

    QSaveFile file(fileName);
    // Unbuffered, so that every write reaches the file system and a failure shows in its count.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return DumpResult::CannotOpen;
    // QSaveFile would commit a short write as if it were whole: cancel it instead, which makes
    // commit() remove the temporary file and leave the target as it was.
    if (!writeAll(&file, data, reason)) {
        file.cancelWriting();
        file.commit();
        return DumpResult::WriteFailed;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return DumpResult::WriteFailed;
    }
    return DumpResult::Written;
}

// Ends the progress line before a log line that the logger will write (its rule: a message whose
// type is at least the level).
void handleLogMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (int(type) >= loggerLevel.load())
        endOpenProgressLine();
    if (const QtMessageHandler handler = loggerHandler.load())
        handler(type, context, message);
}

} // namespace

DeviceDiagnostics::DeviceDiagnostics(QCoreApplication* application)
    : DeviceDiagnostics(application, QCoreApplication::arguments())
{
}

DeviceDiagnostics::DeviceDiagnostics(QCoreApplication* application, const QStringList& arguments)
    : QObject(application), m_application(application)
{
    m_logger = Logger::instance(this);
    m_logger->setLogLevel(QtWarningMsg);

    m_commandLine = std::make_unique<DiagnosticsCommandLine>();
    // Help, version and errors end the process here, with the parser's own output.
    m_commandLine->process(arguments);

    const QString level = m_commandLine->logLevelText();
    QtMsgType chosen = QtWarningMsg;
    if (DiagnosticsCommandLine::logLevelNamed(level, &chosen))
        m_logger->setLogLevel(chosen);
    else
        print("Unrecognized log level '%s', defaulting to 'warning'\n", utf8(level).constData());
    loggerLevel = int(m_logger->logLevel());
    loggerHandler = qInstallMessageHandler(handleLogMessage);

    m_device = new HIDDevice(this);
    uint barcode = 0;
    m_commandLine->meterBarcode(&barcode); // checked by process()
    m_device->setMeterBarcode(barcode);
    QObject::connect(m_device, &HIDDevice::choosingChanged, this,
                     &DeviceDiagnostics::onChoosingChanged);
    QObject::connect(m_device, &QThread::finished, m_application,
                     [this] { QCoreApplication::exit(m_exitStatus); });
    QObject::connect(m_device, &HIDDevice::openProblemChanged, this,
                     &DeviceDiagnostics::onOpenProblemChanged);
    QObject::connect(m_device, &Device::handshakeStarted, this,
                     &DeviceDiagnostics::onDeviceHandshaking);
    QObject::connect(m_device, &Device::connected, this, &DeviceDiagnostics::onDeviceConnected);
    QObject::connect(m_device, &Device::disconnected, this,
                     &DeviceDiagnostics::onDeviceDisconnected);
}

DeviceDiagnostics::~DeviceDiagnostics()
{
    // Before the logger (a child) goes: its handler is the one to put back.
    qInstallMessageHandler(loggerHandler.load());
    loggerHandler = nullptr;
    endOpenProgressLine();
}

void DeviceDiagnostics::start()
{
    print("[#] Waiting for Device..\n");
    m_device->start();
}

void DeviceDiagnostics::onDeviceHandshaking()
{
    print("[+] Device Detected\n");
    print("[+] Starting Handshake\n");
}

void DeviceDiagnostics::onDeviceConnected()
{
    const DeviceID* id = m_device->deviceID();
    print("[+] Device Connected\n");
    print("ID: %s\n", utf8(id->id()).constData());
    print("Hardware: v%d\n", int(id->hardwareVersion()));
    print("DBID: v%07d\n", int(id->databaseID()));
    print("Barcode: v%s\n", utf8(id->barcodeText()).constData());
    print("Bootloader: %s\n", utf8(m_device->bootloaderVersion()->humanize()).constData());
    print("Firmware: %s\n", utf8(m_device->codeVersion()->humanize()).constData());

    // Restart and erase each take the meter off the bus: nothing else is asked of it then.
    if (m_commandLine->restart()) {
        requestReset();
        return;
    }
    if (m_commandLine->erase()) {
        requestErase();
        return;
    }
    m_actionsUnderWay = 0;
    m_actionFailed = false;
    if (m_commandLine->battery())
        requestBatteryVoltage();
    if (m_commandLine->dump())
        requestMemoryDump();
    if (m_actionsUnderWay == 0)
        endAfterActions();
}

void DeviceDiagnostics::actionEnded(bool succeeded)
{
    m_actionFailed = m_actionFailed || !succeeded;
    if (m_actionsUnderWay > 0 && --m_actionsUnderWay == 0)
        endAfterActions();
}

void DeviceDiagnostics::endAfterActions()
{
    if (!m_commandLine->exitAfterActions() || m_ending)
        return;
    m_ending = true;
    m_exitStatus = m_actionFailed ? ActionFailed : Done;
    print("[#] Shutting Down\n");
    m_device->stop();
}

void DeviceDiagnostics::requestReset()
{
    m_resetRequest = new Reset(this);
    QObject::connect(m_device, &Device::disconnected, m_resetRequest, &QObject::deleteLater);
    print("[#] Requesting Device Reset\n");
    m_device->send(m_resetRequest);
    print("[!] Skipping Other Command Line Options\n");
}

void DeviceDiagnostics::requestErase()
{
    m_eraseRequest = new Erase(this);
    QObject::connect(m_device, &Device::disconnected, m_eraseRequest, &QObject::deleteLater);
    print("[#] Requesting Device Erasure\n");
    m_device->send(m_eraseRequest);
    print("[!] Skipping Other Command Line Options\n");
}

void DeviceDiagnostics::requestBatteryVoltage()
{
    m_statusRequest = new DeviceStatus(this);
    QObject::connect(m_statusRequest, &DeviceStatus::batteryVoltageChanged, this,
                     &DeviceDiagnostics::onBatteryStatusAvailable);
    QObject::connect(m_device, &Device::disconnected, m_statusRequest, &QObject::deleteLater);
    for (auto failed : {&Message::sendFailed, &Message::receiveFailed})
        QObject::connect(m_statusRequest, failed, this, [this] { actionEnded(false); });
    ++m_actionsUnderWay;
    print("[#] Requesting Device Battery Voltage\n");
    m_device->send(m_statusRequest);
}

void DeviceDiagnostics::requestMemoryDump()
{
    const DiagnosticsCommandLine::Block& chosen = m_commandLine->dumpBlock();
    const MemoryBlock* block = m_device->memoryBlock(chosen.type);
    if (!block) {
        print("[x] The device has no %s memory block\n", chosen.description);
        m_actionFailed = true;
        return;
    }
    m_memoryRead = new ReadBlockMemory(block, chosen.memoryType, this);
    QObject::connect(m_memoryRead, &ReadMemory::dataReceived, this,
                     &DeviceDiagnostics::onMemoryDumped);
    QObject::connect(m_device, &Device::disconnected, m_memoryRead, &QObject::deleteLater);
    if (m_commandLine->progress()) {
        QObject::connect(m_memoryRead, &ReadMemory::progress, this,
                         &DeviceDiagnostics::onDumpProgress);
        QObject::connect(m_memoryRead, &Message::sendFailed, this,
                         &DeviceDiagnostics::endProgressLine);
        QObject::connect(m_memoryRead, &Message::receiveFailed, this,
                         &DeviceDiagnostics::endProgressLine);
    }
    // A request that fails is not reported (the link's log says why); with --exit it ends the
    // tool with ActionFailed.
    for (auto failed : {&Message::sendFailed, &Message::receiveFailed})
        QObject::connect(m_memoryRead, failed, this, [this] { actionEnded(false); });
    ++m_actionsUnderWay;
    print("[#] Dumping Memory from Device (address: 0x%lx)\n", m_memoryRead->startAddress());
    m_device->send(m_memoryRead);
}

void DeviceDiagnostics::onBatteryStatusAvailable()
{
    if (!m_statusRequest)
        return;
    print("[+] Battery Voltage: %.3fV\n", m_statusRequest->batteryVoltage());
    actionEnded(true);
}

void DeviceDiagnostics::onMemoryDumped(Device* device, QByteArray data)
{
    Q_UNUSED(device)
    print("[+] Memory Downloaded\n");
    print("    - %d bytes (%d KB)\n", data.size(), data.size() / 1024);

    QString fileName = m_commandLine->outputFile();
    if (!m_commandLine->hasOutputFile()) {
        print("[!] No Output File Specified - defaulting to memory.dat\n");
        fileName = QStringLiteral("memory.dat");
    }

    QString reason;
    const DumpResult result = writeDump(fileName, data, &reason);
    switch (result) {
    case DumpResult::Written:
        print("[+] Memory Written to File\n");
        break;
    case DumpResult::CannotOpen:
        print("[x] Unable to dump device memory\n");
        print("    - Failed to open '%s' for writing\n", utf8(fileName).constData());
        break;
    case DumpResult::WriteFailed:
        print("[x] Unable to dump device memory\n");
        print("    - %s\n", utf8(reason).constData());
        break;
    }
    actionEnded(result == DumpResult::Written);
}

void DeviceDiagnostics::onDumpProgress(qint64 bytesRead, qint64 bytesExpected)
{
    const int percent = bytesExpected > 0 ? int(bytesRead * 100 / bytesExpected) : 100;
    const bool done = bytesRead >= bytesExpected;
    // A terminal keeps one line, rewritten in place and ended with the dump; a file or a pipe
    // gets a line per report.
    static const bool terminal = Terminal::isTerminal(stderr);
    std::fprintf(stderr, "%sDumping memory: %d %% (%lld of %lld bytes)%s", terminal ? "\r" : "",
                 percent, static_cast<long long>(bytesRead), static_cast<long long>(bytesExpected),
                 terminal ? (done ? "\033[K\n" : "\033[K") : "\n");
    std::fflush(stderr);
    progressLineOpen = terminal && !done;
}

void DeviceDiagnostics::endProgressLine()
{
    endOpenProgressLine();
}

void DeviceDiagnostics::onOpenProblemChanged(const QString& problem)
{
    if (problem.isEmpty())
        return;
    print("[x] %s\n", utf8(problem).constData());
    if (m_commandLine->keepOpen())
        return;
    m_exitStatus = CannotOpen;
    print("[#] Shutting Down\n");
    m_device->stop();
}

void DeviceDiagnostics::onChoosingChanged(bool choosing)
{
    // The device may have gone on since (the meter came): then it chooses no more.
    const MeterChoice::Action choice = m_device->choice();
    if (!choosing || (choice != MeterChoice::Missing && choice != MeterChoice::Choose))
        return;
    const QString meters = HIDDevice::describe(m_device->attachedMeters());
    if (choice == MeterChoice::Missing) {
        // The one asked for may still be plugged in: it is waited for.
        print("[!] Meter %s is not attached; attached:\n%s\n",
              utf8(DeviceID::barcodeText(m_device->meterBarcode())).constData(),
              utf8(meters).constData());
        return;
    }
    print("[x] Several meters are attached; choose one with --meter BARCODE:\n%s\n",
          utf8(meters).constData());
    if (m_commandLine->keepOpen())
        return;
    m_exitStatus = SeveralMeters;
    print("[#] Shutting Down\n");
    m_device->stop();
}

void DeviceDiagnostics::onDeviceDisconnected()
{
    if (m_ending)
        return; // the tool stopped the device itself, its actions done
    if (m_commandLine->exitAfterActions() && (m_actionsUnderWay > 0 || m_actionFailed))
        m_exitStatus = ActionFailed;
    m_actionsUnderWay = 0;
    print("[!] Device Disconnected\n");
    if (!m_commandLine->keepOpen()) {
        print("[#] Shutting Down\n");
        m_device->stop();
    }
    print("\n");
}
