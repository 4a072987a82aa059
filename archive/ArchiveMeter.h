// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// A meter the archive knows, with what users set for it.
struct ArchiveMeter
{
    quint32 barcode = 0;
    QString name;     // empty: none set
    QDate calibrated; // invalid: none set
};
