// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Turns the text a user gives for an archive into a checked location, either a SQLite file or a
// PostgreSQL server, and turns a location back into text or driver options. resolve() chooses
// between the given text and the environment and hands it to parse(); server() builds a location
// from separate parts instead. Both write to out only on success and explain a refusal in error
// without repeating values that may hold a password. connectOptions(), checkSocketFolder() and
// toString() then work from the stored members alone.
const QStringList& sslModes()
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

// The two slashes are part of the test: postgresql:db is not taken as a server address, and
// parse() then refuses it by its scheme instead of opening a file of that name.
bool isServerAddress(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The text is built once and lives until the program ends, so returning a reference to it is
// sound.
const QString& acceptedForms()
{
    static const QString forms =
        QStringLiteral("give a file path (/path/to/archive.sqlite) or a server address "
                       "(postgresql://[user@]host[:port]/dbname)");
    return forms;
}

// "file:", "postgresql:" without its "//": a scheme of at least two letters (one letter is a
// Windows drive).
QString schemeOf(const QString& text)
{
    // The class after the first letter needs at least one more character: file:/x gives "file",
    // while C:/x gives nothing. A text that starts with "./" or "/" cannot match, which is why a
    // file name with a colon can be given as ./name:rest.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch match = scheme.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A service name as a service file names it: nothing else can ride along with it.
bool isPlainName(const QString& text)
{
    // The + also refuses an empty name, so "service=" with nothing after it is an error.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plain.match(text).hasMatch();
}

// A part of the address that reads as a connection setting ("team;password=x", "a sslmode=b")
// was never meant as a name: it is refused rather than passed on.
bool looksLikeSettings(const QString& text)
{
    return text.contains(QLatin1Char('=')) || text.contains(QLatin1Char(';'));
}

// Shared by both refusals in parse(): a password in the user part of the address, and a setting
// after "?" whose name contains "password".
const QString& passwordAdvice()
{
    static const QString advice =
        QStringLiteral("the server address holds a password; give it in ~/.pgpass, a service "
                       "file or PGPASSWORD instead");
    return advice;
}

} // namespace

ArchiveLocation ArchiveLocation::defaultLocation()
{
    // Not AppDataLocation: that folder is named after each program, and the desktop program and
    // korvane-cli keep one archive.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // On Linux, with XDG_DATA_HOME unset, this is ~/.local/share/Korvane/archive.sqlite. Only the
    // path is composed here; no folder or file is created.
    ArchiveLocation location;
    location.m_kind = Kind::SQLite;
    location.m_path = QDir::cleanPath(folder + QStringLiteral("/Korvane/archive.sqlite"));
    return location;
}

// The order of the checks matters: empty text means the default location, then a scheme that is
// not a server's is refused, and what remains is a file path. A server address is checked part by
// part, and out is assigned at the very end, so a refused address leaves it as it was.
bool ArchiveLocation::parse(const QString& text, ArchiveLocation* out, QString* error)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        *out = defaultLocation();
        return true;
    }
    if (!isServerAddress(trimmed)) {
        const QString scheme = schemeOf(trimmed);
        if (!scheme.isEmpty()) {
            // Only the scheme is repeated: what follows it may hold anything, a password too.
            *error = QStringLiteral("\"%1:\" is not an archive location: %2 (a file whose "
                                    "name has a colon: ./%1:...)")
                         .arg(scheme, acceptedForms());
            return false;
        }
        ArchiveLocation location;
        location.m_kind = Kind::SQLite;
        // A relative path is fixed against the working directory of this moment, so a later change
        // of directory does not move the archive. The file need not exist.
        location.m_path = QFileInfo(trimmed).absoluteFilePath();
        *out = location;
        return true;
    }

    // Strict mode reports malformed text as invalid, where the tolerant mode of QUrl would try to
    // repair it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("the server address is malformed (postgresql://[user@]host[:port]/"
                                "dbname[?sslmode=...])");
        return false;
    }
    if (!url.password().isEmpty()) {
        // The location is shown in messages and kept in settings: a password there would leak.
        *error = passwordAdvice();
        return false;
    }
    ArchiveLocation location;
    location.m_kind = Kind::PostgreSQL;
    location.m_user = url.userName();
    location.m_host = url.host();
    // 0 stands for "no port given"; toString() leaves it out again.
    location.m_port = url.port(0);
    // The path begins with a slash, which is dropped: /archive becomes archive. A second slash, as
    // in /a/b, is refused below.
    location.m_database = url.path().mid(1);
    if (location.m_database.isEmpty() || location.m_database.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("the server address names no database (postgresql://host/dbname)");
        return false;
    }
    // QUrl returns these parts decoded, so a semicolon written as %3B is found here too.
    if (looksLikeSettings(location.m_user) || looksLikeSettings(location.m_host) ||
        looksLikeSettings(location.m_database)) {
        *error = QStringLiteral("the user, host or database of the server address holds \"=\" "
                                "or \";\"; settings go after \"?\" (sslmode, host, service)");
        return false;
    }
    const QUrlQuery query(url);
    // Each setting is checked by its own rule and any other name is refused. If sslmode or service
    // is given twice the last one counts, while a second host is an error.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        const QString& name = item.first;
        const QString& value = item.second;
        // Values are not repeated in messages: a refused one may carry a password.
        if (name == QLatin1String("sslmode")) {
            if (!sslModes().contains(value)) {
                *error = QStringLiteral("unknown sslmode in the server address (one of %1)")
                             .arg(sslModes().join(QStringLiteral(", ")));
                return false;
            }
            location.m_sslMode = value;
        } else if (name == QLatin1String("host")) {
            if (!location.m_host.isEmpty() || value.isEmpty()) {
                *error = QStringLiteral("give the host once: in the address or as host=");
                return false;
            }
            if (looksLikeSettings(value)) {
                *error = QStringLiteral("the host of the server address holds \"=\" or \";\"");
                return false;
            }
            location.m_host = value;
        } else if (name == QLatin1String("service")) {
            if (!isPlainName(value)) {
                *error = QStringLiteral("the service of the server address is not a plain name "
                                        "(letters, digits, \"_\", \".\" and \"-\")");
                return false;
            }
            location.m_service = value;
        } else if (name.contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            *error = passwordAdvice();
            return false;
        } else {
            *error = QStringLiteral("unknown setting %1 in the server address (sslmode, host and "
                                    "service are known)")
                         .arg(isPlainName(name) ? QStringLiteral("\"%1\"").arg(name)
                                                : QStringLiteral("name"));
            // The name of an unknown setting is quoted in the message only when it is a plain
            // name; otherwise the message says just "name", since an odd one may hold anything.
            return false;
        }
    }
    *out = location;
    return true;
}

