// SPDX-License-Identifier: GPL-3.0-or-later
// The session through the real USB path: HIDDevice with hidapi's hidraw backend, against a meter
// on an emulated bus (umockdev). The test runs under libumockdev-preload (see CMakeLists.txt), so
// hidapi's udev, sysfs, open, ioctl and write calls reach the emulated meter; its reads and polls
// are real, on the meter's terminal.
//
// The faults are those of the fault suite, and so are the outcomes checked: every message gets
// its final notification, no entry stays loading, and the session comes back with a good meter.

#include "EmulatedHidrawMeter.h"
#include "FaultFixture.h"
#include "HIDDevice.h"
#include "korvane_build.h"

#include "DeviceStatus.h"
#include "FieldDataEntry.h"

#include <QTemporaryDir>

using namespace faults;

namespace {

// The session with the fault suite's short intervals: a stalled transfer gives up after half a
// second, an unplugged meter is noticed within 20 ms of idling.
class HidrawSession : public HIDDevice
{
public:
    HidrawSession()
    {
        setCommunicationTimeout(100);
        setIdleInterval(20);
    }
};

} // namespace

class tst_Hidraw : public QObject
{
    Q_OBJECT

    MeterImage m_image;
    int m_settled = 0;
    QTemporaryDir m_dir;
    std::unique_ptr<EmulatedHidrawMeter> m_bus;
    std::unique_ptr<HidrawSession> m_device;
    EventLog m_log;

    // Puts the meter on the emulated bus, in place of the one there before (if any).
    bool serve(std::unique_ptr<VirtualMeter> meter, quint16 vendorId = KORVANE_USB_VID,
               quint16 productId = KORVANE_USB_PID)
    {
        m_bus.reset();
        m_bus = std::make_unique<EmulatedHidrawMeter>(std::move(meter), vendorId, productId);
        QString error;
        if (!m_bus->start(&error)) {
            qWarning("%s", qUtf8Printable(error));
            return false;
        }
        return true;
    }

    void attach()
    {
        m_log.clear();
        m_device = std::make_unique<HidrawSession>();
        watchSession(m_log, m_device.get());
        m_device->start();
    }

    // After a fault: the meter is unplugged and a good one plugged in.
    void recoversWithAGoodMeter()
    {
        const int connections = m_log.count("connected");
        m_bus.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->isConnected(), Bound);
        QVERIFY(serve(meterOf(m_image)));
        QTRY_VERIFY_WITH_TIMEOUT(m_log.count("connected") > connections, Bound);
        QVERIFY(waitForCatalogue(m_device.get()));
        QCOMPARE(m_device->dataEntries().size(), 5);
        longRecordingReadsThrough(m_device.get());
    }

