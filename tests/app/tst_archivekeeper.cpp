// SPDX-License-Identifier: GPL-3.0-or-later
// The background archiving follows the settings dialog: another archive is filled from the meter
// at once (the old one keeps what it has), and switching automatic archiving off and on in the
// dialog ends and starts a round. The demo meter, frozen, stands in for the meter; live, it keeps
// writing its newest recording, which the keeper keeps whole in the archive: it counts as archived
// in part until its read went on, is brought up to date while the meter stays attached and before
// the erase, and on a server that stopped answering once the server is back. The archive view
// and the meters' names ask the archive through the keeper's connection, the window's only one.

#include "CatalogueWait.h"

#include "Archive.h"
#include "ArchiveBrowser.h"
#include "ArchiveImporter.h"
#include "ArchiveKeeper.h"
#include "ArchiveSettings.h"
#include "Erase.h"
#include "HIDDevice.h"
#include "MeterNames.h"
#include "PostgresServer.h"
#include "RecordingArea.h"
#include "TestSettings.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Bound = 60000;

// How many recordings the archive at path holds; -1 when it cannot be opened.
int recordingsIn(const QString& path)
{
    ArchiveLocation location;
    QString error;
    Archive archive;
    if (!ArchiveLocation::parse(path, &location, &error) || !archive.open(location))
        return -1;
    return archive.list().size();
}

// The meter's newest field recording: the one it is still writing.
DataEntry* liveRecording(KorvaneDevice* device)
{
    return RecordingArea::newestFieldRecording(device->dataEntries());
}

// How many bytes of the recording the archive at location holds; -1 when none.
qint64 archivedBytes(const QString& location, KorvaneDevice* device, const DataEntry* entry)
{
    ArchiveLocation where;
    QString error;
    Archive archive;
    ArchivedRecording found;
    if (!ArchiveLocation::parse(location, &where, &error) || !archive.open(where) ||
        !archive.current(device->deviceID()->barcode(), entry->type(), entry->dateTime().toUTC(),
                         quint32(entry->absoluteAddress()), &found))
        return -1;
    return found.bytes;
}

// A keeper of the archive at location with the demo meter attached (its catalogue not yet read;
// live unless the simulator's setting says otherwise): the settings, the keeper and the meter a
// window would have.
struct KeptMeter
{
    KeptMeter(const QString& location, bool automatic, const char* simulator = "demo,live")
        : settings(prepare(location, simulator))
    {
        settings.setAutomatic(automatic);
        keeper.setSettings(&settings);
        keeper.setDevice(&device);
    }
    ~KeptMeter()
    {
        keeper.setDevice(nullptr);
        CatalogueWait::stop(&device);
        qputenv("KORVANE_SIMULATOR", "demo,frozen");
    }
    // Before the meter is made: it takes the simulator's setting when made.
    static QObject* prepare(const QString& location, const char* simulator)
    {
        QSettings().setValue(QString::fromLatin1(ArchiveSettings::LocationKey), location);
        qputenv("KORVANE_SIMULATOR", simulator);
        return nullptr;
    }

    Erase erase; // outlives the meter's queue
    ArchiveSettings settings;
    ArchiveKeeper keeper;
    HIDDevice device;
};

} // namespace

class ArchiveKeeperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheSettings();
    void anotherArchiveChosenDuringARoundIsFilled();
    void keepsTheGrowingRecordingWhole();
    void eraseRefusedForTheNewestReadingsGoesWhenAskedAgain();
    void triesAgainWhenTheServerIsBack();

private:
    QTemporaryDir m_folder;
};

void ArchiveKeeperTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    keepSettingsIn(m_folder.filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toLocal8Bit());
    qunsetenv("KORVANE_ARCHIVE");
    qputenv("KORVANE_SIMULATOR", "demo,frozen");
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
}

