// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingFileName.h"

#include "DataEntry.h"

#include <QFileInfo>

// Names a recording after its start time, or its address when that time is invalid, and finds an
// unused path by probing the folder.
QString RecordingFileName::stem(const DataEntry& entry)
{
    const QDateTime start = entry.dateTime();
    // The address is zero-padded to eight hexadecimal digits: 0x1a2 gives "invalid-000001a2".
    if (!start.isValid())
        return QStringLiteral("invalid-%1")
            .arg(qulonglong(entry.absoluteAddress()), 8, 16, QLatin1Char('0'));
    return start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString RecordingFileName::firstFree(const QDir& folder, const QString& base,
                                     const QString& extension)
{
    const QString path = folder.absolutePath() + QLatin1Char('/') + base;
    // The extension only takes part in the test; the returned path lacks it. No file is created,
    // so the name stays free until the caller writes one.
    if (!QFileInfo::exists(path + extension))
        return path;
    for (int counter = 1;; ++counter) {
        const QString numbered = path + QLatin1Char('_') + QString::number(counter);
        if (!QFileInfo::exists(numbered + extension))
            return numbered;
    }
}
