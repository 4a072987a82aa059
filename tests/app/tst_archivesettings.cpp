// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's settings without a window: the keys they are kept under, a location that cannot
// be opened leaving the one in use, the dialog's choices taken only with a location that opens,
// and a PostgreSQL server of the test's own whose user must give a password. No keychain is
// reachable here (the session bus named by the test does not exist): the password is kept in memory
// only, and never in the settings file or a log line.

#include "ArchiveSettings.h"

#include "Archive.h"
#include "PostgresServer.h"
#include "TestSettings.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Password = QStringLiteral("Brass-Lantern-4417");

QMutex logLock;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void keepLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&logLock);
        logLines << message;
    }
    previousHandler(type, context, message);
}

QByteArray settingsFile()
{
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ArchiveSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsSettingsUnderTheirKeys();
    void locationThatCannotBeOpenedLeavesTheOneInUse_data();
    void locationThatCannotBeOpenedLeavesTheOneInUse();
    void dialogChoicesAreSavedOnlyWithTheirLocation_data();
    void dialogChoicesAreSavedOnlyWithTheirLocation();
    void serverPasswordIsKeptInMemoryOnly();

private:
    // Tries the location and waits for the outcome; true when it was taken.
    static bool change(ArchiveSettings* settings, const QString& text,
                       const QString& password = QString());

    QTemporaryDir m_folder;
};

void ArchiveSettingsTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // The settings file and the default archive in the test's folder, before QSettings first
    // looks for them.
    keepSettingsIn(m_folder.filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    previousHandler = qInstallMessageHandler(keepLogLine);
}

bool ArchiveSettingsTest::change(ArchiveSettings* settings, const QString& text,
                                 const QString& password)
{
    QSignalSpy changed(settings, &ArchiveSettings::locationChanged);
    QSignalSpy failed(settings, &ArchiveSettings::changeFailed);
    settings->changeLocation(text, password);
    if (!QTest::qWaitFor([&] { return changed.count() + failed.count() > 0; }, 30000))
        qWarning("No outcome for %s", qPrintable(text));
    return changed.count() == 1 && failed.isEmpty() && !settings->isBusy();
}

void ArchiveSettingsTest::keepsSettingsUnderTheirKeys()
{
    QSettings().clear();
    {
        ArchiveSettings settings;
        QVERIFY(settings.automatic());
        QCOMPARE(settings.locationKind(), ArchiveSettings::DefaultFile);
        QCOMPARE(settings.locationText(), ArchiveLocation::defaultLocation().toString());
        QVERIFY(settings.locationText().startsWith(m_folder.path()));

        QSignalSpy automatic(&settings, &ArchiveSettings::automaticChanged);
        QSignalSpy organisation(&settings, &ArchiveSettings::organisationChanged);
        settings.setAutomatic(false);
        settings.setAutomatic(false);
        settings.setOrganisation(QStringLiteral("Acme Field Services"));
        settings.setLogo(
            QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("acme.png"))).toString());
        QCOMPARE(automatic.count(), 1);
        QCOMPARE(organisation.count(), 1);
    }
    // The next start reads them back, from the keys the archive's other users read.
    QSettings file;
    QCOMPARE(file.value(QStringLiteral("archive/automatic")).toBool(), false);
    QCOMPARE(file.value(QStringLiteral("report/organisation")).toString(),
             QStringLiteral("Acme Field Services"));
    QCOMPARE(file.value(QStringLiteral("report/logo")).toString(),
             m_folder.filePath(QStringLiteral("acme.png")));
    ArchiveSettings again;
    QVERIFY(!again.automatic());
    QCOMPARE(again.organisation(), QStringLiteral("Acme Field Services"));
    QCOMPARE(again.logo(), m_folder.filePath(QStringLiteral("acme.png")));
}

void ArchiveSettingsTest::locationThatCannotBeOpenedLeavesTheOneInUse_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("why");

    QFile notAnArchive(m_folder.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notAnArchive.open(QIODevice::WriteOnly));
    notAnArchive.write("site visit notes, not a database\n");
    notAnArchive.close();

    // Port 1 on the loopback: nothing listens there, the connection is refused at once.
    QTest::newRow("unreachable server")
        << QStringLiteral("postgresql://korvane@127.0.0.1:1/archive")
        << QStringLiteral("cannot reach the archive");
    QTest::newRow("password in the address")
        << QStringLiteral("postgresql://korvane:secret@127.0.0.1/archive")
        << QStringLiteral("holds a password");
    QTest::newRow("a folder") << m_folder.path() << QStringLiteral("is a folder");
    QTest::newRow("not an archive")
        << notAnArchive.fileName() << QStringLiteral("is not a Korvane archive");
}

