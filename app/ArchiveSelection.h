// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchivedRecording.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class Archive;
class ArchiveRows;
class DataEntry;

// The recording the archive view shows: decoded as a read from the meter decodes it, with what
// users wrote about it and its meter's title; for a field recording, the same meter's archived
// voice notes of its day, decoded, for its graph to mark those spoken while it ran.
class ArchiveSelection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY changed)
    Q_PROPERTY(DataEntry* entry READ entry NOTIFY changed)
    Q_PROPERTY(QList<QObject*> voiceNotes READ voiceNotes NOTIFY changed)
    Q_PROPERTY(QString site READ site NOTIFY changed)
    Q_PROPERTY(QString operatorName READ operatorName NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString meterTitle READ meterTitle NOTIFY changed)
    Q_PROPERTY(bool isPublic READ isPublic NOTIFY changed)
    Q_PROPERTY(double chartScale READ chartScale NOTIFY changed)

public:
    // rows: where the meters' titles and the voice notes are found; it outlives the selection.
    explicit ArchiveSelection(const ArchiveRows* rows, QObject* parent = nullptr);

    const ArchivedRecording& recording() const { return m_recording; }
    QString id() const { return m_recording.id; }
    DataEntry* entry() const { return m_entry.data(); }
    QList<QObject*> voiceNotes() const;
    QString site() const { return m_recording.site; }
    QString operatorName() const { return m_recording.operatorName; }
    QString note() const { return m_recording.note; }
    QString meterTitle() const;
    bool isPublic() const { return m_recording.isPublic; }
    double chartScale() const;

    // Shows the recording id of archive (null: none open); an empty id shows nothing. False,
    // showing nothing, when it cannot be found or decoded (the archive says why). A voice note
    // that cannot be read is left unmarked; the recording is shown all the same.
    bool show(Archive* archive, const QString& id);
    // The shown recording as the archive holds it now (what users wrote about it).
    void update(const ArchivedRecording& recording);
    // Its meter's title may have changed.
    void meterChanged() { emit changed(); }

signals:
    void changed();

private:
    const ArchiveRows* m_rows;
    ArchivedRecording m_recording;
    QPointer<DataEntry> m_entry;             // child
    QList<QPointer<DataEntry>> m_voiceNotes; // children, decoded like m_entry
};
