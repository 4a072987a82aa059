// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterNames.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "ArchiveMeter.h"
#include "ArchiveSettings.h"

#include <QFileInfo>

MeterNames::MeterNames(QObject* parent) : QObject(parent) {}

MeterNames::~MeterNames() = default;

bool MeterNames::openArchive()
{
    // The archive this run uses, as the settings dialog shows it; another one once the user has
    // chosen another.
    const ArchiveLocation location = ArchiveSettings::currentLocation();
    if (m_archive && m_openedLocation == location.toString())
        return true;
    m_archive.reset();
    m_openedLocation.clear();
    if (!location.isSQLite() || !QFileInfo(location.filePath()).isFile())
        return false;
    auto archive = std::make_unique<Archive>();
    if (!archive->open(location)) {
        if (!m_warned)
            qWarning("The archive cannot be opened for the meters' names: %s",
                     qUtf8Printable(archive->errorString()));
        m_warned = true;
        return false;
    }
    m_archive = std::move(archive);
    m_openedLocation = location.toString();
    return true;
}

QString MeterNames::nameOf(uint barcode)
{
    ArchiveMeter meter;
    if (barcode == 0 || !openArchive() || !m_archive->meter(quint32(barcode), &meter))
        return QString();
    return meter.name;
}

QString MeterNames::calibratedOf(uint barcode)
{
    ArchiveMeter meter;
    if (barcode == 0 || !openArchive() || !m_archive->meter(quint32(barcode), &meter) ||
        !meter.calibrated.isValid())
        return QString();
    return meter.calibrated.toString(Qt::ISODate);
}
