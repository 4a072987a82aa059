// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingDescription.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"

#include <QLocale>
#include <QStringList>

namespace {

// Undefined has a case of its own in place of a default, so that a compiler can point out a type
// added later; such a type would also get the last text.
QString kindOf(const DataEntry* entry)
{
    switch (entry->type()) {
    case DataEntry::Field:
        return RecordingDescription::tr("Field recording");
    case DataEntry::Audio:
        return RecordingDescription::tr("Voice note");
    case DataEntry::Undefined:
        break;
    }
    return RecordingDescription::tr("Recording of unknown kind");
}

QString readingsText(int count)
{
    return count == 1 ? RecordingDescription::tr("1 reading")
                      : RecordingDescription::tr("%1 readings").arg(count);
}

QString lengthText(int bytes)
{
    // Rounding to whole seconds comes before the split into minutes, so 59.6 s becomes 60 and
    // reads "1 min 0 s", not "60 seconds". Less than half a second reads "0 seconds".
    const int seconds =
        qRound(double(bytes) / (AudioDataEntry::BytesPerSample * AudioDataEntry::SampleRate));
    if (seconds < 60)
        return seconds == 1 ? RecordingDescription::tr("1 second")
                            : RecordingDescription::tr("%1 seconds").arg(seconds);
    return RecordingDescription::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

RecordingDescription::RecordingDescription(QObject* parent) : QObject(parent) {}

DataEntry* RecordingDescription::entry() const
{
    return m_entry;
}

void RecordingDescription::setEntry(DataEntry* entry)
{
    if (entry == m_entry)
        return;
    // All the old entry's connections must go, or its signals would still call update() for a
    // recording that is no longer described.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_entry = entry;
    if (entry) {
        // The braced list compiles only while these signals share one signature; one with other
        // parameters needs its own connect().
        for (auto signal : {&DataEntry::headerChanged, &DataEntry::loadedChanged,
                            &DataEntry::loadingChanged, &DataEntry::validChanged})
            m_connections << connect(entry, signal, this, &RecordingDescription::update);
        if (auto* field = qobject_cast<FieldDataEntry*>(entry))
            m_connections << connect(field, &FieldDataEntry::fieldReadingsChanged, this,
                                     &RecordingDescription::update);
        if (auto* audio = qobject_cast<AudioDataEntry*>(entry))
            m_connections << connect(audio, &AudioDataEntry::audioDataAvailable, this,
                                     &RecordingDescription::update);
        // QPointer is cleared before destroyed() is emitted, so update() finds no entry here and
        // the text becomes empty.
        m_connections << connect(entry, &QObject::destroyed, this, &RecordingDescription::update);
    }
    emit entryChanged();
    update();
}

QString RecordingDescription::describe(const DataEntry* entry)
{
    if (!entry)
        return QString();
    QStringList parts{kindOf(entry)};
    const QDateTime time = entry->dateTime();
    parts << (time.isValid() ? QLocale().toString(
                                   time, tr("d MMMM yyyy hh:mm", "date and time of a recording"))
                             : tr("no time stamp"));
    // Loading is asked first, so a recording being read says so whatever its other flags hold.
    // Validity counts only once it is loaded; one that is neither loading nor loaded gets just its
    // kind and time.
    if (entry->isLoading()) {
        parts << tr("loading");
    } else if (entry->isLoaded() && !entry->isValid()) {
        parts << tr("unreadable");
    } else if (entry->isLoaded()) {
        if (auto* field = qobject_cast<const FieldDataEntry*>(entry))
            parts << readingsText(field->fieldReadings().size());
        else if (auto* audio = qobject_cast<const AudioDataEntry*>(entry))
            parts << lengthText(audio->rawData().size());
    }
    return parts.join(QStringLiteral(", "));
}

void RecordingDescription::update()
{
    // Every signal leads to a full rebuild of the text, and the comparison below drops the ones
    // that change no word of it.
    const QString text = describe(m_entry);
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}
