// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Archive;
class ArchiveSettings;

// The names that the archive gives meters, for the window's choice of meter. Only an archive
// that is cheap to ask is asked: a SQLite file that exists already (the archive this run uses,
// ArchiveSettings::currentLocation()). A server's archive (PostgreSQL) would be a network
// connection on the window's thread, and a missing file would be created: then no name is known,
// and the window shows the barcode alone. The file is opened the first time a name is wanted,
// again later if it was not there then, and anew once the user has chosen another archive. With
// the window's settings the connection is theirs, shared with the keeper and the archive view
// (a server's too, once they opened it).
class MeterNames : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ArchiveSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)

public:
    explicit MeterNames(QObject* parent = nullptr);
    ~MeterNames() override;

    ArchiveSettings* settings() const { return m_settings; }
    void setSettings(ArchiveSettings* settings);

    // The meter's name; empty when the archive knows none (or cannot be asked).
    Q_INVOKABLE QString nameOf(uint barcode);

signals:
    void settingsChanged();

private:
    // The archive to ask; null when none is cheap to ask.
    Archive* openArchive();

    QPointer<ArchiveSettings> m_settings;

    std::unique_ptr<Archive> m_archive;
    QString m_openedLocation;
    bool m_warned = false;
};
