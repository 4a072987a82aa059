// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class AudioDataEntry;
class DataEntry;
class FieldDataEntry;

// The voice notes spoken during a field recording, for the marks on its graph: every audio
// recording whose start lies within the field recording's span, from the field recording's
// stamp to its last reading (both ends included). A stamp that is not valid, the note's or the
// field recording's, never matches. The notes follow the field recording while it grows, and
// the list of recordings when the catalogue changes.
class VoiceNoteMarks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        FieldDataEntry* fieldEntry READ fieldEntry WRITE setFieldEntry NOTIFY fieldEntryChanged)
    // The recordings to look through (the session's catalogue); others than voice notes are
    // passed over.
    Q_PROPERTY(QList<QObject*> entries READ entries WRITE setEntries NOTIFY entriesChanged)
    // The matching voice notes, oldest first.
    Q_PROPERTY(QList<QObject*> notes READ notes NOTIFY notesChanged)

public:
    explicit VoiceNoteMarks(QObject* parent = nullptr);

    FieldDataEntry* fieldEntry() const;
    void setFieldEntry(FieldDataEntry* entry);
    QList<QObject*> entries() const;
    void setEntries(const QList<QObject*>& entries);
    QList<QObject*> notes() const;

    // Whether a note started at noteStart falls within the span first..last.
    static bool startsWithin(const QDateTime& noteStart, const QDateTime& first,
                             const QDateTime& last);
    // The voice notes of entries that fall within the field recording, oldest first.
    static QList<AudioDataEntry*> match(const FieldDataEntry& field,
                                        const QList<DataEntry*>& entries);

    // The field recording a note was spoken in: the one of entries whose span (as match() sees
    // it) holds the note's start; null when none does. A field recording not read yet spans its
    // stamp alone: fieldToRead() names the one to read first.
    static FieldDataEntry* spokenIn(const AudioDataEntry& note, const QList<DataEntry*>& entries);
    // The field recording that may hold the note, when it has not been read yet: the latest of
    // entries that started no later than the note; null when there is none, or it is read.
    static FieldDataEntry* fieldToRead(const AudioDataEntry& note,
                                       const QList<DataEntry*>& entries);

    // The note's start in milliseconds since the epoch (the chart's x), NaN without a stamp.
    Q_INVOKABLE static double startOf(QObject* note);
    // The note's length in seconds once loaded; -1 before.
    Q_INVOKABLE static double lengthOf(QObject* note);
    // "Voice note 10:15:32, 2.6 s" (local time), "Voice note 10:15:32, loading" before the
    // length is known.
    Q_INVOKABLE static QString describe(QObject* note);

signals:
    void fieldEntryChanged();
    void entriesChanged();
    void notesChanged();

private:
    void update();

    QPointer<FieldDataEntry> m_field;
    QMetaObject::Connection m_readingsConnection;
    QList<QPointer<QObject>> m_entries;
    QList<QPointer<AudioDataEntry>> m_notes;
};
