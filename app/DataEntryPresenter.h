// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class AudioDataEntry;
class DataEntry;
class FieldDataEntry;

// The recording the user has selected, and which kind of pane shows it. The screens write the
// selection through any of the three entry properties (they all set the same single entry) and
// read it back typed: fieldDataEntry is the entry only while it is a field recording,
// audioDataEntry only while it is an audio recording.
//
// The presenter does not own the entry. It holds it weakly: when the catalogue deletes the entry
// (a fresh catalogue, a disconnect), the presenter reads as Nothing and says so through
// dataEntryChanged(), so no pane is left bound to a dead recording.
class DataEntryPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PresenterMode mode READ mode NOTIFY dataEntryChanged)
    Q_PROPERTY(DataEntry* dataEntry READ dataEntry WRITE setDataEntry NOTIFY dataEntryChanged)
    Q_PROPERTY(FieldDataEntry* fieldDataEntry READ fieldDataEntry WRITE setFieldDataEntry NOTIFY
                   dataEntryChanged)
    Q_PROPERTY(AudioDataEntry* audioDataEntry READ audioDataEntry WRITE setAudioDataEntry NOTIFY
                   dataEntryChanged)
    // The moment (milliseconds since the epoch) that the field pane is to show its chart about,
    // as showAt() asked for it; NaN when none is asked for. Another selection forgets it.
    Q_PROPERTY(double focusTime READ focusTime NOTIFY focusTimeChanged)

public:
    enum PresenterMode
    {
        Nothing = 0, // no entry is held
        Field = 1,   // a field recording
        Audio = 2,   // an audio recording
        Unknown = 3, // an entry of any other type
    };
    Q_ENUM(PresenterMode)

    explicit DataEntryPresenter(QObject* parent = nullptr);

    PresenterMode mode() const;
    DataEntry* dataEntry() const;
    FieldDataEntry* fieldDataEntry() const;
    AudioDataEntry* audioDataEntry() const;

    // Each setter stores the entry (null included) and emits dataEntryChanged(), also when the
    // entry is the one already held.
    void setDataEntry(DataEntry* dataEntry);
    void setFieldDataEntry(FieldDataEntry* fieldDataEntry);
    void setAudioDataEntry(AudioDataEntry* audioDataEntry);

    double focusTime() const { return m_focusTime; }
    // Selects the entry and asks for its chart about the moment msecs (a voice note's start).
    Q_INVOKABLE void showAt(DataEntry* entry, double msecs);
    // The pane has shown the moment asked for.
    Q_INVOKABLE void clearFocus();

signals:
    void dataEntryChanged();
    void focusTimeChanged();

private:
    QPointer<DataEntry> m_entry;
    double m_focusTime;
    QMetaObject::Connection m_destroyedConnection;
};
