// SPDX-License-Identifier: GPL-3.0-or-later
// HIDDevice on the machines we have: no USB bus, so the hidapi backend only ever sees an empty
// bus; the virtual meter stands in for an attached one.

#include "HIDDevice.h"
#include "Message.h"
#include "UdevRule.h"
#include "UsbIdentifiers.h"
#include "korvane_build.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

Q_DECLARE_METATYPE(Device::ErrorCode)

namespace {

// Reaches the transport operations that the engine calls.
class ProbeDevice : public HIDDevice
{
public:
    using HIDDevice::availableRaw;
    using HIDDevice::connectRaw;
    using HIDDevice::disconnectRaw;
    using HIDDevice::HIDDevice;
    using HIDDevice::isConnectedRaw;
    using HIDDevice::readRaw;
    using HIDDevice::setIdleInterval;
    using HIDDevice::writeRaw;
};

// Records every warning and critical message, from any thread, while it lives.
class MessageLog
{
public:
    MessageLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines(QtMsgType type) const
    {
        QMutexLocker locker(&m_lock);
        QStringList result;
        for (const auto& entry : m_entries) {
            if (entry.first == type)
                result.append(entry.second);
        }
        return result;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return;
        QMutexLocker locker(&s_current->m_lock);
        s_current->m_entries.append({type, text});
    }

    static MessageLog* s_current;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QList<QPair<QtMsgType, QString>> m_entries;
};

MessageLog* MessageLog::s_current = nullptr;

// Reads until a report arrives; each read waits a few tens of milliseconds at most.
int readReport(ProbeDevice& device, unsigned char* buffer)
{
    for (int attempt = 0; attempt < 250; ++attempt) {
        std::memset(buffer, 0, 65);
        const int n = device.readRaw(buffer, 65);
        if (n != 0)
            return n;
    }
    return 0;
}

constexpr int BootloaderQuery = 2;

// Writes a bootloader query and reads its reply into reply[0..64].
int queryBootloader(ProbeDevice& device, unsigned char* reply)
{
    unsigned char request[65] = {0, BootloaderQuery};
    const int written = device.writeRaw(request, 65);
    if (written <= 0)
        return written;
    return readReport(device, reply);
}

} // namespace

class TestHidDevice : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // hidapi, nothing on the bus
    void noMeterIsNotAvailable();
    void startedDeviceWithoutMeterStaysIdle();
    void availableFromTwoThreadsAtOnce();

    // the meter's ids
    void parseUsbId_data();
    void parseUsbId();
    void idsFromEnvironment_data();
    void idsFromEnvironment();

    // the advice when the meter may not be opened
    void installedRuleIsFound();
    void permissionAdvice_data();
    void permissionAdvice();

    // the virtual meter
    void badSimulatorValueMeansNoMeter_data();
    void badSimulatorValueMeansNoMeter();
    void demoMeterAnswersReports();
    void meterGoneFailsTransfers_data();
    void meterGoneFailsTransfers();
    void startedDeviceConnectsToDemoMeter();
};

void TestHidDevice::init()
{
    qunsetenv("KORVANE_SIMULATOR");
    // Ids that no meter carries, so that a developer's machine with a meter plugged in still
    // sees an empty bus.
    qputenv("KORVANE_USB_VID", "fffe");
    qputenv("KORVANE_USB_PID", "fffd");
}

void TestHidDevice::noMeterIsNotAvailable()
{
    ProbeDevice device;
    QVERIFY(!device.availableRaw());
    QVERIFY(!device.property("available").toBool());

    QCOMPARE(device.connectRaw(), Device::NotConnected);
    QVERIFY(!device.isConnectedRaw());
    QVERIFY(!device.isConnected());

    // A closed link refuses transfers as a lost meter does, and closing it again is harmless.
    unsigned char report[65] = {0, BootloaderQuery};
    QCOMPARE(device.writeRaw(report, 65), -1);
    QCOMPARE(device.readRaw(report, 65), -1);
    device.disconnectRaw();
    QVERIFY(!device.isConnectedRaw());
}

void TestHidDevice::startedDeviceWithoutMeterStaysIdle()
{
    ProbeDevice device;
    QSignalSpy handshakeStarted(&device, &Device::handshakeStarted);
    QSignalSpy connectedChanged(&device, &Device::connectedChanged);
    QSignalSpy finished(&device, &QThread::finished);
    Message query(BootloaderQuery, true);
    QSignalSpy sendFailed(&query, &Message::sendFailed);

    device.start();
    query.send(&device);
    QTRY_COMPARE_WITH_TIMEOUT(sendFailed.count(), 1, 2000);
    QCOMPARE(sendFailed.at(0).at(0).value<uchar>(), uchar(Message::NotConnected));

    device.stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
    QCOMPARE(handshakeStarted.count(), 0);
    QCOMPARE(connectedChanged.count(), 0);
}

