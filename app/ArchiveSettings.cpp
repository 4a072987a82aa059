// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveSettings.h"

#include "Archive.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSettings>
#include <QUrl>
#include <QtConcurrent>

#include <keychain.h>

// Keeps the settings in QSettings and moves the archive to another location only after a trial.
// apply() checks the choices, parks them in m_choices and calls changeLocation(), which finds a
// password and has tryOpen() run on a worker thread. onTried(), back on this object's thread,
// reports the failure or takes over the location, its password and the parked choices. m_busy is
// set from changeLocation() to onTried(), so one trial runs at a time. locationChanged() only
// marks the shared connection as stale; the next connection() reopens it.
const char* const ArchiveSettings::AutomaticKey = "archive/automatic";
const char* const ArchiveSettings::LocationKey = "archive/location";
const char* const ArchiveSettings::OrganisationKey = "report/organisation";
const char* const ArchiveSettings::LogoKey = "report/logo";
const char* const ArchiveSettings::KeychainService = "Korvane";

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// libpq's words when the server wants a password it was not given, or refused the one given.
bool asksForPassword(const QString& error)
{
    return error.contains(QLatin1String("no password supplied")) ||
           error.contains(QLatin1String("password authentication failed"));
}

} // namespace

ArchiveLocation ArchiveSettings::currentLocation(QStringList* warnings)
{
    ArchiveLocation location;
    QString problem;
    // A location given to this run (as korvane-cli takes it) comes before the saved one, for
    // this run only.
    const QString given = qEnvironmentVariable("KORVANE_ARCHIVE");
    if (!given.isEmpty()) {
        if (ArchiveLocation::parse(given, &location, &problem))
            return location;
        if (warnings)
            warnings->append(QStringLiteral("KORVANE_ARCHIVE cannot be used (%1): the settings' "
                                            "archive is used")
                                 .arg(problem));
    }
    // An unset key reads as an empty text, which stands for the default file, so a first run gives
    // no warning.
    if (ArchiveLocation::parse(QSettings().value(key(LocationKey)).toString(), &location, &problem))
        return location;
    if (warnings)
        warnings->append(QStringLiteral("The archive location in the settings cannot be used "
                                        "(%1): the default archive is used")
                             .arg(problem));
    return ArchiveLocation::defaultLocation();
}

// *own must start out null: it is filled on the first call without given, and later calls return
// that same object.
ArchiveSettings* ArchiveSettings::givenOrOwn(ArchiveSettings* given, QObject* owner,
                                             ArchiveSettings** own)
{
    if (given)
        return given;
    if (!*own)
        *own = new ArchiveSettings(owner);
    return *own;
}

ArchiveSettings::ArchiveSettings(QObject* parent) : QObject(parent)
{
    // Choices parked by apply() are dropped on failure; otherwise a later changeLocation() that
    // succeeds would save them too.
    connect(this, &ArchiveSettings::changeFailed, this, [this] { m_choices = Choices(); });
    // Another location, or the password of the one in use: the connection is opened anew.
    connect(this, &ArchiveSettings::locationChanged, this, &ArchiveSettings::reconnect);
    // The saved text is kept even when KORVANE_ARCHIVE decides m_location, so the two can name
    // different places. apply() compares with this text, not with the location in use.
    m_setting = QSettings().value(key(LocationKey)).toString();
    QStringList warnings;
    m_location = currentLocation(&warnings);
    for (const QString& warning : qAsConst(warnings))
        qWarning("%s", qUtf8Printable(warning));
    if (m_location.isPostgreSQL()) {
        const ArchiveLocation location = m_location;
        // The answer can arrive after the user has moved to another location. Comparing the copied
        // location with m_location keeps a late password from reopening the wrong archive, and
        // without a password found nothing is signalled.
        readKeychain(location, [this, location] {
            if (m_passwords.contains(keychainKey(location)) &&
                keychainKey(location) == keychainKey(m_location))
                emit locationChanged();
        });
    }
}

// m_watcher is null between trials. During one, destruction blocks for as long as the attempt to
// open takes.
ArchiveSettings::~ArchiveSettings()
{
    // A trial still running ends before its watcher goes.
    if (m_watcher)
        m_watcher->waitForFinished();
}

// Read from QSettings at each call, not cached, so several ArchiveSettings objects see the same
// value; automaticChanged() comes only from the object whose setter was called.
bool ArchiveSettings::automatic() const
{
    return QSettings().value(key(AutomaticKey), true).toBool();
}

