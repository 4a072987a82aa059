// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class AudioDataEntry;
class DataEntry;
class Device;
class FieldDataEntry;

// What the voice-note pane tells about a note: when it started, how long it is, and the field
// recording it was spoken in (VoiceNoteMarks' rule: the recording whose span holds the note's
// start), with how far into it. A field recording not read yet could hold the note only up to
// its stamp: the one that may hold it is read from the device first (once), and the texts follow
// when it is in. The texts follow the note's loading and the field recording's growth.
class VoiceNoteDetails : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AudioDataEntry* note READ note WRITE setNote NOTIFY noteChanged)
    // The recordings to look through for the field recording (the session's catalogue).
    Q_PROPERTY(QList<QObject*> entries READ entries WRITE setEntries NOTIFY entriesChanged)
    // Where a field recording is read from to tell; none: only recordings read already count.
    // (Named apart from the screens' own device, which a binding inside the object could not
    // reach under a property of that name.)
    Q_PROPERTY(QObject* session READ device WRITE setDevice NOTIFY deviceChanged)
    // "Started 2026-11-04 10:15:32" (local time); "Started: no time stamp".
    Q_PROPERTY(QString startText READ startText NOTIFY detailsChanged)
    // "Length 2.6 s" once the note is loaded; empty before.
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY detailsChanged)
    Q_PROPERTY(FieldDataEntry* fieldEntry READ fieldEntry NOTIFY detailsChanged)
    // "Spoken 0:12:40 into the field recording of 10:02:52", "Not spoken during a field
    // recording", "Looking for its field recording" while one is read; empty without a note.
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY detailsChanged)
    // The note's start in milliseconds since the epoch; NaN without a stamp.
    Q_PROPERTY(double noteTime READ noteTime NOTIFY detailsChanged)

public:
    explicit VoiceNoteDetails(QObject* parent = nullptr);

    AudioDataEntry* note() const;
    void setNote(AudioDataEntry* note);
    QList<QObject*> entries() const;
    void setEntries(const QList<QObject*>& entries);
    QObject* device() const;
    void setDevice(QObject* device);

    QString startText() const { return m_startText; }
    QString lengthText() const { return m_lengthText; }
    FieldDataEntry* fieldEntry() const;
    QString fieldText() const { return m_fieldText; }
    double noteTime() const;

signals:
    void noteChanged();
    void entriesChanged();
    void deviceChanged();
    void detailsChanged();

private:
    QList<DataEntry*> candidates() const;
    void watch(QObject* entry);
    void update();

    QPointer<AudioDataEntry> m_note;
    QList<QPointer<QObject>> m_entries;
    QPointer<Device> m_device;
    QPointer<FieldDataEntry> m_field;
    QPointer<FieldDataEntry> m_reading; // the field recording read to tell, while it loads
    QList<QMetaObject::Connection> m_watched;
    QString m_startText;
    QString m_lengthText;
    QString m_fieldText;
};