void ArchiveSettingsTest::locationThatCannotBeOpenedLeavesTheOneInUse()
{
    QFETCH(QString, location);
    QFETCH(QString, why);
    ArchiveSettings settings;
    const QString inUse = m_folder.filePath(QStringLiteral("in-use.sqlite"));
    QVERIFY(change(&settings, inUse));
    QCOMPARE(settings.locationKind(), ArchiveSettings::OtherFile);

    QVERIFY(!change(&settings, location));
    QVERIFY2(settings.error().contains(why), qPrintable(settings.error()));
    QVERIFY(!settings.passwordRequested());
    QVERIFY(!settings.isBusy());
    QCOMPARE(settings.filePath(), inUse);
    QCOMPARE(QSettings().value(QStringLiteral("archive/location")).toString(), inUse);
    QVERIFY(!settingsFile().contains("secret"));
    Archive archive;
    QVERIFY2(settings.open(&archive), qPrintable(archive.errorString()));
    QCOMPARE(archive.location().filePath(), inUse);
}

void ArchiveSettingsTest::dialogChoicesAreSavedOnlyWithTheirLocation_data()
{
    QTest::addColumn<int>("kind"); // ArchiveSettings::LocationKind
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("outcome"); // ArchiveSettings::ApplyOutcome, at once
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("why"); // part of the error when not saved

    const QString inUse = m_folder.filePath(QStringLiteral("in-use.sqlite"));
    const QString other = m_folder.filePath(QStringLiteral("apply-other.sqlite"));
    const int file = ArchiveSettings::OtherFile;
    const int server = ArchiveSettings::Server;
    QTest::newRow("the file in use") << file << inUse << QString() << QString() << QString()
                                     << int(ArchiveSettings::Applied) << true << QString();
    QTest::newRow("another file") << file << other << QString() << QString() << QString()
                                  << int(ArchiveSettings::Trying) << true << QString();
    QTest::newRow("the default file")
        << int(ArchiveSettings::DefaultFile) << QString() << QString() << QString() << QString()
        << int(ArchiveSettings::Trying) << true << QString();
    QTest::newRow("no file named")
        << file << QStringLiteral("  ") << QString() << QString() << QString()
        << int(ArchiveSettings::Refused) << false << QStringLiteral("Choose the archive's file.");
    QTest::newRow("a folder") << file << m_folder.path() << QString() << QString() << QString()
                              << int(ArchiveSettings::Trying) << false
                              << QStringLiteral("is a folder");
    QTest::newRow("server without a database")
        << server << QString() << QStringLiteral("127.0.0.1") << QString() << QString()
        << int(ArchiveSettings::Refused) << false << QStringLiteral("incomplete");
    QTest::newRow("server port not a number")
        << server << QString() << QStringLiteral("127.0.0.1") << QStringLiteral("54x")
        << QStringLiteral("archive") << int(ArchiveSettings::Refused) << false
        << QStringLiteral("the port is not a number");
    // Port 1 on the loopback: nothing listens there, the connection is refused at once.
    QTest::newRow("unreachable server")
        << server << QString() << QStringLiteral("127.0.0.1") << QStringLiteral("1")
        << QStringLiteral("archive") << int(ArchiveSettings::Trying) << false
        << QStringLiteral("cannot reach the archive");
}

