// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProblemTally.h"

#include "DataEntry.h"

void ProblemTally::add(const QString& problem)
{
    // Only the call that finds the count at zero stores its text; later calls just raise the
    // count.
    if (m_count++ == 0)
        m_first = problem;
}

QString ProblemTally::summary(const QString& more) const
{
    if (m_count <= 1)
        return m_first;
    // The arguments fill only the suffix, so a "%1" inside the first problem's text stays as it
    // is.
    return m_first + QStringLiteral(" (and %1 more%2)")
                         .arg(m_count - 1)
                         .arg(more.isEmpty() ? QString() : QLatin1Char(' ') + more);
}

QString ProblemTally::describe(const DataEntry* entry)
{
    const QString kind =
        entry->type() == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field");
    // Without a valid time the address identifies the recording, zero-padded to eight digits:
    // 0x1000 reads 0x00001000.
    if (!entry->dateTime().isValid())
        return QStringLiteral("the %1 recording at 0x%2 (no time stamp)")
            .arg(kind)
            .arg(qulonglong(entry->absoluteAddress()), 8, 16, QLatin1Char('0'));
    return QStringLiteral("the %1 recording of %2")
        .arg(kind, entry->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
