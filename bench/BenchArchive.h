// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Archive.h"
#include "ArchiveLocation.h"

#include <QString>

// The archives the benchmarks fill: a SQLite file, opened (and made) as the program opens one.
class BenchArchive
{
public:
    static bool open(Archive* archive, const QString& path)
    {
        ArchiveLocation location;
        QString error;
        return ArchiveLocation::parse(path, &location, &error) && archive->open(location);
    }
};
