// SPDX-License-Identifier: GPL-3.0-or-later
// The background archiving follows the settings dialog: another archive is filled from the meter
// at once (the old one keeps what it has), and switching automatic archiving off and on in the
// dialog ends and starts a round. The demo meter, frozen, stands in for the meter.

#include "CatalogueWait.h"

#include "Archive.h"
#include "ArchiveKeeper.h"
#include "ArchiveSettings.h"
#include "HIDDevice.h"
#include "TestSettings.h"

#include <QSettings>
#include <QSignalSpy>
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

} // namespace

class ArchiveKeeperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheSettings();

private:
    QTemporaryDir m_folder;
};

void ArchiveKeeperTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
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
    QSettings().setValue(QString::fromLatin1(ArchiveSettings::LocationKey), first);

    ArchiveSettings settings;
    ArchiveKeeper keeper;
    keeper.setSettings(&settings);
    HIDDevice device;
    keeper.setDevice(&device);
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

    keeper.setDevice(nullptr);
    CatalogueWait::stop(&device);
}

QTEST_MAIN(ArchiveKeeperTest)
#include "tst_archivekeeper.moc"