private slots:
    void initTestCase()
    {
        // The real bus, whatever the caller's environment says.
        qunsetenv("KORVANE_SIMULATOR");
        qunsetenv("KORVANE_USB_VID");
        qunsetenv("KORVANE_USB_PID");
        QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("libumockdev-preload")),
                 "run under libumockdev-preload (ctest does)");
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        m_image = sampleImage();
        m_settled = exchangesForHandshakeAndCatalogue(m_image);
    }
    void cleanup()
    {
        m_device.reset();
        m_bus.reset();
        qunsetenv("KORVANE_USB_VID");
        qunsetenv("KORVANE_USB_PID");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // hidapi finds the meter, opens it, and the handshake reads what the image and the options
    // say; the catalogue lists the image's recordings and the long one reads through.
    void handshakeAndIdentity_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<int>("firmwareMajor");
        QTest::addColumn<int>("firmwareMinor");
        QTest::newRow("occupational, firmware 3.1") << false << 3 << 1;
        QTest::newRow("public, firmware 4.7") << true << 4 << 7;
    }
    void handshakeAndIdentity()
    {
        QFETCH(bool, isPublic);
        QFETCH(int, firmwareMajor);
        QFETCH(int, firmwareMinor);
        QVERIFY(serve(meterOf(m_image, [&](SimulatorOptions* o) {
            o->isPublic = isPublic;
            o->firmwareMajor = firmwareMajor;
            o->firmwareMinor = firmwareMinor;
        })));
        attach();
        QVERIFY(waitForCatalogue(m_device.get()));

        QCOMPARE(m_device->deviceID()->barcode(), 1234567u);
        QCOMPARE(m_device->deviceID()->databaseID(), 7654321u);
        QCOMPARE(m_device->deviceID()->hardwareVersion(), uchar(3));
        QCOMPARE(int(m_device->codeVersion()->major()), firmwareMajor);
        QCOMPARE(int(m_device->codeVersion()->minor()), firmwareMinor);
        QCOMPARE(m_device->isPublic(), isPublic);
        QCOMPARE(m_device->dataEntries().size(), 5);
        QCOMPARE(m_device->openProblem(), QString());
        longRecordingReadsThrough(m_device.get());
        QVERIFY(m_bus->meter()->exchangeCount() > m_settled);
    }

    // The meter goes away in the middle of a recording's read, of the catalogue walk, or while
    // the session idles. The outcomes are the fault suite's: final notifications for what was
    // queued, no entry left loading, the session down; then a good meter brings it back.
    void unplugged_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("during a recording's read") << "read";
        QTest::newRow("during the catalogue walk") << "walk";
        QTest::newRow("while idle") << "idle";
    }
    void unplugged()
    {
        QFETCH(QString, when);
        const QString plugFile = m_dir.filePath(QStringLiteral("plugged"));
        QFile(plugFile).open(QIODevice::WriteOnly);
        QVERIFY(serve(meterOf(m_image, [&](SimulatorOptions* o) {
            if (when == "read")
                o->unplugAfter = m_settled + 200; // well inside the long read
            else if (when == "walk")
                o->unplugAfter = m_settled - 2;
            else
                o->plugFile = plugFile;
        })));
        FinalNotices notices;
        DeviceStatus status;
        notices.watch(&status);
        attach();

        QList<QPointer<DataEntry>> entries;
        if (when == "walk") {
            m_device->send(&status); // queued while the session comes up
        } else {
            QVERIFY(waitForCatalogue(m_device.get()));
            entries = entriesOf(m_device.get());
            if (when == "read") {
                QTest::ignoreMessage(
                    QtWarningMsg,
                    QRegularExpression("^Reading the data entry at 0x[0-9a-f]+ failed"));
                QVERIFY(entryAt(m_device.get(), LongRecordingStart)->load(m_device.get()));
            } else {
                QVERIFY(QFile::remove(plugFile));
            }
            m_device->send(&status);
        }

        QTRY_VERIFY_WITH_TIMEOUT(notices.allAnswered() && noneLoading(entries), Bound);
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->isConnected(), Bound);
        if (when == "walk")
            QVERIFY(!m_device->hasAllHeaders());
        else
            QVERIFY(m_log.contains("disconnected"));
        if (when == "read") {
            QVERIFY(!entryAt(m_device.get(), LongRecordingStart)->isLoaded());
        }
        QTest::qWait(300); // nothing arrives late
        QVERIFY(notices.noneAnsweredTwice());
        QCOMPARE(m_device->openProblem(), QString());

        recoversWithAGoodMeter();
    }

    // Pulling the cable and plugging it in again: the device leaves the bus and comes back
    // (as a new terminal), and the session follows it with a fresh catalogue.
    void replugReconnects()
    {
        const QString plugFile = m_dir.filePath(QStringLiteral("cable"));
        QFile(plugFile).open(QIODevice::WriteOnly);
        QVERIFY(serve(meterOf(m_image, [&](SimulatorOptions* o) { o->plugFile = plugFile; })));
        attach();
        QVERIFY(waitForCatalogue(m_device.get()));

        for (int round = 1; round <= 2; ++round) {
            QVERIFY(QFile::remove(plugFile));
            QTRY_VERIFY_WITH_TIMEOUT(m_log.count("disconnected") == round, Bound);
            QTRY_VERIFY_WITH_TIMEOUT(!m_bus->isPlugged(), Bound);
            QVERIFY(QFile(plugFile).open(QIODevice::WriteOnly));
            QTRY_VERIFY_WITH_TIMEOUT(m_log.count("connected") == round + 1, Bound);
            QVERIFY(waitForCatalogue(m_device.get()));
            QCOMPARE(m_bus->plugCount(), round + 1);
        }
        longRecordingReadsThrough(m_device.get());
    }

    // KORVANE_USB_VID and KORVANE_USB_PID pick a meter that carries other ids; without them a
    // device with ids that are not the meter's is left alone.
    void usbIdsPickTheMeter_data()
    {
        QTest::addColumn<QString>("vendorSetting");
        QTest::addColumn<QString>("productSetting");
        QTest::addColumn<bool>("found");
        QTest::newRow("other ids, named") << "0x04d8"
                                          << "F00D" << true;
        QTest::newRow("other ids, not named") << ""
                                              << "" << false;
        QTest::newRow("product id differs") << "04d8"
                                            << "f00e" << false;
    }
    void usbIdsPickTheMeter()
    {
        QFETCH(QString, vendorSetting);
        QFETCH(QString, productSetting);
        QFETCH(bool, found);
        if (!vendorSetting.isEmpty())
            qputenv("KORVANE_USB_VID", vendorSetting.toLatin1());
        if (!productSetting.isEmpty())
            qputenv("KORVANE_USB_PID", productSetting.toLatin1());
        QVERIFY(serve(meterOf(m_image), 0x04d8, 0xf00d));
        attach();

        if (found) {
            QVERIFY(waitForCatalogue(m_device.get()));
            QCOMPARE(m_device->dataEntries().size(), 5);
        } else {
            QTest::qWait(1500);
            QVERIFY(!m_device->isAvailable());
            QVERIFY(!m_device->isConnected());
            QCOMPARE(m_log.count("connected"), 0);
            QCOMPARE(m_bus->meter()->exchangeCount(), 0); // never written to
        }
    }
};

QTEST_GUILESS_MAIN(tst_Hidraw)
#include "tst_hidraw.moc"
