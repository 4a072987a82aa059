// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveSelection.h"

#include "Archive.h"
#include "ArchiveRows.h"
#include "DataEntry.h"
#include "LimitBasis.h"

// Swaps the shown recording and its decoded entries in one step and announces the result with a
// single changed(), on which every property depends. show() sets the old entries aside, fills the
// members anew from the archive and the rows, signals, and only then disposes of the old entries.
// update() replaces the record alone and leaves the decoded entries as they are.
ArchiveSelection::ArchiveSelection(const ArchiveRows* rows, QObject* parent)
    : QObject(parent), m_rows(rows)
{
}

QList<QObject*> ArchiveSelection::voiceNotes() const
{
    QList<QObject*> notes;
    for (const QPointer<DataEntry>& note : m_voiceNotes) {
        // A QPointer turns null when its entry is destroyed elsewhere; such a note drops out of
        // the list.
        if (note)
            notes.append(note.data());
    }
    return notes;
}

QString ArchiveSelection::meterTitle() const
{
    return m_recording.id.isEmpty() ? QString() : m_rows->titleOf(m_recording.barcode);
}

double ArchiveSelection::chartScale() const
{
    return LimitBasis::chartScale(m_recording.isPublic);
}

bool ArchiveSelection::show(Archive* archive, const QString& id)
{
    QList<QPointer<DataEntry>> previous = m_voiceNotes;
    previous.append(m_entry);
    m_voiceNotes.clear();
    m_entry.clear();
    m_recording = ArchivedRecording();
    bool ok = true;
    if (!id.isEmpty()) {
        ok = archive && archive->find(id, &m_recording);
        if (ok)
            m_entry = archive->entry(m_recording.id, this);
        ok = ok && m_entry;
        // find() may have filled the record before decoding failed, so it is emptied again.
        if (!ok)
            m_recording = ArchivedRecording();
    }
    const ArchiveRows::Recording* shown = ok ? m_rows->recording(m_recording.id) : nullptr;
    // Untimed recordings have day 0, so matching them by day would mean nothing.
    if (shown && shown->isField() && shown->timed) {
        QStringList notes;
        m_rows->forEach([&](const ArchiveRows::Recording& recording) {
            if (recording.kind == DataEntry::Audio && recording.barcode == shown->barcode &&
                recording.timed && recording.day == shown->day)
                notes.append(recording.id);
        });
        for (const QString& note : qAsConst(notes)) {
            if (DataEntry* entry = archive->entry(note, this))
                m_voiceNotes.append(entry);
        }
    }
    emit changed();
    // The panes let go of the old entries on changed(); they go once they have.
    for (const QPointer<DataEntry>& entry : qAsConst(previous)) {
        if (entry)
            entry->deleteLater();
    }
    return ok;
}

void ArchiveSelection::update(const ArchivedRecording& recording)
{
    // Edits to a recording other than the shown one must not replace it.
    if (recording.id != m_recording.id)
        return;
    m_recording = recording;
    emit changed();
}
