// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A PostgreSQL server of the test's own, started from Debian's binaries in a temporary folder and
// stopped (with the folder removed) when the object goes. It listens only on a socket in its
// folder, so that it meets no other server and no port can be taken. The server refuses to run
// as root, which CI is: then initdb and the server run as the unprivileged user nobody, writing
// into the folder through its group (the folder stays root's: a client trusts no socket folder
// of another user). Clients connect as the superuser "korvane" (trusted on the socket); a user
// of addPasswordUser() must give its password, every other user is trusted too.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class PostgresServer
{
public:
    static constexpr const char* User = "korvane";

    PostgresServer() : m_folder(QDir::tempPath() + QStringLiteral("/korvane-pg-XXXXXX")) {}
    ~PostgresServer() { stop(); }

    static QString binaries() { return QStringLiteral("/usr/lib/postgresql/15/bin"); }

    // Runs initdb and starts the server; false with a reason in error().
    bool start()
    {
        if (!m_folder.isValid())
            return failed(QStringLiteral("no temporary folder"));
        if (!QFile::exists(binaries() + QStringLiteral("/postgres")))
            return failed(QStringLiteral("PostgreSQL 15 is not installed (Debian: postgresql)"));
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            const QByteArray folder = QFile::encodeName(m_folder.path());
            if (!nobody || chown(folder.constData(), 0, nobody->pw_gid) != 0 ||
                chmod(folder.constData(), 0770) != 0)
                return failed(QStringLiteral("cannot hand the folder to the user nobody"));
        }
        QProcess initdb;
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        start(&initdb, QStringLiteral("initdb"),
              {QStringLiteral("-D"), dataFolder(), QStringLiteral("-U"), QLatin1String(User),
               QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
               QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
        if (!initdb.waitForFinished(120000) || initdb.exitCode() != 0)
            return failed(QStringLiteral("initdb failed: ") +
                          QString::fromLocal8Bit(initdb.readAll()));
        return restart();
    }

    // Starts the server again on what it held, after stop().
    bool restart()
    {
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        start(&m_server, QStringLiteral("postgres"),
              {QStringLiteral("-D"), dataFolder(), QStringLiteral("-k"), m_folder.path(),
               QStringLiteral("-c"), QStringLiteral("listen_addresses="), QStringLiteral("-c"),
               QStringLiteral("fsync=off"), QStringLiteral("-c"),
               QStringLiteral("max_connections=50")});
        // The server says when it takes connections; what it printed before is kept for errors.
        QByteArray log;
        while (!log.contains("ready to accept connections")) {
            if (!m_server.waitForReadyRead(60000))
                return failed(QStringLiteral("the server did not start: ") +
                              QString::fromLocal8Bit(log + m_server.readAll()));
            log += m_server.readAll();
        }
        return true;
    }

    // A fresh database; its location for the archive.
    bool createDatabase(const QString& name, QString* location)
    {
        QProcess createdb;
        createdb.setProcessChannelMode(QProcess::MergedChannels);
        createdb.start(binaries() + QStringLiteral("/createdb"),
                       {QStringLiteral("-h"), m_folder.path(), QStringLiteral("-U"),
                        QLatin1String(User), name});
        if (!createdb.waitForFinished(60000) || createdb.exitCode() != 0)
            return failed(QStringLiteral("createdb failed: ") +
                          QString::fromLocal8Bit(createdb.readAll()));
        *location = QStringLiteral("postgresql://%1@/%2?host=%3")
                        .arg(QLatin1String(User), name, m_folder.path());
        return true;
    }

    // A login user that owns the database and must give its password (SCRAM): the server asks
    // for it on the socket, where every other user is trusted.
    bool addPasswordUser(const QString& user, const QString& password, const QString& database)
    {
        // The names and password are the test's own plain words: no quoting is needed.
        if (!sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(user, password)) ||
            !sql(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(database, user)))
            return false;
        QFile rules(dataFolder() + QStringLiteral("/pg_hba.conf"));
        if (!rules.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read pg_hba.conf"));
        const QByteArray before = rules.readAll();
        rules.close();
        // The first matching line counts: the user's goes in front of the trusted socket.
        if (!rules.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            rules.write("local all " + user.toUtf8() + " scram-sha-256\n" + before) < 0)
            return failed(QStringLiteral("cannot write pg_hba.conf"));
        rules.close();
        if (!sql(QStringLiteral("SELECT pg_reload_conf()")))
            return false;
        // The server reloads its rules a moment later: until then the user is still trusted.
        for (int tries = 0; tries < 100; ++tries) {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::MergedChannels);
            probe.start(binaries() + QStringLiteral("/psql"),
                        {QStringLiteral("-w"), QStringLiteral("-h"), m_folder.path(),
                         QStringLiteral("-U"), user, QStringLiteral("-d"), database,
                         QStringLiteral("-c"), QStringLiteral("SELECT 1")});
            if (!probe.waitForFinished(30000))
                return failed(QStringLiteral("psql did not end"));
            if (probe.exitCode() != 0)
                return true;
            QThread::msleep(50);
        }
        return failed(QStringLiteral("the server does not ask %1 for a password").arg(user));
    }

    QString socketFolder() const { return m_folder.path(); }
    QString error() const { return m_error; }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // SIGINT is the server's fast shutdown: clients are disconnected, nothing is kept.
        ::kill(pid_t(m_server.processId()), SIGINT);
        if (!m_server.waitForFinished(60000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }

    // Runs one statement as the superuser, in database.
    bool sql(const QString& statement, const QString& database = QStringLiteral("postgres"))
    {
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(binaries() + QStringLiteral("/psql"),
                   {QStringLiteral("-w"), QStringLiteral("-h"), m_folder.path(),
                    QStringLiteral("-U"), QLatin1String(User), QStringLiteral("-d"), database,
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                    statement});
        if (!psql.waitForFinished(60000) || psql.exitCode() != 0)
            return failed(QStringLiteral("psql failed: ") + QString::fromLocal8Bit(psql.readAll()));
        return true;
    }

private:
    QString dataFolder() const { return m_folder.path() + QStringLiteral("/data"); }

    // Through setpriv: as nobody when root, and in any case with a signal when this test process
    // dies (a crash, a kill at its time-out), so that no server outlives its test.
    void start(QProcess* process, const QString& program, const QStringList& arguments)
    {
        QStringList prefix{QStringLiteral("--pdeathsig"), QStringLiteral("INT")};
        if (geteuid() == 0)
            prefix << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
                   << QStringLiteral("--clear-groups");
        prefix << QStringLiteral("--") << binaries() + QLatin1Char('/') + program;
        process->start(QStringLiteral("setpriv"), prefix + arguments);
    }

    bool failed(const QString& why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_folder;
    QProcess m_server;
    QString m_error;
};
