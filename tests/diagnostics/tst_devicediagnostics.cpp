// SPDX-License-Identifier: GPL-3.0-or-later
// The DeviceDiagnostics controller in-process, for what the virtual meter cannot show from the
// outside: a memory map without the block the dump asks for. The meter's map is trimmed on the
// worker thread the moment the handshake completes, before the controller hears of it.

#include "DeviceDiagnostics.h"

#include "Device.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Sends standard output to a file while it lives.
class StandardOutputCapture
{
public:
    explicit StandardOutputCapture(const QString& path)
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (m_saved >= 0 && fd >= 0)
            m_active = ::dup2(fd, STDOUT_FILENO) >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    ~StandardOutputCapture() { restore(); }

    bool isActive() const { return m_active; }
    void restore()
    {
        std::fflush(stdout);
        if (m_active)
            ::dup2(m_saved, STDOUT_FILENO);
        if (m_saved >= 0)
            ::close(m_saved);
        m_active = false;
        m_saved = -1;
    }

private:
    int m_saved = -1;
    bool m_active = false;
};

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Drops one block type from the device's memory map, keeping the others in their order.
void dropBlock(Device* device, MemoryBlockType dropped)
{
    std::vector<MemoryBlock> kept;
    for (MemoryBlockType type :
         {ProgramMemory, EepromMemory, ConfigMemory, UserIdMemory, ExternalMemory}) {
        if (type != dropped && device->memoryBlock(type))
            kept.push_back(*device->memoryBlock(type));
    }
    device->clearMemoryBlocks();
    for (MemoryBlock& block : kept)
        device->addMemoryBlock(block);
}

} // namespace

class tst_DeviceDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void missingBlockIsReportedAndTheRunGoesOn_data();
    void missingBlockIsReportedAndTheRunGoesOn();
};

void tst_DeviceDiagnostics::missingBlockIsReportedAndTheRunGoesOn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QString>("report");

    QTest::newRow("eeprom") << "eeprom" << int(EepromMemory)
                            << "[x] The device has no EEPROM memory block";
    QTest::newRow("config") << "config" << int(ConfigMemory)
                            << "[x] The device has no configuration memory block";
}

void tst_DeviceDiagnostics::missingBlockIsReportedAndTheRunGoesOn()
{
    QFETCH(QString, name);
    QFETCH(int, dropped);
    QFETCH(QString, report);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString outputPath = dir.filePath(QStringLiteral("stdout.txt"));
    const QString dumpPath = dir.filePath(QStringLiteral("dump.bin"));
    qputenv("KORVANE_SIMULATOR", "demo");

    bool reported = false;
    bool finished = false;
    QStringList lines;
    {
        StandardOutputCapture capture(outputPath);
        QVERIFY(capture.isActive());
        DeviceDiagnostics diagnostics(QCoreApplication::instance(),
                                      {QStringLiteral("Diagnostics"), QStringLiteral("-b"),
                                       QStringLiteral("-d"), name, dumpPath});
        Device* device = diagnostics.findChild<Device*>();
        QVERIFY(device);
        QObject::connect(
            device, &Device::connected, device,
            [device, dropped] { dropBlock(device, MemoryBlockType(dropped)); },
            Qt::DirectConnection);

        diagnostics.start();
        // Waits without printing, since standard output is captured.
        reported = QTest::qWaitFor(
            [&] {
                return readLines(outputPath)
                    .contains(QStringLiteral("[+] Battery Voltage: 3.896V"));
            },
            30000);
        device->stop();
        finished = device->wait(10000);
        lines = readLines(outputPath);
    }
    // The catalogues and their recordings go with a deferred delete once the device is gone;
    // run it, as the program's event loop would.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(finished);
    QVERIFY2(reported, qPrintable(lines.join(QLatin1Char('\n'))));

    const int connected = lines.indexOf(QStringLiteral("[+] Device Connected"));
    QVERIFY2(connected >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.mid(connected + 7, 3),
             QStringList({QStringLiteral("[#] Requesting Device Battery Voltage"), report,
                          QStringLiteral("[+] Battery Voltage: 3.896V")}));
    QVERIFY(!QFile::exists(dumpPath));
}

QTEST_GUILESS_MAIN(tst_DeviceDiagnostics)
#include "tst_devicediagnostics.moc"
