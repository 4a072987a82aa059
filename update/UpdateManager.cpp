// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateManager.h"

#include "UpdateLogging.h"
#include "VersionFile.h"

#include <QCoreApplication>
#include <QTimer>

// Finds out whether the vendor's latest release is newer than the running program, one check at a
// time. checkForUpdate() connects to the server and starts the fetch; the answer returns through
// onFetched() or onFetchFailed(). A check ends in endCheck(), directly or through fail(), which
// cuts the connections again, so no answer arrives outside a check.
UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent), m_currentVersion(QCoreApplication::applicationVersion())
{
}

UpdateManager::~UpdateManager() = default;

// The tag has no part in the comparison; onFetched() only logs it.
void UpdateManager::setReleaseTag(const QString& tag)
{
    if (tag == m_releaseTag)
        return;
    m_releaseTag = tag;
    emit releaseTagChanged();
}

void UpdateManager::setCurrentVersion(const QString& version)
{
    if (version == m_currentVersion)
        return;
    m_currentVersion = version;
    emit currentVersionChanged();
}

void UpdateManager::setUpdateServer(HttpUpdateServer* server)
{
    if (server == m_server)
        return;
    // Cut first, so a late answer from the old server cannot end a check.
    if (m_server)
        disconnect(m_server, nullptr, this, nullptr);
    m_server = server;
    emit updateServerChanged();
    if (m_checking)
        fail(QStringLiteral("the update server was replaced during the check"));
}

void UpdateManager::checkForUpdate()
{
    if (m_checking)
        return;
    // Set before the signal, so a receiver that calls checkForUpdate() again returns at once.
    m_checking = true;
    emit checkingChanged();
    if (!m_server) {
        // Failing later keeps the order of events the same as for any other failure.
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("no update server is set")); });
        return;
    }
    connect(m_server, &HttpUpdateServer::fetched, this, &UpdateManager::onFetched);
    connect(m_server, &HttpUpdateServer::fetchFailed, this, &UpdateManager::onFetchFailed);
    // A server destroyed during the check would leave it hanging.
    connect(m_server, &QObject::destroyed, this,
            [this] { fail(QStringLiteral("the update server was destroyed during the check")); });
    m_server->fetch();
}

void UpdateManager::onFetched(const QByteArray& content)
{
    if (!m_checking)
        return;
    const VersionFile file = VersionFile::parse(content);
    if (!file.isValid()) {
        fail(QStringLiteral("malformed version file: %1").arg(file.error()));
        return;
    }
    // Ends the check first: receivers see checkingChanged() before updateAvailableChanged().
    endCheck();

    Update* previous = m_latestVersion;
    m_latestVersion = new Update(file.id(), file.name(), this);
    // Deleted later, as QML may still be reading the old object until it hears of the new one.
    if (previous)
        previous->deleteLater();
    // Normalised, 2.4.2.0 is 2.4.2 (and 0.0 the empty number, still less than any other).
    const QVersionNumber running = VersionFile::parseVersion(m_currentVersion.trimmed().toLatin1());
    const QVersionNumber latest = file.version();
    // Compared part by part: 2.4.10 is newer than 2.4.2, though not as text. If either number is
    // missing, no update is reported. Null is tested before normalising, which would make 0.0 null
    // too.
    m_updateAvailable =
        !running.isNull() && !latest.isNull() && latest.normalized() > running.normalized();
    qCDebug(lcUpdate).noquote() << "Latest release" << file.name() << file.id() << "version"
                                << latest.toString() << "against this one's" << running.toString()
                                << "(" << m_releaseTag.trimmed()
                                << "):" << (m_updateAvailable ? "newer" : "not newer");
    // Emitted after every successful check, even if the answer is the same, since m_latestVersion
    // is a new object.
    emit updateAvailableChanged();
}

void UpdateManager::onFetchFailed(const QString& reason)
{
    if (m_checking)
        fail(reason);
}

void UpdateManager::endCheck()
{
    if (m_server)
        disconnect(m_server, nullptr, this, nullptr);
    m_checking = false;
    emit checkingChanged();
}

// Does nothing once the check has ended, so a second cause is not reported. checkFailed() comes
// last, when a receiver may already start a new check.
void UpdateManager::fail(const QString& reason)
{
    if (!m_checking)
        return;
    endCheck();
    qCDebug(lcUpdate) << "Update check failed:" << reason;
    emit checkFailed(reason);
}