void TestHidDevice::availableFromTwoThreadsAtOnce()
{
    // The worker polls without pause while the test thread asks as the screens do; hidapi keeps
    // global state, so this is where unserialised calls would collide (run it under the
    // sanitizers to see them).
    ProbeDevice device;
    device.setIdleInterval(0);
    device.start();
    for (int i = 0; i < 200; ++i)
        QVERIFY(!device.property("available").toBool());
    device.stop();
    QVERIFY(device.wait(2000));
}

void TestHidDevice::parseUsbId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("id");

    QTest::newRow("four digits") << "1209" << true << 0x1209;
    QTest::newRow("0x, lower case") << "0x4b56" << true << 0x4b56;
    QTest::newRow("0X, upper case") << "0X4B56" << true << 0x4b56;
    QTest::newRow("short") << "b6" << true << 0x00b6;
    QTest::newRow("largest") << "ffff" << true << 0xffff;
    QTest::newRow("blanks around") << " 04d8\n" << true << 0x04d8;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("prefix only") << "0x" << false << 0;
    QTest::newRow("five digits") << "12345" << false << 0;
    QTest::newRow("0x and five digits") << "0x12345" << false << 0;
    QTest::newRow("not hexadecimal") << "12g4" << false << 0;
    QTest::newRow("negative") << "-1" << false << 0;
    QTest::newRow("plus sign") << "+12" << false << 0;
    QTest::newRow("blank inside") << "12 34" << false << 0;
    QTest::newRow("suffix h") << "1209h" << false << 0;
    QTest::newRow("zero matches any device") << "0x0000" << false << 0;
}

void TestHidDevice::parseUsbId()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, id);

    quint16 parsed = 0xbeef;
    QCOMPARE(UsbIdentifiers::parseId(text, &parsed), valid);
    QCOMPARE(int(parsed), valid ? id : 0xbeef);
}

void TestHidDevice::idsFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("vid"); // null: unset
    QTest::addColumn<QByteArray>("pid");
    QTest::addColumn<int>("expectedVid");
    QTest::addColumn<int>("expectedPid");
    QTest::addColumn<QStringList>("warned"); // the variables named in warnings

    const int vid = KORVANE_USB_VID;
    const int pid = KORVANE_USB_PID;
    QTest::newRow("unset: the build's ids")
        << QByteArray() << QByteArray() << vid << pid << QStringList();
    QTest::newRow("set to nothing: the build's ids")
        << QByteArray("") << QByteArray("") << vid << pid << QStringList();
    QTest::newRow("both overridden")
        << QByteArray("0x04D8") << QByteArray("f00d") << 0x04d8 << 0xf00d << QStringList();
    QTest::newRow("product only") << QByteArray() << QByteArray("1") << vid << 0x0001
                                  << QStringList();
    QTest::newRow("malformed vendor") << QByteArray("vendor") << QByteArray("0x2") << vid << 0x2
                                      << QStringList{"KORVANE_USB_VID"};
    QTest::newRow("both malformed") << QByteArray("0x10000") << QByteArray("0") << vid << pid
                                    << QStringList{"KORVANE_USB_VID", "KORVANE_USB_PID"};
}

void TestHidDevice::idsFromEnvironment()
{
    QFETCH(QByteArray, vid);
    QFETCH(QByteArray, pid);
    QFETCH(int, expectedVid);
    QFETCH(int, expectedPid);
    QFETCH(QStringList, warned);

    const auto set = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("KORVANE_USB_VID", vid);
    set("KORVANE_USB_PID", pid);

    MessageLog log;
    const UsbIdentifiers ids = UsbIdentifiers::fromEnvironment();
    QCOMPARE(int(ids.vendorId), expectedVid);
    QCOMPARE(int(ids.productId), expectedPid);

    const QStringList warnings = log.lines(QtWarningMsg);
    QCOMPARE(warnings.size(), warned.size());
    for (int i = 0; i < warned.size(); ++i)
        QVERIFY2(warnings.at(i).contains(warned.at(i)), qPrintable(warnings.at(i)));
}

