// SPDX-License-Identifier: GPL-3.0-or-later
// Where an archive lives, and the SQLite files that are not archives: locations as users write
// them (and the password that must not be in one, or any setting smuggled into one), socket
// folders, network file systems, and files that are damaged or belong to another program.

#include "Archive.h"
#include "ArchiveLocation.h"
#include "NetworkFileSystem.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

class TestArchiveLocation : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void connectionSettingsAreQuoted();
    void socketFolderOfAnotherUser();
    void defaultIsPerUser();
    void networkFileSystems_data();
    void networkFileSystems();
    void networkCheckFollowsLinks();
    void refusesFiles_data();
    void refusesFiles();
};

void TestArchiveLocation::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown"); // toString(), or a part of the error
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");

    QTest::newRow("server") << "postgresql://ana@db.example:5433/team?sslmode=require" << true
                            << "postgresql://ana@db.example:5433/team?sslmode=require"
                            << "db.example" << 5433 << "team"
                            << "ana";
    QTest::newRow("short scheme") << "postgres://db.example/team" << true
                                  << "postgresql://db.example/team"
                                  << "db.example" << 0 << "team"
                                  << "";
    QTest::newRow("socket folder") << "postgresql:///team?host=/run/postgresql" << true
                                   << "postgresql:///team?host=/run/postgresql"
                                   << "/run/postgresql" << 0 << "team"
                                   << "";
    QTest::newRow("password") << "postgresql://ana:secret@db.example/team" << false << "~/.pgpass"
                              << "" << 0 << ""
                              << "";
    QTest::newRow("password setting")
        << "postgresql://db.example/team?password=secret" << false << "~/.pgpass"
        << "" << 0 << ""
        << "";
    QTest::newRow("no database") << "postgresql://db.example/" << false << "names no database"
                                 << "" << 0 << ""
                                 << "";
    QTest::newRow("bad sslmode") << "postgresql://db.example/team?sslmode=sometimes" << false
                                 << "unknown sslmode"
                                 << "" << 0 << ""
                                 << "";
    QTest::newRow("unknown setting")
        << "postgresql://db.example/team?options=-c%20x" << false << "unknown setting \"options\""
        << "" << 0 << ""
        << "";
    QTest::newRow("host twice") << "postgresql://db.example/team?host=/tmp" << false
                                << "give the host once"
                                << "" << 0 << ""
                                << "";
    QTest::newRow("service") << "postgresql:///team?service=korv.team-1_a" << true
                             << "postgresql:///team?service=korv.team-1_a"
                             << "" << 0 << "team"
                             << "";

    // Settings smuggled in behind a value the client would otherwise take as its own.
    const auto smuggled = [](const char* name, const char* text, const char* message) {
        QTest::newRow(name) << text << false << message << "" << 0 << ""
                            << "";
    };
    smuggled("service and password", "postgresql:///team?service=korv;password=secret",
             "not a plain name");
    smuggled("service and sslmode", "postgresql://db.example/team?service=korv;sslmode=disable",
             "not a plain name");
    smuggled("service with a blank", "postgresql:///team?service=korv%20password=secret",
             "not a plain name");
    smuggled("service with a quote", "postgresql:///team?service=korv'%20password='secret",
             "not a plain name");
    smuggled("sslmode overridden",
             "postgresql://db.example/team?sslmode=verify-full;sslmode=disable", "unknown sslmode");
    smuggled("sslmode with a password",
             "postgresql://db.example/team?sslmode=require%20password=secret", "unknown sslmode");
    smuggled("host redirected", "postgresql:///team?host=/run/postgresql;host=evil.example",
             "holds \"=\" or \";\"");
    smuggled("database redirected", "postgresql://db.example/team;host=evil.example",
             "holds \"=\" or \";\"");
    smuggled("database with a password", "postgresql://db.example/team%20password=secret",
             "holds \"=\" or \";\"");
    smuggled("user with a password", "postgresql://ana%20password=secret@db.example/team",
             "holds \"=\" or \";\"");
    smuggled("password file", "postgresql://db.example/team?passfile=/x/secret",
             "unknown setting \"passfile\"");
    smuggled("setting name that is not a word", "postgresql://db.example/team?x%20secret=1",
             "unknown setting name");

    // Forms that look like a location but are none: refused with the forms that are.
    smuggled("file url", "file:///home/ana/secret.sqlite", "\"file:\" is not an archive location");
    smuggled("server without slashes", "postgresql:/team", "postgresql://[user@]host");
    smuggled("short scheme without slashes", "postgres:team", "give a file path");
}