void ArchiveKeeperTest::followsTheSettings()
{
    const QString first = m_folder.filePath(QStringLiteral("first.sqlite"));
    const QString second = m_folder.filePath(QStringLiteral("second.sqlite"));
    const QString third = m_folder.filePath(QStringLiteral("third.sqlite"));
    KeptMeter meter(first, true, "demo,frozen");
    ArchiveSettings& settings = meter.settings;
    ArchiveKeeper& keeper = meter.keeper;
    HIDDevice& device = meter.device;
    QVERIFY(CatalogueWait::start(&device));
    const int recordings = device.dataEntries().size();
    QVERIFY(recordings >= 6);

    const auto archivedAll = [&] { return !keeper.isRunning() && keeper.unarchivedCount() == 0; };
    QTRY_VERIFY_WITH_TIMEOUT(archivedAll(), Bound);
    QVERIFY2(keeper.errorString().isEmpty(), qPrintable(keeper.errorString()));
    QCOMPARE(recordingsIn(first), recordings);

    // Another archive: it lacks everything, and the keeper fills it at once.
    QSignalSpy moved(&settings, &ArchiveSettings::locationChanged);
    settings.changeLocation(second);
    QVERIFY(moved.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(keeper.isRunning() || archivedAll(), Bound);
    QTRY_VERIFY_WITH_TIMEOUT(archivedAll(), Bound);
    QCOMPARE(recordingsIn(second), recordings);
    QCOMPARE(recordingsIn(first), recordings);

    // Automatic archiving switched off in the dialog: a third archive is looked at, not filled,
    // until it is switched on again.
    settings.setAutomatic(false);
    QVERIFY(!keeper.isAutomatic());
    settings.changeLocation(third);
    QVERIFY(moved.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(keeper.unarchivedCount(), recordings, 10000);
    QTest::qWait(500);
    QVERIFY(!keeper.isRunning());
    QCOMPARE(recordingsIn(third), 0);

    settings.setAutomatic(true);
    QVERIFY(keeper.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(archivedAll(), Bound);
    QCOMPARE(recordingsIn(third), recordings);
}

void ArchiveKeeperTest::anotherArchiveChosenDuringARoundIsFilled()
{
    const QString first = m_folder.filePath(QStringLiteral("during-first.sqlite"));
    const QString second = m_folder.filePath(QStringLiteral("during-second.sqlite"));
    KeptMeter meter(first, true, "demo,frozen,delay=2"); // a round of several seconds
    ArchiveSettings& settings = meter.settings;
    ArchiveKeeper& keeper = meter.keeper;
    HIDDevice& device = meter.device;
    QVERIFY(CatalogueWait::start(&device));
    const int recordings = device.dataEntries().size();
    QTRY_VERIFY_WITH_TIMEOUT(keeper.isRunning() && keeper.current() >= 2, Bound);

    QSignalSpy moved(&settings, &ArchiveSettings::locationChanged);
    settings.changeLocation(second);
    QVERIFY(moved.wait(10000));
    QVERIFY(keeper.isRunning()); // the round in hand ends at its next exchange
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.isRunning() && keeper.unarchivedCount() == 0, Bound);
    QCOMPARE(recordingsIn(second), recordings);
    QVERIFY(recordingsIn(first) < recordings);
}

void ArchiveKeeperTest::keepsTheGrowingRecordingWhole()
{
    const QString location = m_folder.filePath(QStringLiteral("growing.sqlite"));
    KeptMeter meter(location, false);
    ArchiveSettings& settings = meter.settings;
    ArchiveKeeper& keeper = meter.keeper;
    HIDDevice& device = meter.device;
    QSignalSpy idle(&keeper, &ArchiveKeeper::idle);
    QVERIFY(CatalogueWait::start(&device));
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 10000);
    DataEntry* live = liveRecording(&device);
    QVERIFY(live);
    const int recordings = keeper.unarchivedCount();
    QCOMPARE(recordings, device.dataEntries().size());

    // Archived as it stood; the meter writes on.
    {
        ArchiveLocation where;
        QString error;
        Archive archive;
        QVERIFY(ArchiveLocation::parse(location, &where, &error) && archive.open(where));
        ArchiveImporter importer(&archive);
        const ImportCounts counts = importer.importFrom(&device);
        QCOMPARE(counts.added, recordings);
    }
    const qint64 imported = archivedBytes(location, &device, live);
    QVERIFY(imported > 0);
    QTest::qWait(2500);

    // Looked up again (the same archive, taken afresh): every recording is in the archive, the
    // last of each area (the live one among them) only in part, and those carry no mark.
    int lastOfArea = 0;
    for (QObject* object : device.dataEntries())
        lastOfArea +=
            RecordingArea::isLastOfArea(device.dataEntries(), qobject_cast<DataEntry*>(object)) ? 1
                                                                                                : 0;
    QVERIFY(lastOfArea >= 1);
    idle.clear();
    settings.changeLocation(location);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 10000);
    QCOMPARE(keeper.unarchivedCount(), lastOfArea);
    QCOMPARE(keeper.partCount(), lastOfArea);
    QVERIFY(!keeper.isArchived(live));
    QCOMPARE(keeper.eraseWarning(),
             lastOfArea == 1
                 ? QStringLiteral("1 recording has readings that are not in the archive")
                 : QStringLiteral("%1 recordings have readings that are not in the archive")
                       .arg(lastOfArea));
    QCOMPARE(archivedBytes(location, &device, live), imported);

    // The round reads what the meter wrote since, and nothing else.
    idle.clear();
    settings.setAutomatic(true);
    QVERIFY(keeper.isRunning());
    QCOMPARE(keeper.count(), lastOfArea);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), Bound);
    QVERIFY2(keeper.errorString().isEmpty(), qPrintable(keeper.errorString()));
    const qint64 caughtUp = archivedBytes(location, &device, live);
    QVERIFY2(caughtUp > imported,
             qPrintable(QStringLiteral("%1 <= %2").arg(caughtUp).arg(imported)));
    QCOMPARE(keeper.unarchivedCount(), 0);
    QVERIFY(keeper.isArchived(live));
    QCOMPARE(keeper.eraseWarning(), QString());
    QCOMPARE(recordingsIn(location), recordings);

    // While the meter stays attached it is brought up to date again, without a round shown.
    QSignalSpy running(&keeper, &ArchiveKeeper::runningChanged);
    keeper.setRefreshInterval(1000);
    QTRY_VERIFY_WITH_TIMEOUT(archivedBytes(location, &device, live) > caughtUp, 20000);
    for (int i = 0; i < running.size(); ++i)
        QVERIFY(!keeper.isRunning() || keeper.isErasing());
    QVERIFY(keeper.isArchived(live));

    // The plain erase takes what the meter wrote since first.
    keeper.setRefreshInterval(3600000);
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.isRunning(), 10000);
    QTest::qWait(1500);
    const qint64 beforeErase = archivedBytes(location, &device, live);
    qint64 atErase = -1;
    connect(&keeper, &ArchiveKeeper::eraseSent, this,
            [&] { atErase = archivedBytes(location, &device, live); });
    QSignalSpy refused(&keeper, &ArchiveKeeper::eraseRefused);
    keeper.erase(&meter.erase);
    QTRY_VERIFY_WITH_TIMEOUT(atErase >= 0 || !refused.isEmpty(), Bound);
    QVERIFY2(refused.isEmpty(),
             refused.isEmpty() ? "" : qPrintable(refused.at(0).at(0).toString()));
    QVERIFY2(atErase > beforeErase,
             qPrintable(QStringLiteral("%1 <= %2").arg(atErase).arg(beforeErase)));
    QCOMPARE(recordingsIn(location), recordings);
}

