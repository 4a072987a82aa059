// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

// One entry of the record of a recording or a meter: its import, or one change of what users
// wrote about it. Nothing in the record is ever changed or taken out; the newest change of a
// field is its value.
struct ArchiveChange
{
    enum class Kind
    {
        Imported, // the recording came into the archive (field and values empty)
        Changed,
        Grown, // a later read gave more of it: field "bytes", the lengths before and after
    };
    Kind kind = Kind::Changed;
    QString field;    // "site", "operator", "note"; a meter's "name", "calibrated" (yyyy-MM-dd)
    QString oldValue; // empty: there was none
    QString newValue; // empty: cleared
    QDateTime when;   // UTC
    QString account;  // on a server its database role, in a SQLite file the user of the system
    QString program;  // "Korvane 2.4.2"
};
