// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanearchive_global.h"

#include <QString>

// Where an archive lives: a SQLite file, or a database on a PostgreSQL server.
//
//   /path/to/file.sqlite                                   a SQLite file (created on first use)
//   postgresql://[user@]host[:port]/dbname[?sslmode=MODE]  a PostgreSQL database; "postgres://"
//                                                          too; host may be left empty and given
//                                                          as ?host=/socket/folder; ?service=NAME
//                                                          names a libpq service
//
// Any other form with a scheme ("file:///x", "postgresql:/x") is refused rather than taken for
// an odd file name. A location says exactly where the program connects: each part reaches the
// client as one quoted value, a service is a plain name, and a part that reads as settings
// ("team;host=elsewhere") is refused, so that nothing can ride along with it.
//
// A location never holds a password: libpq finds it itself (PGPASSWORD, ~/.pgpass, a service
// file), and a location with one is refused, so that no message or log line can show it.
class KORVANEARCHIVE_EXPORT ArchiveLocation
{
public:
    enum class Kind
    {
        None,
        SQLite,
        PostgreSQL,
    };

    // The default archive: archive.sqlite in the per-user data folder of Korvane
    // (~/.local/share/Korvane on Linux), the same for every program of Korvane.
    static ArchiveLocation defaultLocation();
    // Reads a location as a user gives it (--archive, KORVANE_ARCHIVE). Empty text is the
    // default. On a malformed one returns false with a one-line reason in error.
    static bool parse(const QString& text, ArchiveLocation* out, QString* error);

    // A database on a PostgreSQL server, from its parts as a form gives them: host a name, an
    // address or a socket folder (empty: libpq's default), port 0 the default. False with a
    // one-line reason in error where the database is missing.
    static bool server(const QString& host, int port, const QString& database, const QString& user,
                       ArchiveLocation* out, QString* error);

    // The location a program uses: the one given (--archive), else KORVANE_ARCHIVE, else the
    // default.
    static bool resolve(const QString& given, ArchiveLocation* out, QString* error);

    Kind kind() const { return m_kind; }
    bool isSQLite() const { return m_kind == Kind::SQLite; }
    bool isPostgreSQL() const { return m_kind == Kind::PostgreSQL; }
    // SQLite: the absolute file path.
    QString filePath() const { return m_path; }
    // PostgreSQL: the parts of the address; host may be a socket folder, port 0 the default.
    QString user() const { return m_user; }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString database() const { return m_database; }
    QString sslMode() const { return m_sslMode; }
    QString service() const { return m_service; }

    // The settings beyond host, port, database and user, as Qt's PostgreSQL driver takes them
    // (setConnectOptions()): each value quoted.
    QString connectOptions() const;
    // libpq's quoting of one value in a connection string: in single quotes, a backslash in
    // front of each quote and each backslash.
    static QString quoted(const QString& value);
    // A socket folder (a host that is a path) must belong to root or to the user running the
    // program, or be the system's own: whoever owns the folder decides which server answers
    // there, and would be given the password. False with the reason in error otherwise.
    bool checkSocketFolder(QString* error) const;

    // The location as a user reads it, in messages and output (never with a password: there is
    // none). A file path in the platform's own form.
    QString toString() const;

private:
    Kind m_kind = Kind::None;
    QString m_path;
    QString m_user;
    QString m_host;
    int m_port = 0;
    QString m_database;
    QString m_sslMode;
    QString m_service;
};
