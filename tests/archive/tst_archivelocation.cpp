// SPDX-License-Identifier: GPL-3.0-or-later
// Where an archive lives, and the SQLite files that are not archives: locations as users write
// them (and the password that must not be in one), network file systems, and files that are
// damaged or belong to another program.

#include "Archive.h"
#include "ArchiveLocation.h"
#include "NetworkFileSystem.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestArchiveLocation : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void defaultIsPerUser();
    void networkFileSystems_data();
    void networkFileSystems();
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
        QVERIFY(!error.contains(QLatin1String("secret")));
        return;
    }
    QVERIFY(location.isPostgreSQL());
    QCOMPARE(location.toString(), shown);
    QTEST(location.host(), "host");
    QTEST(location.port(), "port");
    QTEST(location.database(), "database");
    QTEST(location.user(), "user");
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
    QTest::addColumn<QString>("kind");
    QTest::newRow("nfs") << qulonglong(0x6969) << "NFS";
    QTest::newRow("smb") << qulonglong(0x517B) << "SMB/CIFS";
    QTest::newRow("cifs") << qulonglong(0xFF534D42) << "SMB/CIFS";
    QTest::newRow("smb2") << qulonglong(0xFE534D42) << "SMB/CIFS";
    QTest::newRow("ext4") << qulonglong(0xEF53) << "";
    QTest::newRow("tmpfs") << qulonglong(0x01021994) << "";
}

void TestArchiveLocation::networkFileSystems()
{
    QFETCH(qulonglong, type);
    QTEST(NetworkFileSystem::kindOfLinuxType(ulong(type)), "kind");
    // The folder of this test is on a local disk, and a file that does not exist yet counts by
    // its nearest folder.
    QTemporaryDir folder;
    QCOMPARE(NetworkFileSystem::kindOf(folder.filePath(QStringLiteral("new/deeper/a.sqlite"))),
             QString());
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