void ArchiveSettings::setAutomatic(bool automatic)
{
    if (automatic == this->automatic())
        return;
    QSettings().setValue(key(AutomaticKey), automatic);
    emit automaticChanged();
}

QString ArchiveSettings::organisation() const
{
    return QSettings().value(key(OrganisationKey)).toString();
}

void ArchiveSettings::setOrganisation(const QString& organisation)
{
    if (organisation == this->organisation())
        return;
    QSettings().setValue(key(OrganisationKey), organisation);
    emit organisationChanged();
}

QString ArchiveSettings::logo() const
{
    return QSettings().value(key(LogoKey)).toString();
}

void ArchiveSettings::setLogo(const QString& path)
{
    // Made absolute before comparing, so the same file given as a URL or as a relative path counts
    // as unchanged. An empty path stays empty and removes the logo.
    const QString file = fileLocation(path);
    if (file == logo())
        return;
    QSettings().setValue(key(LogoKey), file);
    emit logoChanged();
}

Archive* ArchiveSettings::connection(QString* problem)
{
    if (Archive* open = openConnection())
        return open;
    // The same Archive object is closed and reopened for each new location, so pointers handed out
    // earlier stay valid across a change.
    if (!m_connection)
        m_connection = new Archive(this);
    // Cleared before the attempt: if opening fails, openConnection() keeps returning null and the
    // next call tries again.
    m_connectedLocation.clear();
    m_connection->close();
    if (!this->open(m_connection)) {
        if (problem)
            *problem = m_connection->errorString();
        return nullptr;
    }
    m_connectedLocation = locationText();
    return m_connection;
}

Archive* ArchiveSettings::openConnection() const
{
    if (m_connection && m_connection->isOpen() && !m_connectedLocation.isEmpty() &&
        m_connectedLocation == locationText())
        return m_connection;
    return nullptr;
}

void ArchiveSettings::reconnect()
{
    // The connection itself stays open until the next connection() closes it; the empty text alone
    // makes openConnection() refuse it.
    m_connectedLocation.clear();
}

FieldReport::Organisation ArchiveSettings::reportHeader(QString* problem) const
{
    FieldReport::Organisation header;
    header.name = organisation().trimmed();
    const QString file = logo();
    if (!file.isEmpty()) {
        QImageReader reader(file);
        if (!reader.read(&header.logo)) {
            // A failed read may leave part of an image behind, which must not reach the report.
            header.logo = QImage();
            if (problem)
                *problem = tr("Cannot read the logo %1: %2")
                               .arg(QDir::toNativeSeparators(file), reader.errorString());
        }
    }
    return header;
}

ArchiveSettings::LocationKind ArchiveSettings::locationKind() const
{
    if (m_location.isPostgreSQL())
        return Server;
    // Compares paths, not the saved text, so a setting that spells out the default file's path
    // also counts as DefaultFile.
    return m_location.filePath() == ArchiveLocation::defaultLocation().filePath() ? DefaultFile
                                                                                  : OtherFile;
}

QString ArchiveSettings::defaultFile() const
{
    return ArchiveLocation::defaultLocation().toString();
}

bool ArchiveSettings::open(Archive* archive) const
{
    // The password must be set before open() uses it. A file location has an empty key, under
    // which no password is stored, so it gets an empty one.
    archive->setPassword(m_passwords.value(keychainKey(m_location)));
    return archive->open(m_location);
}

QString ArchiveSettings::fileLocation(const QString& pathOrUrl) const
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl.trimmed();
    return path.isEmpty() ? QString()
                          : QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString ArchiveSettings::serverLocation(const QString& host, int port, const QString& database,
                                        const QString& user)
{
    ArchiveLocation location;
    QString problem;
    if (!ArchiveLocation::server(host, port, database, user, &location, &problem)) {
        setError(tr("The server's address is incomplete: %1.").arg(problem), false);
        return QString();
    }
    return location.toString();
}

QString ArchiveSettings::imageProblem(const QString& path) const
{
    QImageReader reader(path);
    // canRead() is a quick test that does not decode the image, so reportHeader() can still fail
    // on a file that passes here.
    if (reader.canRead())
        return QString();
    return tr("The logo %1 cannot be read: %2.")
        .arg(QDir::toNativeSeparators(path), reader.errorString());
}

void ArchiveSettings::clearError()
{
    setError(QString(), false);
}

