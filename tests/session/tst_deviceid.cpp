// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceID.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// Tests how DeviceID splits an identity record into its numbers, how it announces a new record,
// and whether its id can be read while another thread replaces it. The decoding rows cover full,
// longer, short and empty records. The last test runs setDeviceID on a worker thread against id()
// on the test's own thread.
class DeviceIDTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void signalsInOrderEveryTime();
    void readWhileTheHandshakeWrites();
};

void DeviceIDTest::decode_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("id");
    QTest::addColumn<uint>("barcode");
    QTest::addColumn<uint>("databaseID");
    QTest::addColumn<uint>("hardwareVersion");

    // The numbers are stored lowest byte first. Bytes 01 02 03 give the barcode 0x030201 = 197121,
    // bytes 04 05 06 give the database ID 0x060504 = 394500, and the seventh byte is the hardware
    // version. The eighth appears only in the id.
    QTest::newRow("example") << QByteArray::fromHex("0102030405060708") << "0102030405060708"
                             << 197121u << 394500u << 7u;
    // Bytes above 127 must not be sign-extended into the numbers.
    QTest::newRow("all ones") << QByteArray::fromHex("ffffffffffffff") << "ffffffffffffff"
                              << 16777215u << 16777215u << 255u;
    QTest::newRow("longer record, all in the id")
        << QByteArray::fromHex("0a0b0c0d0e0f10aabbccdd") << "0a0b0c0d0e0f10aabbccdd" << 789258u
        << 986637u << 16u;
    // A number whose bytes are absent is 0. A partly present one still counts the bytes it has, as
    // the one-byte row shows with barcode 255.
    QTest::newRow("short: barcode only")
        << QByteArray::fromHex("010203") << "010203" << 197121u << 0u << 0u;
    QTest::newRow("short: six bytes")
        << QByteArray::fromHex("010203040506") << "010203040506" << 197121u << 394500u << 0u;
    QTest::newRow("short: one byte") << QByteArray::fromHex("ff") << "ff" << 255u << 0u << 0u;
    QTest::newRow("empty") << QByteArray() << "" << 0u << 0u << 0u;
}

void DeviceIDTest::decode()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, id);
    QFETCH(uint, barcode);
    QFETCH(uint, databaseID);
    QFETCH(uint, hardwareVersion);

    DeviceID deviceID;
    // A previous identity must not leak into a shorter one.
    deviceID.setDeviceID(QByteArray::fromHex("99999999999999"));
    deviceID.setDeviceID(record);

    QCOMPARE(deviceID.id(), id);
    QCOMPARE(deviceID.barcode(), barcode);
    QCOMPARE(deviceID.databaseID(), databaseID);
    QCOMPARE(uint(deviceID.hardwareVersion()), hardwareVersion);
}

// The same record is set twice on purpose: all four signals must come again although nothing
// changed, and in the same order.
void DeviceIDTest::signalsInOrderEveryTime()
{
    DeviceID deviceID;
    QStringList order;
    // Sender and receiver live in the same thread, so these lambdas run inside setDeviceID and the
    // list is complete when it returns.
    connect(&deviceID, &DeviceID::deviceIDChanged, this,
            [&](const QString& id) { order << QStringLiteral("id ") + id; });
    connect(&deviceID, &DeviceID::hardwareVersionChanged, this,
            [&](uchar v) { order << QStringLiteral("hardware %1").arg(v); });
    connect(&deviceID, &DeviceID::databaseIDChanged, this,
            [&](uint v) { order << QStringLiteral("database %1").arg(v); });
    connect(&deviceID, &DeviceID::barcodeChanged, this,
            [&](uint v) { order << QStringLiteral("barcode %1").arg(v); });

    const QByteArray record = QByteArray::fromHex("0102030405060708");
    deviceID.setDeviceID(record);
    deviceID.setDeviceID(record);

    const QStringList once{"id 0102030405060708", "hardware 7", "database 394500",
                           "barcode 197121"};
    QCOMPARE(order, once + once);
}

// The handshake decodes the identity on the link's worker while the screens read it on theirs:
// every read gives one of the identities written, whole.
void DeviceIDTest::readWhileTheHandshakeWrites()
{
    DeviceID deviceID;
    const QByteArray first = QByteArray::fromHex("0102030405060708");
    // The two records differ in length and in every byte, so a mix of them matches neither entry
    // in the list of written ids.
    const QByteArray second = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    const QStringList written{QString::fromLatin1(first.toHex()),
                              QString::fromLatin1(second.toHex())};
    // Gives the reader a valid identity before the worker starts; an empty id would be counted as
    // torn.
    deviceID.setDeviceID(first);
    std::atomic<bool> stop{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; !stop.load(); ++i)
            deviceID.setDeviceID(i % 2 ? first : second);
    }));
    worker->start();
    int torn = 0;
    for (int i = 0; i < 200000; ++i) {
        // Counts instead of checking with QVERIFY, which would return from the test while the
        // worker is still running and using these local variables.
        if (!written.contains(deviceID.id()))
            ++torn;
    }
    // The worker loops until it sees this flag, so it must be set before the wait. The result is
    // judged only after the thread has ended.
    stop = true;
    QVERIFY(worker->wait(5000));
    QCOMPARE(torn, 0);
}

QTEST_GUILESS_MAIN(DeviceIDTest)
#include "tst_deviceid.moc"
