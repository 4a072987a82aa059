// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveWatcher.h"

#include "Archive.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

// Reports changes that other connections make to an archive, by one of two paths that watch()
// picks from the dialect. On PostgreSQL the driver's notification signal leads to changed();
// otherwise watch() keeps a first data_version and check() compares later readings with it.
// m_listening tells the two paths apart, and stop() resets this shared state before a new watch
// and on destruction.
ArchiveWatcher::ArchiveWatcher(QObject* parent) : QObject(parent) {}

ArchiveWatcher::~ArchiveWatcher()
{
    stop();
}

QString ArchiveWatcher::channel()
{
    return QStringLiteral("korvane_archive_changed");
}

bool ArchiveWatcher::announce(QSqlDatabase db, ArchiveSchema::Dialect dialect)
{
    if (dialect != ArchiveSchema::Dialect::PostgreSQL)
        return true;
    QSqlQuery query(db);
    return query.exec(QStringLiteral("NOTIFY ") + channel());
}

bool ArchiveWatcher::watch(Archive* archive)
{
    // Must come before m_archive is replaced: stop() reaches the old driver through it.
    stop();
    m_error.clear();
    if (!archive || !archive->isOpen())
        return false;
    m_archive = archive;
    if (archive->dialect() != ArchiveSchema::Dialect::PostgreSQL) {
        m_version = dataVersion();
        return true;
    }
    QSqlDriver* driver = archive->database().driver();
    if (!driver->subscribeToNotification(channel())) {
        m_error = Archive::problem(QStringLiteral("cannot listen for changes of the archive %1")
                                       .arg(archive->location().toString()),
                                   driver->lastError().text());
        return false;
    }
    m_listening = true;
    connect(driver,
            QOverload<const QString&, QSqlDriver::NotificationSource, const QVariant&>::of(
                &QSqlDriver::notification),
            this, [this](const QString& name, QSqlDriver::NotificationSource source) {
                // The driver's signal carries the notifications of every channel subscribed on
                // this connection, hence the test of the name.
                if (name == channel() && source != QSqlDriver::SelfSource)
                    emit changed();
            });
    return true;
}

void ArchiveWatcher::stop()
{
    // A closed archive's driver is gone, and with it the connection to it.
    if (m_listening && m_archive && m_archive->isOpen()) {
        QSqlDriver* driver = m_archive->database().driver();
        disconnect(driver, nullptr, this, nullptr);
        driver->unsubscribeFromNotification(channel());
    }
    m_listening = false;
    m_version = -1;
    m_archive.clear();
}

qint64 ArchiveWatcher::dataVersion() const
{
    QSqlQuery query(m_archive->database());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

void ArchiveWatcher::check()
{
    if (!m_archive || !m_archive->isOpen() || m_listening)
        return;
    const qint64 version = dataVersion();
    // A failed read leaves m_version alone, so the next check() can still find the change.
    if (version < 0 || version == m_version)
        return;
    // With -1 stored there is nothing to compare with, so the reading only becomes the baseline:
    // -1 then 4 is silent, 4 then 5 emits.
    const bool first = m_version < 0;
    m_version = version;
    if (!first)
        emit changed();
}
