// SPDX-License-Identifier: GPL-3.0-or-later
#include "VoiceNoteDetails.h"

#include "AudioDataEntry.h"
#include "Device.h"
#include "FieldDataEntry.h"
#include "FieldStatisticsFormat.h"
#include "VoiceNoteMarks.h"

#include <QLocale>

#include <cmath>

using Format = FieldStatisticsFormat;

// Turns a voice note, a list of recordings and a device into the pane's texts. A setter stores its
// input and ends in update(), which drops its old connections, works everything out anew with
// VoiceNoteMarks' static functions and emits detailsChanged() only when something differs. The
// signals of the entries it watches lead back to update(), so a read started in one pass is told
// about in a later one.
VoiceNoteDetails::VoiceNoteDetails(QObject* parent) : QObject(parent) {}

AudioDataEntry* VoiceNoteDetails::note() const
{
    return m_note;
}

void VoiceNoteDetails::setNote(AudioDataEntry* note)
{
    if (note == m_note)
        return;
    m_note = note;
    // A new note may have a recording read again, even one already tried for the note before.
    m_reading.clear();
    emit noteChanged();
    update();
}

QList<QObject*> VoiceNoteDetails::entries() const
{
    QList<QObject*> list;
    for (const QPointer<QObject>& entry : m_entries)
        if (entry)
            list.append(entry.data());
    return list;
}

void VoiceNoteDetails::setEntries(const QList<QObject*>& entries)
{
    m_entries.clear();
    for (QObject* entry : entries)
        m_entries.append(entry);
    emit entriesChanged();
    update();
}

QObject* VoiceNoteDetails::device() const
{
    return m_device;
}

void VoiceNoteDetails::setDevice(QObject* device)
{
    auto* link = qobject_cast<Device*>(device);
    if (link == m_device)
        return;
    // m_reading stays as it is: exchanging one device for another does not repeat a read already
    // tried, while a device that arrives after none lets update() start the first.
    m_device = link;
    emit deviceChanged();
    update();
}

FieldDataEntry* VoiceNoteDetails::fieldEntry() const
{
    return m_field;
}

double VoiceNoteDetails::noteTime() const
{
    return VoiceNoteMarks::startOf(m_note);
}

QList<DataEntry*> VoiceNoteDetails::candidates() const
{
    QList<DataEntry*> list;
    for (const QPointer<QObject>& entry : m_entries)
        if (auto* dataEntry = qobject_cast<DataEntry*>(entry.data()))
            list.append(dataEntry);
    return list;
}

void VoiceNoteDetails::watch(QObject* entry)
{
    if (auto* data = qobject_cast<DataEntry*>(entry)) {
        // Kept in m_watched so that the next update() can drop them. The queued destroyed() runs
        // update() from the event loop, after the entry's destructor has returned, not in the
        // middle of it.
        m_watched << connect(data, &DataEntry::loadedChanged, this, &VoiceNoteDetails::update)
                  << connect(data, &DataEntry::loadingChanged, this, &VoiceNoteDetails::update)
                  << connect(data, &QObject::destroyed, this, &VoiceNoteDetails::update,
                             Qt::QueuedConnection);
    }
    if (auto* field = qobject_cast<FieldDataEntry*>(entry))
        m_watched << connect(field, &FieldDataEntry::fieldReadingsChanged, this,
                             &VoiceNoteDetails::update);
}

void VoiceNoteDetails::update()
{
    // What is watched depends on the note and on the recording found below, so it is built up from
    // nothing; without the disconnect each pass would add one more call per signal.
    for (const QMetaObject::Connection& connection : qAsConst(m_watched))
        disconnect(connection);
    m_watched.clear();

    QString start;
    QString length;
    QString fieldText;
    FieldDataEntry* field = nullptr;
    FieldDataEntry* read = nullptr; // to be read from the device, once the texts are out
    if (m_note) {
        watch(m_note);
        const QDateTime time = m_note->dateTime();
        start = time.isValid() ? tr("Started %1").arg(Format::localTime(time))
                               : tr("Started: no time stamp");
        const double seconds = VoiceNoteMarks::lengthOf(m_note);
        if (seconds >= 0)
            length = tr("Length %1 s").arg(QLocale().toString(seconds, 'f', 1));

        const QList<DataEntry*> entries = candidates();
        field = VoiceNoteMarks::spokenIn(*m_note, entries);
        FieldDataEntry* toRead = field ? nullptr : VoiceNoteMarks::fieldToRead(*m_note, entries);
        if (toRead) {
            // Watched even when no read starts here, so that a load begun elsewhere refreshes the
            // texts too.
            watch(toRead);
            // One read for the note; one that failed is not tried again for it.
            if (m_reading != toRead && m_device) {
                // Set before the load() at the end, whose signals may come back into update().
                // When load() returns false, update() runs once more, finds the recording already
                // in m_reading and starts nothing, which ends the recursion.
                m_reading = toRead;
                read = toRead;
            }
        }
        if (field) {
            watch(field);
            // Whole seconds: a recording of 10:02:52 and a note of 10:15:32 give 760, told as
            // 0:12:40.
            const qint64 into = field->dateTime().secsTo(time);
            fieldText = tr("Spoken %1 into the field recording of %2")
                            .arg(Format::duration(into), Format::clockTime(field->dateTime()));
        } else if (read || (toRead && toRead->isLoading())) {
            fieldText = tr("Looking for its field recording");
        } else if (toRead) {
            // Reached after a read that ended without loading, and also while there is no device
            // to read from.
            fieldText = tr("Its field recording could not be read");
        } else {
            fieldText = tr("Not spoken during a field recording");
        }
    }
    if (start != m_startText || length != m_lengthText || fieldText != m_fieldText ||
        field != m_field) {
        m_startText = start;
        m_lengthText = length;
        m_fieldText = fieldText;
        m_field = field;
        emit detailsChanged();
    }
    // The read's signals come back here.
    if (read && !read->load(m_device, false))
        update();
}