void TestArchiveLocation::parses()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    ArchiveLocation location;
    QString error;
    QCOMPARE(ArchiveLocation::parse(text, &location, &error), ok);
    if (!ok) {
        QVERIFY2(error.contains(shown), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        return;
    }
    QVERIFY(location.isPostgreSQL());
    QCOMPARE(location.toString(), shown);
    QTEST(location.host(), "host");
    QTEST(location.port(), "port");
    QTEST(location.database(), "database");
    QTEST(location.user(), "user");
}

void TestArchiveLocation::connectionSettingsAreQuoted()
{
    // libpq's quoting: whatever a value holds stays that one value.
    QCOMPARE(ArchiveLocation::quoted(QStringLiteral("it's a \\ and ' x=1")),
             QStringLiteral("'it\\'s a \\\\ and \\' x=1'"));
    ArchiveLocation location;
    QString error;
    QVERIFY(ArchiveLocation::parse(
        QStringLiteral("postgresql://db.example/team?sslmode=verify-full&service=korv"), &location,
        &error));
    QCOMPARE(location.connectOptions(),
             QStringLiteral("connect_timeout='10';sslmode='verify-full';service='korv'"));
    // What a form gives is held to the same rule.
    QVERIFY(!ArchiveLocation::server(QStringLiteral("db.example"), 0,
                                     QStringLiteral("team sslmode=disable"), QString(), &location,
                                     &error));
    QVERIFY(ArchiveLocation::server(QStringLiteral("db.example"), 5433,
                                    QStringLiteral("o'brien team"), QStringLiteral("ana"),
                                    &location, &error));
}

