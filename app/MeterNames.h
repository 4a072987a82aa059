// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Archive;

// The names and calibration dates that the archive gives meters, for the window's choice of meter.
// Only an archive that is cheap to ask is asked: a SQLite file that exists already (the archive
// this run uses, ArchiveSettings::currentLocation()). A server's archive (PostgreSQL) would be a
// network connection on the window's thread, and a missing file would be created: then no name is
// known, and the window shows the barcode alone. The file is opened the first time a name is
// wanted, again later if it was not there then, and anew once the user has chosen another archive.
class MeterNames : public QObject
{
    Q_OBJECT

public:
    explicit MeterNames(QObject* parent = nullptr);
    ~MeterNames() override;

    // The meter's name; empty when the archive knows none (or cannot be asked).
    Q_INVOKABLE QString nameOf(uint barcode);
    // The meter's calibration date as yyyy-MM-dd; empty when the archive knows none (or cannot
    // be asked).
    Q_INVOKABLE QString calibratedOf(uint barcode);

private:
    bool openArchive();

    std::unique_ptr<Archive> m_archive;
    QString m_openedLocation;
    bool m_warned = false;
};
