// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Turns user text, form fields or the environment into an archive location, and a location back
// into text. resolve() chooses the source and hands it to parse(), which sorts it into default,
// file path or server address; server() builds a location from separate parts without going
// through a URL. Those that can fail fill a local object and assign it to out only on success, so
// after false out keeps its former value and error holds the reason.
const QStringList& sslModes()
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

bool isServerAddress(const QString& text)
{
    // These two prefixes alone decide: parse() takes any other text that is not blank as a file
    // path.
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

} // namespace

ArchiveLocation ArchiveLocation::defaultLocation()
{
    // Not AppDataLocation: that folder is named after each program, and the desktop program and
    // korvane-cli keep one archive.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ArchiveLocation location;
    location.m_kind = Kind::SQLite;
    location.m_path = QDir::cleanPath(folder + QStringLiteral("/Korvane/archive.sqlite"));
    return location;
}

bool ArchiveLocation::parse(const QString& text, ArchiveLocation* out, QString* error)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        *out = defaultLocation();
        return true;
    }
    if (!isServerAddress(trimmed)) {
        ArchiveLocation location;
        location.m_kind = Kind::SQLite;
        // A relative path is fixed against the working directory now, so a later change of
        // directory does not point to another file.
        location.m_path = QFileInfo(trimmed).absoluteFilePath();
        *out = location;
        return true;
    }

    // Strict mode refuses malformed text, where Qt's tolerant mode would try to repair it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("the server address is malformed (postgresql://[user@]host[:port]/"
                                "dbname[?sslmode=...])");
        return false;
    }
    if (!url.password().isEmpty()) {
        // The location is shown in messages and kept in settings: a password there would leak.
        *error = QStringLiteral("the server address holds a password; give it in ~/.pgpass, a "
                                "service file or PGPASSWORD instead");
        return false;
    }
    ArchiveLocation location;
    location.m_kind = Kind::PostgreSQL;
    location.m_user = url.userName();
    location.m_host = url.host();
    // An address without a port gives 0, which toString() leaves out again.
    location.m_port = url.port(0);
    // Drops the leading slash: "/meters" gives "meters". "/a/b" gives "a/b", which the next test
    // refuses because of the slash.
    location.m_database = url.path().mid(1);
    if (location.m_database.isEmpty() || location.m_database.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("the server address names no database (postgresql://host/dbname)");
        return false;
    }
    const QUrlQuery query(url);
    // Values arrive decoded, so host=%2Frun%2Fpg becomes /run/pg. A repeated sslmode or service
    // overwrites the earlier one, while an unknown name is refused.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        const QString& name = item.first;
        const QString& value = item.second;
        if (name == QLatin1String("sslmode")) {
            // The comparison minds case: "require" is accepted, "Require" is not.
            if (!sslModes().contains(value)) {
                *error = QStringLiteral("unknown sslmode \"%1\" (one of %2)")
                             .arg(value, sslModes().join(QStringLiteral(", ")));
                return false;
            }
            location.m_sslMode = value;
        } else if (name == QLatin1String("host")) {
            // The first host= fills m_host, so this test also refuses a second one, as well as one
            // given beside a host in the address.
            if (!location.m_host.isEmpty() || value.isEmpty()) {
                *error = QStringLiteral("give the host once: in the address or as host=");
                return false;
            }
            location.m_host = value;
        } else if (name == QLatin1String("service")) {
            location.m_service = value;
        } else if (name == QLatin1String("password")) {
            *error = QStringLiteral("the server address holds a password; give it in ~/.pgpass, "
                                    "a service file or PGPASSWORD instead");
            return false;
        } else {
            *error = QStringLiteral("unknown setting \"%1\" in the server address (sslmode, host "
                                    "and service are known)")
                         .arg(name);
            return false;
        }
    }
    *out = location;
    return true;
}

bool ArchiveLocation::server(const QString& host, int port, const QString& database,
                             const QString& user, ArchiveLocation* out, QString* error)
{
    // The same rule as in parse(): toString() writes the name as the URL's path, where a slash
    // would read as a further segment.
    if (database.trimmed().isEmpty() || database.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("the server address names no database");
        return false;
    }
    // 0 passes and stands for the default port; -1 and 65536 are refused.
    if (port < 0 || port > 65535) {
        *error = QStringLiteral("the port %1 is not between 1 and 65535").arg(port);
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

bool ArchiveLocation::resolve(const QString& given, ArchiveLocation* out, QString* error)
{
    // A text of spaces alone counts as not given and falls through to the environment.
    if (!given.trimmed().isEmpty())
        return parse(given, out, error);
    const QString environment = qEnvironmentVariable("KORVANE_ARCHIVE");
    // An unset variable reads as empty text, which parse() turns into the default location. Only a
    // malformed value gets past this line, and the prefix then tells the user where it came from.
    if (parse(environment, out, error))
        return true;
    *error = QStringLiteral("KORVANE_ARCHIVE: ") + *error;
    return false;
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
    // Fully encoded, so that special characters in a user or database name are not taken for
    // separators when the text is parsed again.
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl writes "postgresql:/db" without an authority; libpq and people read "postgresql:///db".
    if (url.host().isEmpty() && !text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}