void ArchiveSettings::setError(const QString& error, bool passwordRequested)
{
    // errorChanged() serves both properties, so a change in either one has to signal.
    if (error == m_error && passwordRequested == m_passwordRequested)
        return;
    m_error = error;
    m_passwordRequested = passwordRequested;
    emit errorChanged();
}

QString ArchiveSettings::keychainKey(const ArchiveLocation& location)
{
    // Made from the parsed location, not the typed text. A different form would no longer find the
    // entries already in users' keychains.
    return location.isPostgreSQL() ? QStringLiteral("archive ") + location.toString() : QString();
}

void ArchiveSettings::changeLocation(const QString& text, const QString& password)
{
    // A call during a trial is dropped without any signal.
    if (m_busy)
        return;
    ArchiveLocation location;
    QString problem;
    if (!ArchiveLocation::parse(text, &location, &problem)) {
        setError(tr("This location cannot be used: %1.").arg(problem), false);
        emit changeFailed();
        return;
    }
    // Set before the keychain is asked, as that answer may come later and a second change must not
    // start meanwhile.
    m_busy = true;
    emit busyChanged();
    const QString setting = text.trimmed();
    const QString known = m_passwords.value(keychainKey(location));
    // A password given here wins over one known in this run, and the keychain is asked only when a
    // server has neither.
    if (!location.isPostgreSQL() || !password.isEmpty() || !known.isEmpty()) {
        tryLocation(setting, location, password.isEmpty() ? known : password);
        return;
    }
    readKeychain(location, [this, setting, location] {
        tryLocation(setting, location, m_passwords.value(keychainKey(location)));
    });
}

ArchiveSettings::ApplyOutcome
ArchiveSettings::apply(bool automatic, LocationKind kind, const QString& file, const QString& host,
                       const QString& port, const QString& database, const QString& user,
                       const QString& password, const QString& organisation, const QString& logo)
{
    // Comes before clearError(), so a call during a trial leaves the error alone.
    if (m_busy)
        return Refused;
    clearError();
    QString location;
    switch (kind) {
    // The location stays empty, which is how the default file is saved.
    case DefaultFile:
        break;
    case OtherFile:
        if (file.trimmed().isEmpty()) {
            setError(tr("Choose the archive's file."), false);
            return Refused;
        }
        location = fileLocation(file);
        break;
    case Server: {
        bool ok = true;
        // An empty port becomes 0 without calling toInt(), so ok stays true. "abc" clears ok, and
        // "70000" is over the limit; both are refused.
        const int number = port.trimmed().isEmpty() ? 0 : port.trimmed().toInt(&ok);
        if (!ok || number < 0 || number > 65535) {
            setError(tr("The server's address is incomplete: %1.")
                         .arg(tr("the port is not a number from 1 to 65535")),
                     false);
            return Refused;
        }
        location = serverLocation(host, number, database, user);
        // serverLocation() has already set the error.
        if (location.isEmpty())
            return Refused;
        break;
    }
    }

    Choices choices;
    choices.pending = true;
    choices.automatic = automatic;
    choices.organisation = organisation;
    choices.logo = logo;
    // An unchanged file needs no trial: DefaultFile gives "", which equals m_setting when no
    // location was saved.
    if (kind != Server && location == m_setting) {
        save(choices);
        emit applied();
        return Applied;
    }
    // Parked before the call, because a text that cannot be parsed emits changeFailed() at once,
    // and that has to find them here to drop them.
    m_choices = choices;
    changeLocation(location, password);
    // The trial's result arrives through the event loop, so m_busy is still true here if one
    // started; false means the text was rejected.
    return m_busy ? Trying : Refused;
}

void ArchiveSettings::save(const Choices& choices)
{
    // Each setter writes and signals only when its value differs.
    setAutomatic(choices.automatic);
    setOrganisation(choices.organisation);
    setLogo(choices.logo);
}

// Runs then whether or not a password was found, so callers look in m_passwords afterwards. It
// runs before this returns when the keychain is known to be missing, otherwise once the job has
// finished.
void ArchiveSettings::readKeychain(const ArchiveLocation& location,
                                   const std::function<void()>& then)
{
    if (m_keychainMissing) {
        then();
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(KeychainService), this);
    // Keeps QtKeychain from falling back to plain text storage where no keychain is available.
    job->setInsecureFallback(false);
    job->setKey(keychainKey(location));
    connect(job, &QKeychain::Job::finished, this, [this, job, location, then] {
        // A missing entry only means that no password was saved. Any other error marks the
        // keychain as missing for the rest of the run, and no later job is started.
        if (job->error() == QKeychain::NoError) {
            m_passwords.insert(keychainKey(location), job->textData());
        } else if (job->error() != QKeychain::EntryNotFound) {
            qInfo("The system keychain cannot be read (%s): server passwords are kept for this "
                  "run only",
                  qPrintable(job->errorString()));
            m_keychainMissing = true;
        }
        then();
    });
    job->start();
}

