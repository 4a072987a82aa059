// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterNames.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "ArchiveMeter.h"
#include "ArchiveSettings.h"

#include <QFileInfo>
#include <QSettings>

MeterNames::MeterNames(QObject* parent) : QObject(parent) {}

MeterNames::~MeterNames() = default;

bool MeterNames::openArchive()
{
    if (m_archive)
        return true;
    // Where the settings keep the archive, unless this run is given one (as ArchiveSettings).
    const QString given = qEnvironmentVariable("KORVANE_ARCHIVE");
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::parse(
            given.isEmpty()
                ? QSettings().value(QString::fromLatin1(ArchiveSettings::LocationKey)).toString()
                : given,
            &location, &error)) {
        if (!m_warned)
            qWarning("The archive's location is not usable: %s", qUtf8Printable(error));
        m_warned = true;
        return false;
    }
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
    return true;
}

QString MeterNames::nameOf(uint barcode)
{
    ArchiveMeter meter;
    if (barcode == 0 || !openArchive() || !m_archive->meter(quint32(barcode), &meter))
        return QString();
    return meter.name;
}
