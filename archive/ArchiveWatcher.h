// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanearchive_global.h"

#include "ArchiveSchema.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

class Archive;

// Tells when another connection changed an open archive (another program imported or annotated a
// recording, a colleague's client on the same server), through the database's own means:
//   PostgreSQL  every import, annotation and meter change sends a NOTIFY on the archive's channel
//               (announce()); the watcher LISTENs and the server tells it at once
//   SQLite      the watcher compares the file's data_version at each check(), which the program
//               calls when it likes (SQLite counts only other connections' commits)
// changed() comes once for each notification or changed count; the watcher's own connection's
// changes are left out on both.
class KORVANEARCHIVE_EXPORT ArchiveWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ArchiveWatcher(QObject* parent = nullptr);
    ~ArchiveWatcher() override;

    // Watches archive (open) from now on, in place of any before; false with errorString() when
    // the server refuses to listen.
    bool watch(Archive* archive);
    void stop();
    // SQLite: whether the file changed since the last check; changed() if so. PostgreSQL: nothing
    // to do, the server tells.
    void check();
    QString errorString() const { return m_error; }

    // The channel of the archive's notifications.
    static QString channel();
    // Announces a change written on db: a NOTIFY on PostgreSQL (inside a transaction the server
    // sends it once that commits), nothing on SQLite. False when the statement failed.
    static bool announce(QSqlDatabase db, ArchiveSchema::Dialect dialect);

signals:
    void changed();

private:
    // The file's data_version, or -1 when it cannot be read.
    qint64 dataVersion() const;

    QPointer<Archive> m_archive;
    bool m_listening = false;
    qint64 m_version = -1;
    QString m_error;
};
