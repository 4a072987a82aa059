// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QString>

class DataEntry;

// What went wrong in a run over many recordings, as one line: the first problem in full and how
// many more there were ("could not read the field recording of 2026-11-04 15:00:00: the meter
// stopped answering (and 2 more)"). describe() names a recording in such messages.
class KORVANEEXPORT_EXPORT ProblemTally
{
public:
    void add(const QString& problem);
    int count() const { return m_count; }
    const QString& first() const { return m_first; }
    // The first problem, with " (and N more)" after it when there were others; more names what
    // there were more of (" (and N more problems)"). Empty without problems.
    QString summary(const QString& more = QString()) const;

    // "the field recording of 2026-11-04 15:00:00", or "the audio recording at
    // 0xf0000008 (no time stamp)" for one whose stamp could not be read.
    static QString describe(const DataEntry* entry);

private:
    QString m_first;
    int m_count = 0;
};
