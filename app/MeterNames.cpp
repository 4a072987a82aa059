// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterNames.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "ArchiveMeter.h"
#include "ArchiveSettings.h"

#include <QFileInfo>

// Answers a barcode with the name the archive holds for it, choosing the archive afresh on each
// call through openArchive(). With settings given, the connection is borrowed from them; without,
// one is opened here and kept together with the location it was opened for. Both paths share one
// flag, so a failed open is logged at most once in the object's life.
MeterNames::MeterNames(QObject* parent) : QObject(parent) {}

MeterNames::~MeterNames() = default;

void MeterNames::setSettings(ArchiveSettings* settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_archive.reset();
    m_openedLocation.clear();
    emit settingsChanged();
}

Archive* MeterNames::openArchive()
{
    if (m_settings) {
        // A connection that is open already is used whatever its kind; the checks for SQLite and
        // an existing file only decide whether to open one.
        if (Archive* open = m_settings->openConnection())
            return open;
        const ArchiveLocation location = m_settings->location();
        if (!location.isSQLite() || !QFileInfo(location.filePath()).isFile())
            return nullptr;
        QString problem;
        Archive* shared = m_settings->connection(&problem);
        if (!shared && !m_warned)
            qWarning("The archive cannot be opened for the meters' names: %s",
                     qUtf8Printable(problem));
        m_warned = m_warned || !shared;
        return shared;
    }
    // The archive this run uses, as the settings dialog shows it; another one once the user has
    // chosen another.
    const ArchiveLocation location = ArchiveSettings::currentLocation();
    // The kept connection serves only while the location's text stays the same.
    if (m_archive && m_openedLocation == location.toString())
        return m_archive.get();
    m_archive.reset();
    m_openedLocation.clear();
    if (!location.isSQLite() || !QFileInfo(location.filePath()).isFile())
        return nullptr;
    auto archive = std::make_unique<Archive>();
    if (!archive->open(location)) {
        if (!m_warned)
            qWarning("The archive cannot be opened for the meters' names: %s",
                     qUtf8Printable(archive->errorString()));
        m_warned = true;
        return nullptr;
    }
    // Stored only after a successful open, so a failure leaves nothing kept and the next call
    // tries again.
    m_archive = std::move(archive);
    m_openedLocation = location.toString();
    return m_archive.get();
}

QString MeterNames::nameOf(uint barcode)
{
    ArchiveMeter meter;
    // Barcode 0 gets an empty name without an archive being opened.
    Archive* archive = barcode != 0 ? openArchive() : nullptr;
    if (!archive || !archive->meter(quint32(barcode), &meter))
        return QString();
    return meter.name;
}
