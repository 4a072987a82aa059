// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveLocation.h"
#include "FieldReport.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class Archive;

// The archive's settings, as the settings dialog and the archive's users see them: whether
// recordings are archived automatically, where the archive lives, and the organisation and logo
// of the PDF reports. They are kept with QSettings under these keys:
//
//   archive/automatic     bool, default true
//   archive/location      the text ArchiveLocation::parse() takes; empty: the default file
//   report/organisation   the organisation named in a report's header
//   report/logo           the path of its logo image; empty: none
//
// A PostgreSQL server's password is never among them. The one given in the dialog is kept in the
// system's keychain (QtKeychain) under the location's text, or, where there is no keychain, only
// in memory for this run; it goes into no location text, message or log line.
//
// changeLocation() tries the new location in the background (a server may take seconds to
// answer) and takes it only once it opened: a location that cannot be opened leaves the previous
// one in use and says why in error.
class ArchiveSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(
        QString organisation READ organisation WRITE setOrganisation NOTIFY organisationChanged)
    Q_PROPERTY(QString logo READ logo WRITE setLogo NOTIFY logoChanged)
    Q_PROPERTY(QString location READ locationSetting NOTIFY locationChanged)
    Q_PROPERTY(QString locationText READ locationText NOTIFY locationChanged)
    Q_PROPERTY(LocationKind locationKind READ locationKind NOTIFY locationChanged)
    Q_PROPERTY(QString defaultFile READ defaultFile CONSTANT)
    Q_PROPERTY(QString filePath READ filePath NOTIFY locationChanged)
    Q_PROPERTY(QString serverHost READ serverHost NOTIFY locationChanged)
    Q_PROPERTY(int serverPort READ serverPort NOTIFY locationChanged)
    Q_PROPERTY(QString serverDatabase READ serverDatabase NOTIFY locationChanged)
    Q_PROPERTY(QString serverUser READ serverUser NOTIFY locationChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool passwordRequested READ passwordRequested NOTIFY errorChanged)
    Q_PROPERTY(bool passwordInMemory READ passwordInMemory NOTIFY passwordInMemoryChanged)