// udev reads /etc before /run before the system's folders: the first copy found is the one in
// force.
void TestHidDevice::installedRuleIsFound()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QStringList folders = {root.filePath("etc"), root.filePath("run"), root.filePath("lib")};
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(folder));
    QCOMPARE(UdevRule::installedPath(folders), QString());

    const auto put = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("rule\n") == 5;
    };
    // A folder of the rule's name is no rule.
    QVERIFY(QDir().mkpath(QDir(folders.at(1)).filePath(UdevRule::fileName())));
    QCOMPARE(UdevRule::installedPath(folders), QString());
    QVERIFY(put(QDir(folders.at(2)).filePath(UdevRule::fileName())));
    QCOMPARE(UdevRule::installedPath(folders), QDir(folders.at(2)).filePath("70-korvane.rules"));
    QVERIFY(put(QDir(folders.at(0)).filePath(UdevRule::fileName())));
    QCOMPARE(UdevRule::installedPath(folders), QDir(folders.at(0)).filePath("70-korvane.rules"));
}

void TestHidDevice::permissionAdvice_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("warned");    // each in the warning
    QTest::addColumn<QStringList>("notWarned"); // none in the warning

    const QString replug = QStringLiteral("A meter is attached, but Korvane may not open it yet: "
                                          "unplug it and plug it in again (see korvane(1)).");
    const QString install = QStringLiteral("A meter is attached, but Korvane may not open it: "
                                           "install the udev rule %1 (see korvane(1)).");
    const QString line = QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04d8\", "
                                        "ATTRS{idProduct}==\"f00d\", TAG+=\"uaccess\"");
    // Installed, the rule needs no copy (one in /etc would shadow the package's): the node was
    // made before the rule took effect, and plugging the meter in again mends it.
    QTest::newRow("installed by the package")
        << "/usr/lib/udev/rules.d/70-korvane.rules"
        << "/src/build/hid/70-korvane.rules" << replug
        << QStringList{"/usr/lib/udev/rules.d/70-korvane.rules is installed", "plug it in again",
                       "korvane(1)"}
        << QStringList{"/etc/udev", "README", "/src/build", line};
    QTest::newRow("installed by hand")
        << "/etc/udev/rules.d/70-korvane.rules" << QString() << replug
        << QStringList{"/etc/udev/rules.d/70-korvane.rules is installed", "plug it in again"}
        << QStringList{"copy", "README"};
    // Not installed: where the rule is and how to install it.
    QTest::newRow("not installed, built here")
        << QString() << "/src/build/hid/70-korvane.rules"
        << install.arg("/src/build/hid/70-korvane.rules")
        << QStringList{"is not installed",
                       "copy /src/build/hid/70-korvane.rules into "
                       "/etc/udev/rules.d/",
                       "udevadm trigger --subsystem-match=hidraw --action=change", line,
                       "korvane(1)"}
        << QStringList{"README"};
    QTest::newRow("not installed, nothing built")
        << QString() << QString() << install.arg("70-korvane.rules")
        << QStringList{"70-korvane.rules (the line '" + line + "') is not installed: copy it",
                       "/etc/udev/rules.d/"}
        << QStringList{"README"};
}

void TestHidDevice::permissionAdvice()
{
    QFETCH(QString, installed);
    QFETCH(QString, built);
    QFETCH(QString, problem);
    QFETCH(QStringList, warned);
    QFETCH(QStringList, notWarned);

    QCOMPARE(UdevRule::openProblem(installed, built), problem);
    const QString warning =
        UdevRule::warning("/dev/hidraw3", "Permission denied", installed, built, 0x04d8, 0xf00d);
    QVERIFY2(warning.startsWith("No permission to open the meter at /dev/hidraw3 (Permission "
                                "denied). "),
             qPrintable(warning));
    for (const QString& text : warned)
        QVERIFY2(warning.contains(text), qPrintable(text + " not in: " + warning));
    for (const QString& text : notWarned)
        QVERIFY2(!warning.contains(text), qPrintable(text + " in: " + warning));
}

void TestHidDevice::badSimulatorValueMeansNoMeter_data()
{
    QTest::addColumn<QByteArray>("simulator");
    QTest::addColumn<QString>("reason"); // part of the message

    QTest::newRow("missing image")
        << QByteArray("/nonexistent/meter-image.bin") << "meter-image.bin";
    QTest::newRow("unknown option") << QByteArray("demo,warp=9") << "warp";
    QTest::newRow("empty") << QByteArray("") << "KORVANE_SIMULATOR";
}