void TestArchiveLocation::socketFolderOfAnotherUser()
{
    QTemporaryDir folder;
    const auto check = [](const QString& path, QString* error) {
        ArchiveLocation location;
        QString parsed;
        if (!ArchiveLocation::parse(QStringLiteral("postgresql:///team?host=") + path, &location,
                                    &parsed))
            qFatal("%s", qPrintable(parsed));
        return location.checkSocketFolder(error);
    };
    QString error;
    QVERIFY2(check(folder.path(), &error), qPrintable(error)); // the user's own
    QVERIFY(check(QStringLiteral("/"), &error));               // root's
    QVERIFY(!check(folder.filePath(QStringLiteral("missing")), &error));
    QVERIFY2(error.contains(QLatin1String("does not exist")), qPrintable(error));
    // A host name is no folder: nothing to check.
    ArchiveLocation named;
    QVERIFY(ArchiveLocation::parse(QStringLiteral("postgresql://db.example/team"), &named, &error));
    QVERIFY(named.checkSocketFolder(&error));

    if (geteuid() != 0)
        QSKIP("only root can hand a folder to another user");
    const passwd* nobody = getpwnam("nobody");
    QVERIFY(nobody);
    const QString theirs = folder.filePath(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(theirs));
    QCOMPARE(chown(QFile::encodeName(theirs).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    QVERIFY(!check(theirs, &error));
    QVERIFY2(error.contains(QLatin1String("belongs to the user nobody")), qPrintable(error));
    // Reached through a link, it is still theirs.
    const QString link = folder.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(theirs, link));
    QVERIFY(!check(link, &error));
}

void TestArchiveLocation::defaultIsPerUser()
{
    QStandardPaths::setTestModeEnabled(true);
    ArchiveLocation location;
    QString error;
    QVERIFY(ArchiveLocation::parse(QString(), &location, &error));
    QVERIFY(location.isSQLite());
    QCOMPARE(location.filePath(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Korvane/archive.sqlite"));
    // The environment names another, a location given names yet another.
    qputenv("KORVANE_ARCHIVE", "/srv/team.sqlite");
    QVERIFY(ArchiveLocation::resolve(QString(), &location, &error));
    QCOMPARE(location.filePath(), QStringLiteral("/srv/team.sqlite"));
    QVERIFY(ArchiveLocation::resolve(QStringLiteral("/tmp/mine.sqlite"), &location, &error));
    QCOMPARE(location.filePath(), QStringLiteral("/tmp/mine.sqlite"));
    qputenv("KORVANE_ARCHIVE", "postgresql://ana:secret@db/team");
    QVERIFY(!ArchiveLocation::resolve(QString(), &location, &error));
    QVERIFY2(error.startsWith(QLatin1String("KORVANE_ARCHIVE: ")) && !error.contains("secret"),
             qPrintable(error));
    qunsetenv("KORVANE_ARCHIVE");
    QVERIFY(ArchiveLocation::parse(QStringLiteral("relative.sqlite"), &location, &error));
    QCOMPARE(location.filePath(),
             QDir::current().absoluteFilePath(QStringLiteral("relative.sqlite")));
}

void TestArchiveLocation::networkFileSystems_data()
{
    QTest::addColumn<qulonglong>("type");
    QTest::addColumn<QString>("mount"); // the type /proc/self/mountinfo gives
    QTest::addColumn<QString>("kind");
    QTest::newRow("nfs") << qulonglong(0x6969) << "nfs4"
                         << "NFS";
    QTest::newRow("smb") << qulonglong(0x517B) << "smbfs"
                         << "SMB/CIFS";
    QTest::newRow("cifs") << qulonglong(0xFF534D42) << "cifs"
                          << "SMB/CIFS";
    QTest::newRow("smb2") << qulonglong(0xFE534D42) << "smb3"
                          << "SMB/CIFS";
    QTest::newRow("sshfs") << qulonglong(0x65735546) << "fuse.sshfs"
                           << "FUSE (sshfs)";
    QTest::newRow("gvfs") << qulonglong(0x65735546) << "fuse.gvfsd-fuse"
                          << "FUSE (gvfsd-fuse)";
    QTest::newRow("fuse unknown") << qulonglong(0x65735546) << ""
                                  << "FUSE";
    QTest::newRow("ntfs-3g on a local disk") << qulonglong(0x65735546) << "fuseblk"
                                             << "";
    QTest::newRow("ext4") << qulonglong(0xEF53) << "ext4"
                          << "";
    QTest::newRow("tmpfs") << qulonglong(0x01021994) << "tmpfs"
                           << "";
}

void TestArchiveLocation::networkFileSystems()
{
    QFETCH(qulonglong, type);
    QFETCH(QString, mount);
    QTEST(NetworkFileSystem::kindOfLinuxMount(ulong(type), mount), "kind");
    // The folder of this test is on a local disk, and a file that does not exist yet counts by
    // its nearest folder.
    QTemporaryDir folder;
    QCOMPARE(NetworkFileSystem::kindOf(folder.filePath(QStringLiteral("new/deeper/a.sqlite"))),
             QString());
}

void TestArchiveLocation::networkCheckFollowsLinks()
{
    // A file reached through a link is written where the link points, and so is one that does
    // not exist yet behind a dangling link: that folder's file system counts.
    QTemporaryDir here;
    QTemporaryDir there;
    const QString target = there.filePath(QStringLiteral("deeper"));
    QVERIFY(QDir().mkpath(target));
    const QString real = QFileInfo(target).canonicalFilePath();
    QVERIFY(QFile::link(target + QStringLiteral("/archive.sqlite"),
                        here.filePath(QStringLiteral("dangling.sqlite"))));
    QCOMPARE(NetworkFileSystem::realFolder(here.filePath(QStringLiteral("dangling.sqlite"))), real);
    QFile file(target + QStringLiteral("/archive.sqlite"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(here.filePath(QStringLiteral("dangling.sqlite")),
                        here.filePath(QStringLiteral("chain.sqlite"))));
    QCOMPARE(NetworkFileSystem::realFolder(here.filePath(QStringLiteral("chain.sqlite"))), real);
    QVERIFY(QFile::link(target, here.filePath(QStringLiteral("folder"))));
    QCOMPARE(NetworkFileSystem::realFolder(here.filePath(QStringLiteral("folder/new.sqlite"))),
             real);
}

void TestArchiveLocation::refusesFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // "foreign": a SQLite file of another program
    QTest::addColumn<QString>("message");
    QTest::newRow("text") << QByteArray("name,value\nx,1\n") << "not a SQLite database";
    QTest::newRow("damaged") << QByteArray("SQLite format 3\0", 16) + QByteArray(5000, '\x5a')
                             << "is not a usable Korvane archive";
    QTest::newRow("foreign") << QByteArray("foreign")
                             << "not a Korvane archive (it holds other tables)";
    QTest::newRow("folder") << QByteArray("folder") << "is a folder";
}

void TestArchiveLocation::refusesFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive.sqlite"));
    if (content == "foreign") {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE songs (title TEXT)")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    } else if (content == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QByteArray before = QFileInfo(path).isFile() ? [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }() : QByteArray();

    ArchiveLocation location;
    QString error;
    QVERIFY(ArchiveLocation::parse(path, &location, &error));
    Archive archive;
    QVERIFY(!archive.open(location));
    QVERIFY2(archive.errorString().contains(message), qPrintable(archive.errorString()));
    QVERIFY(archive.errorString().contains(QDir::toNativeSeparators(path)));
    QVERIFY(!archive.isOpen());
    // Refused means untouched.
    if (QFileInfo(path).isFile()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
}

QTEST_GUILESS_MAIN(TestArchiveLocation)
#include "tst_archivelocation.moc"