// Applies the rules of parse() for user, host and database to parts that arrive separately, for
// which no address has to be written and decoded. The SSL mode and the service stay unset.
bool ArchiveLocation::server(const QString& host, int port, const QString& database,
                             const QString& user, ArchiveLocation* out, QString* error)
{
    // The name is trimmed for this test, so one made of blanks counts as missing.
    if (database.trimmed().isEmpty() || database.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("the server address names no database");
        return false;
    }
    // 0 passes and means that no port was chosen, as in parse().
    if (port < 0 || port > 65535) {
        *error = QStringLiteral("the port %1 is not between 1 and 65535").arg(port);
        return false;
    }
    if (looksLikeSettings(host) || looksLikeSettings(database) || looksLikeSettings(user)) {
        *error = QStringLiteral("the host, database or user holds \"=\" or \";\"");
        return false;
    }
    ArchiveLocation location;
    location.m_kind = Kind::PostgreSQL;
    location.m_host = host.trimmed();
    location.m_port = port;
    location.m_database = database.trimmed();
    location.m_user = user.trimmed();
    *out = location;
    return true;
}

// Text given by the caller wins over KORVANE_ARCHIVE. If the variable is unset or blank too,
// parse() receives empty text and returns the default location, so that case is not an error.
bool ArchiveLocation::resolve(const QString& given, ArchiveLocation* out, QString* error)
{
    if (!given.trimmed().isEmpty())
        return parse(given, out, error);
    const QString environment = qEnvironmentVariable("KORVANE_ARCHIVE");
    // parse() has already filled error when it fails; the prefix below tells the user that the
    // fault lies in the variable and not in something they typed.
    if (parse(environment, out, error))
        return true;
    *error = QStringLiteral("KORVANE_ARCHIVE: ") + *error;
    return false;
}

