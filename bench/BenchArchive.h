// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Archive.h"
#include "ArchiveLocation.h"

#include <QString>

// Opens the SQLite archive at path for a benchmark; false when it cannot be.
inline bool openArchive(Archive* archive, const QString& path)
{
    ArchiveLocation location;
    QString error;
    return ArchiveLocation::parse(path, &location, &error) && archive->open(location);
}
