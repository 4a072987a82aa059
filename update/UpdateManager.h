#pragma once

#include "update_global.h"

#include "HttpUpdateServer.h"
#include "Update.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Checks once, on request, whether the vendor offers a release other than the running one.
//
// checkForUpdate() fetches the version file from updateServer and reads it (VersionFile). An
// update is available when the file's id differs from releaseTag (both compared in lower case,
// blanks around releaseTag ignored): the vendor's file names the one release to run, so any
// other build, older or a private one, is offered it.
//
// A successful check sets latestVersion (a new Update, owned by the manager) and
// updateAvailable, then emits updateAvailableChanged(), also when neither changed. A failed
// check (no server, no answer in time, an error status, an answer too long, a malformed file)
// changes nothing and emits no updateAvailableChanged(): it is logged at debug level in the
// category "update.check" and announced only by checkFailed(), which the program does not use.
class UPDATE_EXPORT UpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString releaseTag READ releaseTag WRITE setReleaseTag NOTIFY releaseTagChanged)
    Q_PROPERTY(HttpUpdateServer* updateServer READ updateServer WRITE setUpdateServer NOTIFY
                   updateServerChanged)
    Q_PROPERTY(bool updateAvailable READ isUpdateAvailable NOTIFY updateAvailableChanged)
    // Null until a check succeeds.
    Q_PROPERTY(Update* latestVersion READ latestVersion NOTIFY updateAvailableChanged)
    Q_PROPERTY(bool checking READ isChecking NOTIFY checkingChanged)

public:
    explicit UpdateManager(QObject* parent = nullptr);
    ~UpdateManager() override;

    QString releaseTag() const { return m_releaseTag; }
    HttpUpdateServer* updateServer() const { return m_server; }
    bool isUpdateAvailable() const { return m_updateAvailable; }
    Update* latestVersion() const { return m_latestVersion; }
    bool isChecking() const { return m_checking; }
    void setReleaseTag(const QString& tag);
    // Not owned. Replacing the server during a check ends that check as failed.
    void setUpdateServer(HttpUpdateServer* server);

    // Starts a check; a call while one runs is ignored.
    Q_INVOKABLE void checkForUpdate();

signals:
    void releaseTagChanged();
    void updateServerChanged();
    void updateAvailableChanged();
    void checkingChanged();
    void checkFailed(const QString& reason);

private:
    void onFetched(const QByteArray& content);
    void onFetchFailed(const QString& reason);
    void endCheck();
    void fail(const QString& reason);

    QString m_releaseTag;
    QPointer<HttpUpdateServer> m_server;
    QPointer<Update> m_latestVersion;
    bool m_updateAvailable = false;
    bool m_checking = false;
};
