// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update_global.h"

#include "HttpUpdateServer.h"
#include "Update.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Checks once, on request, whether the vendor offers a release newer than the running one.
//
// checkForUpdate() fetches the version file from updateServer and reads it (VersionFile). An
// update is available only when the file announces a version number greater than
// currentVersion, the running program's version (compared part by part as numbers, missing
// parts counting as 0: 2.4.10 is newer than 2.4.9, 2.4.2.0 is 2.4.2). A file that announces no
// version, or a currentVersion that is not a version number, offers nothing. releaseTag, the
// build's source revision, does not decide: a developer build or a build outside git runs a
// revision of its own and is offered a release only when that release is newer.
// currentVersion is the application's version (QCoreApplication::applicationVersion()) until
// it is set.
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
    Q_PROPERTY(QString currentVersion READ currentVersion WRITE setCurrentVersion NOTIFY
                   currentVersionChanged)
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
    QString currentVersion() const { return m_currentVersion; }
    HttpUpdateServer* updateServer() const { return m_server; }
    bool isUpdateAvailable() const { return m_updateAvailable; }
    Update* latestVersion() const { return m_latestVersion; }
    bool isChecking() const { return m_checking; }
    void setReleaseTag(const QString& tag);
    void setCurrentVersion(const QString& version);
    // Not owned. Replacing the server during a check ends that check as failed.
    void setUpdateServer(HttpUpdateServer* server);

    // Starts a check; a call while one runs is ignored.
    Q_INVOKABLE void checkForUpdate();

signals:
    void releaseTagChanged();
    void currentVersionChanged();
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
    QString m_currentVersion;
    QPointer<HttpUpdateServer> m_server;
    QPointer<Update> m_latestVersion;
    bool m_updateAvailable = false;
    bool m_checking = false;
};
