// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchivedRecording.h"

#include <QSqlDatabase>
#include <QString>

// The short id of a recording: 8 characters of Crockford's base32 (lower case) of the hash of
// its key and version; longer only where an archive already holds that id.
class RecordingId
{
public:
    static QString make(const ArchivedRecording& recording, const QString& matchKey, int length);
    // The id of a new row: wanted (a copy keeps its id) when no recording has it, else the
    // shortest made id that is free. Empty with error saying why when none can be had.
    static QString free(QSqlDatabase db, const ArchivedRecording& recording,
                        const QString& matchKey, const QString& wanted, QString* error);
};