QString ArchiveLocation::quoted(const QString& value)
{
    QString text = value;
    // Backslashes must be doubled before the quotes are escaped. For o'k the result is 'o\'k'; in
    // the other order the backslash just added would be doubled and the quote would end the value
    // early.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// With the SSL mode set to require and no service the result is
// connect_timeout='10';sslmode='require'. Unset members are left out, so that libpq's own defaults
// apply.
QString ArchiveLocation::connectOptions() const
{
    // Qt's driver quotes host, port, database, user and password itself and joins these with
    // blanks in place of the semicolons; parse() lets no semicolon into a value.
    QStringList options{QStringLiteral("connect_timeout=") + quoted(QStringLiteral("10"))};
    if (!m_sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + quoted(m_sslMode);
    if (!m_service.isEmpty())
        options << QStringLiteral("service=") + quoted(m_service);
    return options.join(QLatin1Char(';'));
}

bool ArchiveLocation::checkSocketFolder(QString* error) const
{
#if defined(Q_OS_UNIX)
    // Only a host that begins with a slash is a socket folder. A host name, or no host, passes
    // without a check.
    if (!m_host.startsWith(QLatin1Char('/')))
        return true;
    // Links are resolved first, so the owner looked at below is that of the real folder and not of
    // a link to it. The result is empty when the path does not exist.
    const QString real = QFileInfo(m_host).canonicalFilePath();
    struct stat info;
    if (real.isEmpty() || ::stat(QFile::encodeName(real).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("the socket folder %1 does not exist").arg(m_host);
        return false;
    }
    // The system's own folder is the one libpq takes when no host is given.
    static const QStringList systemFolders{QStringLiteral("/run/postgresql"),
                                           QStringLiteral("/var/run/postgresql")};
    for (const QString& folder : systemFolders) {
        // Both sides are compared with links resolved, so either spelling of the system folder
        // matches. A system folder that is absent gives an empty path, which cannot equal real
        // here.
        if (QFileInfo(folder).canonicalFilePath() == real)
            return true;
    }
    // The effective user counts, which is the one the process acts as.
    if (info.st_uid == 0 || info.st_uid == ::geteuid())
        return true;
    // A user id without an entry in the user database gives null; the message then shows the
    // number. The name is copied at once because getpwuid() may reuse its storage.
    const passwd* owner = ::getpwuid(info.st_uid);
    const QString name = owner ? QString::fromLocal8Bit(owner->pw_name)
                               : QStringLiteral("number %1").arg(info.st_uid);
    *error = QStringLiteral("the socket folder %1 belongs to the user %2, neither root nor you: "
                            "whoever owns it can serve a server of their own there and be given "
                            "the password")
                 .arg(m_host, name);
    return false;
#else
    // Elsewhere there is no ownership check, and a folder given as host is accepted as it is.
    Q_UNUSED(error)
    return true;
#endif
}

QString ArchiveLocation::toString() const
{
    switch (m_kind) {
    case Kind::None:
        return QString();
    case Kind::SQLite:
        return QDir::toNativeSeparators(m_path);
    case Kind::PostgreSQL:
        break;
    }
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(m_user);
    // A folder path holds slashes and cannot stand where the host goes in an address, so it is
    // written as the host= setting that parse() reads back.
    const bool socketFolder = m_host.startsWith(QLatin1Char('/'));
    if (!socketFolder)
        url.setHost(m_host);
    if (m_port > 0)
        url.setPort(m_port);
    url.setPath(QLatin1Char('/') + m_database);
    QUrlQuery query;
    if (socketFolder)
        query.addQueryItem(QStringLiteral("host"), m_host);
    if (!m_sslMode.isEmpty())
        query.addQueryItem(QStringLiteral("sslmode"), m_sslMode);
    if (!m_service.isEmpty())
        query.addQueryItem(QStringLiteral("service"), m_service);
    url.setQuery(query);
    // Full encoding keeps blanks and other special characters from breaking the address: a
    // database called my db is written as my%20db.
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl writes "postgresql:/db" without an authority; libpq and people read "postgresql:///db".
    if (url.host().isEmpty() && !text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}
