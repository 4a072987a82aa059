// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

// Which archived recordings a listing takes; an empty field takes all.
struct ArchiveFilter
{
    QString id;          // one recording
    quint32 barcode = 0; // 0: every meter
    QDateTime since;     // start at or after (recordings without a stamp are left out)
    QDateTime until;     // start before
    QString site;        // site contains this text, case aside
    // The listing's order reversed: those without a stamp first, then oldest first.
    bool oldestFirst = false;
};