void TestHidDevice::badSimulatorValueMeansNoMeter()
{
    QFETCH(QByteArray, simulator);
    QFETCH(QString, reason);

    qputenv("KORVANE_SIMULATOR", simulator);
    MessageLog log;
    {
        ProbeDevice device;
        device.setIdleInterval(1);
        // Polled again and again, as the worker does: the bad value is still reported only once.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!device.availableRaw());
            QVERIFY(device.connectRaw() != Device::Success);
            QVERIFY(!device.isConnectedRaw());
        }

        QSignalSpy finished(&device, &QThread::finished);
        Message query(BootloaderQuery, true);
        QSignalSpy sendFailed(&query, &Message::sendFailed);
        device.start();
        query.send(&device);
        QTRY_COMPARE_WITH_TIMEOUT(sendFailed.count(), 1, 2000);
        QCOMPARE(sendFailed.at(0).at(0).value<uchar>(), uchar(Message::NotConnected));
        device.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
    }
    const QStringList critical = log.lines(QtCriticalMsg);
    QCOMPARE(critical.size(), 1);
    QVERIFY2(critical.first().contains(reason), qPrintable(critical.first()));
}

void TestHidDevice::demoMeterAnswersReports()
{
    qputenv("KORVANE_SIMULATOR", "demo");
    ProbeDevice device;
    QVERIFY(device.availableRaw());
    QVERIFY(!device.isConnectedRaw());
    QCOMPARE(device.connectRaw(), Device::Success);
    QVERIFY(device.isConnectedRaw());

    // The reply starts with the command echo, no report number in front: the bytes per packet
    // follow at byte 1, and the 65th byte of the buffer is left alone.
    unsigned char reply[65];
    QCOMPARE(queryBootloader(device, reply), 64);
    QCOMPARE(int(reply[0]), BootloaderQuery);
    QCOMPARE(int(reply[1]), 58);
    QCOMPARE(int(reply[64]), 0);

    // No second reply is waiting.
    QCOMPARE(device.readRaw(reply, 65), 0);

    device.disconnectRaw();
    QVERIFY(!device.isConnectedRaw());
    QCOMPARE(queryBootloader(device, reply), -1);
    // Opened again, it answers again.
    QCOMPARE(device.connectRaw(), Device::Success);
    QCOMPARE(queryBootloader(device, reply), 64);
    QCOMPARE(int(reply[0]), BootloaderQuery);
}

void TestHidDevice::meterGoneFailsTransfers_data()
{
    QTest::addColumn<QByteArray>("simulator");
    QTest::addColumn<bool>("attachedAfter");
    QTest::addColumn<Device::ErrorCode>("reopened");

    QTest::newRow("unplugged") << QByteArray("demo,unplug-after=1") << false
                               << Device::NotConnected;
    QTest::newRow("link broken") << QByteArray("demo,error-after=1") << true << Device::Success;
}

void TestHidDevice::meterGoneFailsTransfers()
{
    QFETCH(QByteArray, simulator);
    QFETCH(bool, attachedAfter);
    QFETCH(Device::ErrorCode, reopened);

    qputenv("KORVANE_SIMULATOR", simulator);
    ProbeDevice device;
    QCOMPARE(device.connectRaw(), Device::Success);
    unsigned char reply[65];
    QCOMPARE(queryBootloader(device, reply), 64);

    MessageLog log;
    QCOMPARE(queryBootloader(device, reply), -1);
    QCOMPARE(device.readRaw(reply, 65), -1);
    QCOMPARE(log.lines(QtWarningMsg).size(), 2); // the failed write and the failed read
    QCOMPARE(device.availableRaw(), attachedAfter);

    // The link stays open until the engine closes it.
    QVERIFY(device.isConnectedRaw());
    device.disconnectRaw();
    QVERIFY(!device.isConnectedRaw());
    QCOMPARE(device.connectRaw(), reopened);
}

void TestHidDevice::startedDeviceConnectsToDemoMeter()
{
    qputenv("KORVANE_SIMULATOR", "demo");
    ProbeDevice device;
    QSignalSpy connected(&device, &Device::connected);
    QSignalSpy finished(&device, &QThread::finished);
    Message query(BootloaderQuery, true);
    QSignalSpy received(&query, &Message::received);

    device.start();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
    QVERIFY(device.isConnected());
    QVERIFY(device.property("available").toBool());
    query.send(&device);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);

    device.stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
}

QTEST_GUILESS_MAIN(TestHidDevice)
#include "tst_hiddevice.moc"
