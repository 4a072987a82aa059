// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes a file whole or not at all: the bytes go into a temporary file beside the target, which
// replaces the target only once every byte has been written and flushed. On any failure the
// target is left as it was (absent, or the old file) and the temporary file is removed.
//
// QSaveFile alone is not enough: a write() that stores fewer bytes than asked without an error
// (a full disk, a file size limit) would be committed as if it were whole, and so would data that
// waits in the file's buffer until commit() writes it short. The file is written unbuffered, every
// count is checked here, and a short write cancels the file.
class KORVANEEXPORT_EXPORT WholeFileWriter
{
public:
    struct Result
    {
        bool ok = false;
        QFile::FileError error = QFile::NoError; // the file's error code on failure
        QString message;                         // what went wrong, for the user
    };

    static Result write(const QString& path, const QByteArray& data);
};
