// SPDX-License-Identifier: GPL-3.0-or-later
#include "VoiceNoteMarks.h"

#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "FieldStatisticsFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {
// The objects of a list of guarded pointers that still exist.
template<typename T> QList<QObject*> living(const QList<QPointer<T>>& pointers)
{
    QList<QObject*> list;
    for (const QPointer<T>& pointer : pointers) {
        if (pointer)
            list.append(pointer.data());
    }
    return list;
}
} // namespace

VoiceNoteMarks::VoiceNoteMarks(QObject* parent) : QObject(parent) {}

FieldDataEntry* VoiceNoteMarks::fieldEntry() const
{
    return m_field;
}

void VoiceNoteMarks::setFieldEntry(FieldDataEntry* entry)
{
    if (entry == m_field)
        return;
    // On the first call the connection is still empty, which disconnect() accepts and answers with
    // false.
    disconnect(m_readingsConnection);
    m_field = entry;
    // A recording still being written grows over notes spoken after its last reading so far.
    if (entry)
        m_readingsConnection =
            connect(entry, &FieldDataEntry::fieldReadingsChanged, this, &VoiceNoteMarks::update);
    emit fieldEntryChanged();
    update();
}

QList<QObject*> VoiceNoteMarks::entries() const
{
    return living(m_entries);
}

// The new list is not compared with the old one, so each call emits entriesChanged() and matches
// again; notesChanged() still depends on the result.
void VoiceNoteMarks::setEntries(const QList<QObject*>& entries)
{
    m_entries.clear();
    for (QObject* entry : entries)
        m_entries.append(entry);
    emit entriesChanged();
    update();
}

QList<QObject*> VoiceNoteMarks::notes() const
{
    return living(m_notes);
}

bool VoiceNoteMarks::startsWithin(const QDateTime& noteStart, const QDateTime& first,
                                  const QDateTime& last)
{
    if (!noteStart.isValid() || !first.isValid() || !last.isValid())
        return false;
    // Compared as points in time, so stamps given in different time zones are still ordered
    // rightly. With a span ending at 10:30:00.000, a note of exactly that time counts and one a
    // millisecond later does not.
    const qint64 at = noteStart.toMSecsSinceEpoch();
    return at >= first.toMSecsSinceEpoch() && at <= last.toMSecsSinceEpoch();
}

QList<AudioDataEntry*> VoiceNoteMarks::match(const FieldDataEntry& field,
                                             const QList<DataEntry*>& entries)
{
    QList<AudioDataEntry*> notes;
    const QDateTime first = field.dateTime();
    if (!first.isValid())
        return notes;
    // Without readings the span is the stamp alone.
    QDateTime last = first;
    const QList<FieldReading*> readings = field.fieldReadings();
    // Takes the last element for the latest reading, so the readings must be in time order. The
    // max() keeps the span from ending before it begins: a stamp of 10:00:00 with a last reading
    // of 09:59:58 leaves 10:00:00 alone.
    if (!readings.isEmpty())
        last = std::max(first, QDateTime::fromMSecsSinceEpoch(readings.last()->msecsSinceEpoch()));
    for (DataEntry* entry : entries) {
        auto* note = qobject_cast<AudioDataEntry*>(entry);
        if (note && startsWithin(note->dateTime(), first, last))
            notes.append(note);
    }
    // Stable, so notes with equal stamps keep their order in entries; matching the same entries
    // again gives the same list, and update() sees no change.
    std::stable_sort(notes.begin(), notes.end(), [](AudioDataEntry* a, AudioDataEntry* b) {
        return a->dateTime() < b->dateTime();
    });
    return notes;
}

// Asks match() about each recording with this note as the only entry, so both directions follow
// one rule. Where spans overlap, the first recording in the order of entries wins.
FieldDataEntry* VoiceNoteMarks::spokenIn(const AudioDataEntry& note,
                                         const QList<DataEntry*>& entries)
{
    // match() wants pointers that are not const, but only reads the note's stamp.
    auto* audio = const_cast<AudioDataEntry*>(&note);
    for (DataEntry* entry : entries) {
        auto* field = qobject_cast<FieldDataEntry*>(entry);
        if (field && !match(*field, {audio}).isEmpty())
            return field;
    }
    return nullptr;
}

FieldDataEntry* VoiceNoteMarks::fieldToRead(const AudioDataEntry& note,
                                            const QList<DataEntry*>& entries)
{
    const QDateTime start = note.dateTime();
    if (!start.isValid())
        return nullptr;
    FieldDataEntry* latest = nullptr;
    for (DataEntry* entry : entries) {
        auto* field = qobject_cast<FieldDataEntry*>(entry);
        if (field && field->dateTime().isValid() && field->dateTime() <= start &&
            (!latest || field->dateTime() > latest->dateTime()))
            latest = field;
    }
    // Only the latest is considered. With recordings of 09:00 and 10:00 and a note of 10:15, the
    // one of 10:00 is named if unread; once it is loaded the answer is null, even if the one of
    // 09:00 was never read.
    return latest && !latest->isLoaded() ? latest : nullptr;
}

double VoiceNoteMarks::startOf(QObject* note)
{
    auto* entry = qobject_cast<DataEntry*>(note);
    if (!entry || !entry->dateTime().isValid())
        return std::nan("");
    // Exact, since milliseconds since the epoch stay far below the 2^53 up to which a double holds
    // whole numbers.
    return double(entry->dateTime().toMSecsSinceEpoch());
}

double VoiceNoteMarks::lengthOf(QObject* note)
{
    auto* entry = qobject_cast<AudioDataEntry*>(note);
    if (!entry || !entry->isLoaded())
        return -1;
    // Were the format 8000 samples a second of 2 bytes in one channel, this would be 16000, and
    // 41600 bytes of data would last 2.6 s.
    const int bytesPerSecond =
        AudioDataEntry::SampleRate * AudioDataEntry::BytesPerSample * AudioDataEntry::Channels;
    return double(entry->rawData().size()) / bytesPerSecond;
}

QString VoiceNoteMarks::describe(QObject* note)
{
    auto* entry = qobject_cast<AudioDataEntry*>(note);
    if (!entry)
        return QString();
    const QString start = FieldStatisticsFormat::clockTime(entry->dateTime());
    const double length = lengthOf(entry);
    // Only the -1 of a note not loaded counts as loading; a loaded note without data is told as
    // 0.0 s.
    if (length < 0)
        return tr("Voice note %1, loading").arg(start);
    return tr("Voice note %1, %2 s").arg(start, QLocale().toString(length, 'f', 1));
}

void VoiceNoteMarks::update()
{
    QList<AudioDataEntry*> found;
    if (m_field) {
        QList<DataEntry*> candidates;
        for (const QPointer<QObject>& entry : m_entries) {
            // The cast gives null for a deleted entry as well as for an object of another type, so
            // both drop out here.
            if (auto* dataEntry = qobject_cast<DataEntry*>(entry.data()))
                candidates.append(dataEntry);
        }
        found = match(*m_field, candidates);
    }
    QList<QPointer<AudioDataEntry>> notes;
    for (AudioDataEntry* note : found)
        notes.append(note);
    // A growing recording comes here with each change of its readings, mostly with the same notes,
    // and then nothing is announced. A note deleted since the last pass has become null in
    // m_notes, so the lists differ and notesChanged() goes out.
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}