void ArchiveKeeperTest::eraseRefusedForTheNewestReadingsGoesWhenAskedAgain()
{
    const QString location = m_folder.filePath(QStringLiteral("refusing.sqlite"));
    KeptMeter meter(location, true);
    ArchiveKeeper& keeper = meter.keeper;
    HIDDevice& device = meter.device;
    QSignalSpy idle(&keeper, &ArchiveKeeper::idle);
    QVERIFY(CatalogueWait::start(&device));
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), Bound);
    QCOMPARE(keeper.unarchivedCount(), 0);
    QCOMPARE(recordingsIn(location), device.dataEntries().size());

    // The archive takes no more growth; the meter writes on.
    {
        ArchiveLocation where;
        QString error;
        Archive archive;
        QVERIFY(ArchiveLocation::parse(location, &where, &error) && archive.open(where));
        QSqlQuery query(archive.database());
        // A recording that grows gains a row of its own in recording_tails.
        for (const char* table : {"recordings", "recording_tails"})
            QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 "
                                               "BEGIN SELECT RAISE(ABORT, 'the disk refused the "
                                               "write'); END")
                                    .arg(QLatin1String(table))),
                     qPrintable(query.lastError().text()));
    }
    QTest::qWait(1500);

    QSignalSpy sent(&keeper, &ArchiveKeeper::eraseSent);
    QSignalSpy refused(&keeper, &ArchiveKeeper::eraseRefused);
    keeper.erase(&meter.erase);
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() + refused.count() > 0, Bound);
    QCOMPARE(sent.count(), 0);
    QVERIFY2(refused.at(0).at(0).toString().contains(QLatin1String("the disk refused the write")),
             qPrintable(refused.at(0).at(0).toString()));
    QVERIFY(!keeper.isArchived(liveRecording(&device)));

    // Told why, the person erases again: it goes at once.
    keeper.erase(&meter.erase);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(refused.count(), 1);
}