void ArchiveSettingsTest::dialogChoicesAreSavedOnlyWithTheirLocation()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, database);
    QFETCH(int, outcome);
    QFETCH(bool, saved);
    QFETCH(QString, why);

    QSettings().clear();
    ArchiveSettings settings;
    const QString inUse = m_folder.filePath(QStringLiteral("in-use.sqlite"));
    QVERIFY(change(&settings, inUse));
    settings.setOrganisation(QStringLiteral("Before"));
    const QString logo = m_folder.filePath(QStringLiteral("after.png"));

    QSignalSpy applied(&settings, &ArchiveSettings::applied);
    QSignalSpy failed(&settings, &ArchiveSettings::changeFailed);
    const ArchiveSettings::ApplyOutcome given =
        settings.apply(false, ArchiveSettings::LocationKind(kind), file, host, port, database,
                       QStringLiteral("korvane"), QString(), QStringLiteral("After"), logo);
    QCOMPARE(int(given), outcome);
    if (given == ArchiveSettings::Trying)
        QTRY_VERIFY_WITH_TIMEOUT(applied.count() + failed.count() > 0, 30000);
    QCOMPARE(applied.count(), saved ? 1 : 0);

    QSettings stored;
    if (saved) {
        QVERIFY2(settings.error().isEmpty(), qPrintable(settings.error()));
        QVERIFY(!settings.automatic());
        QCOMPARE(settings.organisation(), QStringLiteral("After"));
        QCOMPARE(stored.value(QStringLiteral("report/logo")).toString(), logo);
        QCOMPARE(settings.locationKind(), ArchiveSettings::LocationKind(kind));
    } else {
        // Nothing is saved: not the location, and not the other choices either.
        QVERIFY2(settings.error().contains(why), qPrintable(settings.error()));
        QVERIFY(settings.automatic());
        QCOMPARE(settings.organisation(), QStringLiteral("Before"));
        QVERIFY(!stored.contains(QStringLiteral("report/logo")));
        QCOMPARE(stored.value(QStringLiteral("archive/location")).toString(), inUse);
        QCOMPARE(settings.filePath(), inUse);
    }
}

void ArchiveSettingsTest::serverPasswordIsKeptInMemoryOnly()
{
    PostgresServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    QString trusted;
    QVERIFY2(server.createDatabase(QStringLiteral("team"), &trusted), qPrintable(server.error()));
    QVERIFY2(server.addPasswordUser(QStringLiteral("surveyor"), Password, QStringLiteral("team")),
             qPrintable(server.error()));
    {
        QMutexLocker locker(&logLock);
        logLines.clear();
    }

    ArchiveSettings settings;
    QVERIFY(change(&settings, QString()));
    const QString location = settings.serverLocation(
        server.socketFolder(), 0, QStringLiteral("team"), QStringLiteral("surveyor"));
    QCOMPARE(location, QStringLiteral("postgresql://surveyor@/team?host=") + server.socketFolder());

    // The server asks for the password; a wrong one is refused. The default file stays in use.
    QVERIFY(!change(&settings, location));
    QVERIFY(settings.passwordRequested());
    QCOMPARE(settings.error(), QStringLiteral("The server asks for a password."));
    QVERIFY(!change(&settings, location, QStringLiteral("Brass-Lantern-0000")));
    QVERIFY(settings.passwordRequested());
    QCOMPARE(settings.error(), QStringLiteral("The server did not accept the password."));
    QCOMPARE(settings.locationKind(), ArchiveSettings::DefaultFile);

    QVERIFY(change(&settings, location, Password));
    QVERIFY(settings.error().isEmpty());
    QCOMPARE(settings.locationKind(), ArchiveSettings::Server);
    QCOMPARE(settings.serverUser(), QStringLiteral("surveyor"));
    QCOMPARE(settings.serverDatabase(), QStringLiteral("team"));
    QTRY_VERIFY(settings.passwordInMemory());
    Archive archive;
    QVERIFY2(settings.open(&archive), qPrintable(archive.errorString()));
    bool listed = false;
    QVERIFY(archive.list(ArchiveFilter(), &listed).isEmpty());
    QVERIFY(listed);
    archive.close();

    // Kept in no file: the next run knows the location but must be given the password again.
    QCOMPARE(QSettings().value(QStringLiteral("archive/location")).toString(), location);
    QVERIFY(settingsFile().contains("surveyor"));
    QVERIFY(!settingsFile().contains(Password.toUtf8()));
    {
        ArchiveSettings nextRun;
        QCOMPARE(nextRun.locationText(), location);
        Archive without;
        QVERIFY(!nextRun.open(&without));
        QVERIFY2(without.errorString().contains(QLatin1String("no password supplied")),
                 qPrintable(without.errorString()));
    }

    // Back to the default file and to the server again: this run still knows its password.
    QVERIFY(change(&settings, QString()));
    QCOMPARE(settings.locationKind(), ArchiveSettings::DefaultFile);
    QVERIFY(!settings.passwordInMemory());
    QCOMPARE(QSettings().value(QStringLiteral("archive/location")).toString(), QString());
    QVERIFY(change(&settings, location));
    QCOMPARE(settings.locationKind(), ArchiveSettings::Server);

    QMutexLocker locker(&logLock);
    QVERIFY(!logLines.isEmpty());
    for (const QString& line : qAsConst(logLines))
        QVERIFY2(!line.contains(Password), qPrintable(line));
}

QTEST_GUILESS_MAIN(ArchiveSettingsTest)
#include "tst_archivesettings.moc"