public:
    enum LocationKind
    {
        DefaultFile,
        OtherFile,
        Server,
    };
    Q_ENUM(LocationKind)

    // What apply() did with the dialog's choices.
    enum ApplyOutcome
    {
        Applied, // all saved: the location is the one in use
        Trying,  // the location is being tried: applied() or changeFailed() follows
        Refused, // the choices name no location (error says why): nothing saved
    };
    Q_ENUM(ApplyOutcome)

    static const char* const AutomaticKey;
    static const char* const LocationKey;
    static const char* const OrganisationKey;
    static const char* const LogoKey;
    // The keychain's service name; the entries are named after the locations.
    static const char* const KeychainService;

    // Where this run's archive is: the location KORVANE_ARCHIVE gives (for this run only), else
    // the saved one, else the default file. A location that cannot be used is passed over, with
    // a line for each in warnings.
    static ArchiveLocation currentLocation(QStringList* warnings = nullptr);
    // The settings given to one of their users, else settings of the user's own: made once in
    // own, a child of owner.
    static ArchiveSettings* givenOrOwn(ArchiveSettings* given, QObject* owner,
                                       ArchiveSettings** own);

    // Reads the settings; for a server location, asks the keychain for its password.
    explicit ArchiveSettings(QObject* parent = nullptr);
    ~ArchiveSettings() override;

    bool automatic() const;
    void setAutomatic(bool automatic);
    QString organisation() const;
    void setOrganisation(const QString& organisation);
    QString logo() const;
    void setLogo(const QString& path);
    // What heads every PDF report: the organisation's name and its logo, read. A logo that
    // cannot be read is left out, with why in problem.
    FieldReport::Organisation reportHeader(QString* problem = nullptr) const;

    // The archive's location as the settings keep it (empty: the default file), the location
    // itself (the default where the setting cannot be read) and its parts for the dialog.
    QString locationSetting() const { return m_setting; }
    ArchiveLocation location() const { return m_location; }
    QString locationText() const { return m_location.toString(); }
    LocationKind locationKind() const;
    QString defaultFile() const;
    QString filePath() const { return m_location.filePath(); }
    QString serverHost() const { return m_location.host(); }
    int serverPort() const { return m_location.port(); }
    QString serverDatabase() const { return m_location.database(); }
    QString serverUser() const { return m_location.user(); }

    bool isBusy() const { return m_busy; }
    QString error() const { return m_error; }
    // Whether the last location tried failed because the server wants a password (or another
    // one): the dialog then asks for it.
    bool passwordRequested() const { return m_passwordRequested; }
    // Whether the server password in use is kept only in memory (no keychain).
    bool passwordInMemory() const { return m_inMemory; }

    // Opens archive at the location in use, with its password.
    bool open(Archive* archive) const;
    // The one connection to the archive in use that the window's parts share (the keeper, the
    // archive view, the meters' names): opened, and its schema brought up to date, on first use,
    // and again on the first use after the location changed or reconnect(). Null when it cannot
    // be opened, with why in problem.
    Archive* connection(QString* problem = nullptr);
    // The shared connection when it is open at the location in use, else null; opens nothing.
    Archive* openConnection() const;
    // The next connection() opens the connection afresh (after a server stopped answering).
    void reconnect();

    // The text of a location for changeLocation(): the default file (empty), a file, or a
    // database on a server; an empty text and error set when the parts make none.
    Q_INVOKABLE QString fileLocation(const QString& pathOrUrl) const;
    Q_INVOKABLE QString serverLocation(const QString& host, int port, const QString& database,
                                       const QString& user);

    // Why the image file cannot serve as a logo; empty when it can.
    Q_INVOKABLE QString imageProblem(const QString& path) const;

    // Tries the location (text as ArchiveLocation::parse() takes it) with the password (empty:
    // the one known for it, or none) and takes it when it opens: locationChanged(). Otherwise
    // error says why, the location in use stays, and changeFailed().
    Q_INVOKABLE void changeLocation(const QString& text, const QString& password = QString());
    // The settings dialog's choices, the location checked first: the other settings are saved
    // only together with a location that opened (or the one in use, unchanged), and nothing is
    // saved when it does not. A server is always tried again: this run may not know its
    // password yet. The port is text as typed (empty: the default).
    Q_INVOKABLE ApplyOutcome apply(bool automatic, ArchiveSettings::LocationKind kind,
                                   const QString& file, const QString& host, const QString& port,
                                   const QString& database, const QString& user,
                                   const QString& password, const QString& organisation,
                                   const QString& logo);
    Q_INVOKABLE void clearError();

signals:
    void automaticChanged();
    void organisationChanged();
    void logoChanged();
    // The archive is to be opened again: its location changed, or the password of the one in
    // use came from the keychain.
    void locationChanged();
    void changeFailed();
    // apply()'s choices are saved, with the location tried.
    void applied();
    void busyChanged();
    void errorChanged();
    void passwordInMemoryChanged();

private:
    // The choices apply() saves once the location opened.
    struct Choices
    {
        bool pending = false;
        bool automatic = true;
        QString organisation;
        QString logo;
    };

    void save(const Choices& choices);

    struct Trial
    {
        bool opened = false;
        bool passwordRequested = false;
        QString error;
    };

    static Trial tryOpen(const ArchiveLocation& location, const QString& password);
    static QString keychainKey(const ArchiveLocation& location);
    void readKeychain(const ArchiveLocation& location, const std::function<void()>& then);
    void tryLocation(const QString& setting, const ArchiveLocation& location,
                     const QString& password);
    void onTried(const QString& setting, const ArchiveLocation& location, const QString& password,
                 const Trial& trial);
    void keepPassword(const ArchiveLocation& location, const QString& password);
    void setError(const QString& error, bool passwordRequested);

    QString m_setting;
    Choices m_choices;
    Archive* m_connection = nullptr; // a child, made on first use
    QString m_connectedLocation;     // where m_connection was opened
    ArchiveLocation m_location;
    QFutureWatcher<Trial>* m_watcher = nullptr;
    QString m_error;
    bool m_busy = false;
    bool m_passwordRequested = false;
    bool m_inMemory = false;
    bool m_keychainMissing = false;
    // The passwords of this run, by the location's keychain key.
    QHash<QString, QString> m_passwords;
};