void ArchiveKeeperTest::triesAgainWhenTheServerIsBack()
{
#ifdef Q_OS_WIN
    QSKIP("the PostgreSQL test server runs on POSIX systems only");
#endif
    PostgresServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    QString location;
    QVERIFY2(server.createDatabase(QStringLiteral("keeper"), &location),
             qPrintable(server.error()));
    KeptMeter meter(location, true);
    ArchiveSettings& settings = meter.settings;
    ArchiveKeeper& keeper = meter.keeper;
    HIDDevice& device = meter.device;
    keeper.setRetryInterval(500);
    QVERIFY(CatalogueWait::start(&device));
    const int recordings = device.dataEntries().size();
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.isRunning() && keeper.unarchivedCount() == 0, Bound);
    QCOMPARE(recordingsIn(location), recordings);
    DataEntry* live = liveRecording(&device);
    QVERIFY(live);
    const qint64 before = archivedBytes(location, &device, live);

    // The archive view and the meters' names ask the server through the keeper's connection:
    // the window holds one.
    ArchiveBrowser browser;
    browser.setSettings(&settings);
    QVERIFY2(browser.reload(), qPrintable(browser.errorString()));
    QCOMPARE(browser.recordingCount(), recordings);
    MeterNames names;
    names.setSettings(&settings);
    names.nameOf(device.deviceID()->barcode());
    {
        QSqlDatabase asking =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("count"));
        asking.setHostName(server.socketFolder());
        asking.setUserName(QLatin1String(PostgresServer::User));
        asking.setDatabaseName(QStringLiteral("keeper"));
        QVERIFY2(asking.open(), qPrintable(asking.lastError().text()));
        const auto clients = [&] {
            QSqlQuery count(asking);
            return count.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                             "datname = 'keeper' AND pid <> pg_backend_pid()")) &&
                           count.next()
                       ? count.value(0).toInt()
                       : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(clients(), 1, 10000);
        asking.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));

    // The server goes away under the open connection: the refresh fails and says so.
    server.stop();
    keeper.setRefreshInterval(500);
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.errorString().isEmpty(), 20000);
    QVERIFY2(keeper.errorString().startsWith(QLatin1String("Not archived: ")),
             qPrintable(keeper.errorString()));

    // Back again: the keeper tries by itself, without the meter attached anew, and gets the
    // readings written meanwhile.
    QTest::qWait(2000);
    QVERIFY2(server.restart(), qPrintable(server.error()));
    QTRY_VERIFY_WITH_TIMEOUT(keeper.errorString().isEmpty(), Bound);
    QTRY_VERIFY_WITH_TIMEOUT(archivedBytes(location, &device, live) > before, Bound);
    QCOMPARE(recordingsIn(location), recordings);
}

QTEST_MAIN(ArchiveKeeperTest)
#include "tst_archivekeeper.moc"
