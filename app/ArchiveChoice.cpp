// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveChoice.h"

// Keeps the chosen ids and the count of field recordings in step: m_fieldCount moves only when an
// id really enters or leaves the set. Adding one field recording twice, along with a voice note,
// therefore counts 1, and a call that changes nothing emits nothing.
bool ArchiveChoice::set(const ArchiveRows::Recording& recording, bool chosen)
{
    if (chosen == m_ids.contains(recording.id))
        return false;
    if (chosen)
        m_ids.insert(recording.id);
    else
        m_ids.remove(recording.id);
    m_fieldCount += recording.isField() ? (chosen ? 1 : -1) : 0;
    emit changed();
    return true;
}

bool ArchiveChoice::add(const QVector<const ArchiveRows::Recording*>& recordings)
{
    const int before = m_ids.size();
    for (const ArchiveRows::Recording* recording : recordings) {
        const int size = m_ids.size();
        m_ids.insert(recording->id);
        if (m_ids.size() != size && recording->isField())
            ++m_fieldCount;
    }
    if (m_ids.size() == before)
        return false;
    emit changed();
    return true;
}

bool ArchiveChoice::clear()
{
    if (m_ids.isEmpty())
        return false;
    m_ids.clear();
    m_fieldCount = 0;
    emit changed();
    return true;
}