// Runs on a worker thread, so it touches no member and opens an Archive of its own; only the
// Trial's values come back. The shared connection opens the location again later.
ArchiveSettings::Trial ArchiveSettings::tryOpen(const ArchiveLocation& location,
                                                const QString& password)
{
    Trial trial;
    Archive archive;
    archive.setPassword(password);
    trial.opened = archive.open(location);
    if (!trial.opened) {
        trial.error = archive.errorString();
        trial.passwordRequested = location.isPostgreSQL() && asksForPassword(trial.error);
    }
    return trial;
}

void ArchiveSettings::tryLocation(const QString& setting, const ArchiveLocation& location,
                                  const QString& password)
{
    m_watcher = new QFutureWatcher<Trial>(this);
    // Connected before setFuture(), so that a trial that ends quickly is not missed.
    connect(m_watcher, &QFutureWatcher<Trial>::finished, this, [this, setting, location, password] {
        const Trial trial = m_watcher->result();
        m_watcher->deleteLater();
        // Reset before onTried(), whose signals may start another trial that stores its own
        // watcher here. The old one is deleted later because its signal is still being delivered.
        m_watcher = nullptr;
        onTried(setting, location, password, trial);
    });
    m_watcher->setFuture(QtConcurrent::run(&ArchiveSettings::tryOpen, location, password));
}

void ArchiveSettings::onTried(const QString& setting, const ArchiveLocation& location,
                              const QString& password, const Trial& trial)
{
    // Cleared before any signal, so a handler of changeFailed() or applied() can start the next
    // change.
    m_busy = false;
    emit busyChanged();
    if (!trial.opened) {
        QString why;
        // The server's demand is the same in both cases; whether a password was sent decides if it
        // is asked for or reported as not accepted.
        if (trial.passwordRequested && password.isEmpty())
            why = tr("The server asks for a password.");
        else if (trial.passwordRequested)
            why = tr("The server did not accept the password.");
        else
            why = tr("The archive cannot be opened: %1.").arg(trial.error);
        setError(why, trial.passwordRequested);
        emit changeFailed();
        return;
    }
    setError(QString(), false);
    // Setting, location and password are all in place before locationChanged(), as a listener may
    // call connection() right away and open with them.
    m_setting = setting;
    m_location = location;
    QSettings().setValue(key(LocationKey), setting);
    // keepPassword() settles the in-memory flag itself. Without a server password in use there is
    // nothing held in memory, so the flag goes off.
    if (location.isPostgreSQL() && !password.isEmpty())
        keepPassword(location, password);
    else if (m_inMemory) {
        m_inMemory = false;
        emit passwordInMemoryChanged();
    }
    qInfo("The archive is %s", qPrintable(location.toString()));
    emit locationChanged();
    if (m_choices.pending) {
        // Copied and emptied first, since the signals from save() and applied() may lead back into
        // apply(), which parks new choices.
        const Choices choices = m_choices;
        m_choices = Choices();
        save(choices);
        emit applied();
    }
}

void ArchiveSettings::keepPassword(const ArchiveLocation& location, const QString& password)
{
    const QString name = keychainKey(location);
    // Must be compared before the insert below, after which it would be true for every password.
    const bool known = m_passwords.value(name) == password;
    m_passwords.insert(name, password);
    const auto inMemory = [this](bool kept) {
        if (kept != m_inMemory) {
            m_inMemory = kept;
            emit passwordInMemoryChanged();
        }
    };
    if (m_keychainMissing) {
        inMemory(true);
        return;
    }
    if (known) {
        // Came from the keychain, or was put there already.
        inMemory(false);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(KeychainService), this);
    job->setInsecureFallback(false);
    job->setKey(name);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, job, inMemory] {
        if (job->error() != QKeychain::NoError) {
            qInfo("The system keychain cannot keep the server password (%s): it is kept for this "
                  "run only",
                  qPrintable(job->errorString()));
            // Later passwords then skip the keychain and go straight to memory.
            m_keychainMissing = true;
        }
        // Reports the flag, not this job's result, so a keychain failure met by another job in the
        // meantime counts too.
        inMemory(m_keychainMissing);
    });
    job->start();
}
