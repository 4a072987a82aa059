// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataEntryPresenter.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"

#include <cmath>

// Every way of selecting an entry ends in setDataEntry(), which drops the old focus time, swaps
// the entry and its destroyed() connection, then notifies. NaN stands for no focus time and is
// tested with std::isnan(), since NaN equals nothing, itself included. The typed getters cast the
// one stored pointer, so a null or differently typed entry reads as null.
DataEntryPresenter::DataEntryPresenter(QObject* parent) : QObject(parent), m_focusTime(std::nan(""))
{
}

DataEntryPresenter::PresenterMode DataEntryPresenter::mode() const
{
    if (!m_entry)
        return Nothing;
    switch (m_entry->type()) {
    case DataEntry::Field:
        return Field;
    case DataEntry::Audio:
        return Audio;
    default:
        return Unknown;
    }
}

DataEntry* DataEntryPresenter::dataEntry() const
{
    return m_entry.data();
}

FieldDataEntry* DataEntryPresenter::fieldDataEntry() const
{
    return qobject_cast<FieldDataEntry*>(m_entry.data());
}

AudioDataEntry* DataEntryPresenter::audioDataEntry() const
{
    return qobject_cast<AudioDataEntry*>(m_entry.data());
}

void DataEntryPresenter::setDataEntry(DataEntry* dataEntry)
{
    clearFocus();
    // Otherwise the deletion of an entry selected earlier would still announce a change here.
    disconnect(m_destroyedConnection);
    m_entry = dataEntry;
    // By the time destroyed() is emitted the weak pointer is already null, so the screens read
    // Nothing when they follow the signal.
    if (dataEntry)
        m_destroyedConnection =
            connect(dataEntry, &QObject::destroyed, this, &DataEntryPresenter::dataEntryChanged);
    emit dataEntryChanged();
}

void DataEntryPresenter::setFieldDataEntry(FieldDataEntry* fieldDataEntry)
{
    setDataEntry(fieldDataEntry);
}

void DataEntryPresenter::setAudioDataEntry(AudioDataEntry* audioDataEntry)
{
    setDataEntry(audioDataEntry);
}

void DataEntryPresenter::showAt(DataEntry* entry, double msecs)
{
    setDataEntry(entry);
    // The selection has changed by now even for a NaN moment. The time is set last because
    // setDataEntry() clears it.
    if (!entry || std::isnan(msecs))
        return;
    m_focusTime = msecs;
    emit focusTimeChanged();
}

void DataEntryPresenter::clearFocus()
{
    if (std::isnan(m_focusTime))
        return;
    m_focusTime = std::nan("");
    emit focusTimeChanged();
}
