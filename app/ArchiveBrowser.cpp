// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveBrowser.h"

#include "Calibration.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "DataEntry.h"
#include "DeviceID.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "LimitBasis.h"
#include "SurveyReport.h"

#include <QDir>
#include <QImageReader>
#include <QSettings>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// Where this run's archive is: KORVANE_ARCHIVE, else the settings' archive/location, else the
// default file. The one place the desktop program's archive view finds its archive.
bool archiveLocation(ArchiveLocation* location, QString* error)
{
    const QString given = qEnvironmentVariable("KORVANE_ARCHIVE");
    if (!given.isEmpty())
        return ArchiveLocation::parse(given, location, error);
    return ArchiveLocation::parse(QSettings().value(QStringLiteral("archive/location")).toString(),
                                  location, error);
}

QString dayOf(const ArchivedRecording& recording)
{
    return recording.start.isValid() ? recording.start.toLocalTime().date().toString(DayFormat)
                                     : QString();
}

} // namespace

ArchiveBrowser::ArchiveBrowser(QObject* parent) : QObject(parent) {}

ArchiveBrowser::~ArchiveBrowser() = default;

bool ArchiveBrowser::isOpen() const
{
    return m_archive && m_archive->isOpen();
}

QString ArchiveBrowser::location() const
{
    return isOpen() ? m_archive->location().toString() : QString();
}

void ArchiveBrowser::setError(const QString& error)
{
    if (!error.isEmpty())
        qWarning("Archive: %s", qUtf8Printable(error));
    if (m_error == error)
        return;
    m_error = error;
    emit errorStringChanged();
}

void ArchiveBrowser::setSettings(ArchiveSettings* settings)
{
    if (m_settings == settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &ArchiveSettings::locationChanged, this, &ArchiveBrowser::reopen);
    emit settingsChanged();
    reopen();
}

void ArchiveBrowser::reopen()
{
    if (!isOpen())
        return; // opened where the settings say on the next reload()
    m_archive->close();
    emit openChanged();
    reload();
}

bool ArchiveBrowser::ensureOpen()
{
    if (isOpen())
        return true;
    if (!m_archive)
        m_archive = new Archive(this);
    bool opened = false;
    if (m_settings) {
        opened = m_settings->open(m_archive);
    } else {
        ArchiveLocation where;
        QString error;
        if (!archiveLocation(&where, &error)) {
            setError(tr("The archive's location cannot be used: %1").arg(error));
            return false;
        }
        opened = m_archive->open(where);
    }
    if (!opened) {
        setError(m_archive->errorString());
        return false;
    }
    emit openChanged();
    return true;
}

bool ArchiveBrowser::reload()
{
    if (!ensureOpen())
        return false;
    bool ok = false;
    QVector<ArchivedRecording> recordings = m_archive->list(ArchiveFilter(), &ok);
    if (!ok) {
        setError(m_archive->errorString());
        return false;
    }
    const QVector<ArchiveMeter> meters = m_archive->meters(&ok);
    if (!ok) {
        setError(m_archive->errorString());
        return false;
    }
    m_recordings = std::move(recordings);
    m_meters.clear();
    for (const ArchiveMeter& meter : meters)
        m_meters.insert(meter.barcode, meter);
    // What the selection shows comes from the archive too: another program may have annotated it.
    for (const ArchivedRecording& recording : qAsConst(m_recordings))
        if (recording.id == m_selected.id) {
            m_selected = recording;
            emit selectionChanged();
        }
    setError(QString());
    rebuildRows();
    return true;
}

void ArchiveBrowser::setSearch(const QString& search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    rebuildRows();
}

QString ArchiveBrowser::titleOf(quint32 barcode) const
{
    const QString name = m_meters.value(barcode).name;
    return name.isEmpty() ? DeviceID::barcodeText(barcode) : name;
}

bool ArchiveBrowser::matches(const ArchivedRecording& recording) const
{
    const QString text = m_search.trimmed();
    if (text.isEmpty())
        return true;
    const ArchiveMeter meter = m_meters.value(recording.barcode);
    for (const QString& field : {recording.site, recording.operatorName, recording.note, meter.name,
                                 DeviceID::barcodeText(recording.barcode)})
        if (field.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

void ArchiveBrowser::rebuildRows()
{
    // The meters in the order of their newest recording, each with its days, newest first; the
    // recordings without a valid stamp, which the listing puts last, end their meter's group.
    QVector<quint32> meterOrder;
    QHash<quint32, QVector<const ArchivedRecording*>> byMeter;
    for (const ArchivedRecording& recording : qAsConst(m_recordings)) {
        if (!matches(recording))
            continue;
        if (!byMeter.contains(recording.barcode))
            meterOrder.append(recording.barcode);
        byMeter[recording.barcode].append(&recording);
    }
    emit rowsAboutToChange();
    m_rows.clear();
    for (quint32 barcode : qAsConst(meterOrder)) {
        const ArchiveMeter meter = m_meters.value(barcode);
        m_rows.append(QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("meter")},
            {QStringLiteral("barcode"), barcode},
            {QStringLiteral("barcodeText"), DeviceID::barcodeText(barcode)},
            {QStringLiteral("name"), meter.name},
            {QStringLiteral("calibrated"),
             meter.calibrated.isValid() ? meter.calibrated.toString(DayFormat) : QString()},
            {QStringLiteral("title"), titleOf(barcode)},
        });
        QString day;
        bool first = true;
        for (const ArchivedRecording* recording : byMeter.value(barcode)) {
            const QString recordingDay = dayOf(*recording);
            if (first || recordingDay != day) {
                first = false;
                day = recordingDay;
                m_rows.append(QVariantMap{
                    {QStringLiteral("kind"), QStringLiteral("day")},
                    {QStringLiteral("barcode"), barcode},
                    {QStringLiteral("day"), day},
                    {QStringLiteral("title"),
                     day.isEmpty() ? tr("Without a valid time")
                                   : recording->start.toLocalTime().toString(
                                         tr("dddd, dd-MM-yyyy", "day heading in the archive"))},
                });
            }
            m_rows.append(QVariantMap{
                {QStringLiteral("kind"), QStringLiteral("recording")},
                {QStringLiteral("id"), recording->id},
                {QStringLiteral("barcode"), barcode},
                {QStringLiteral("day"), day},
                {QStringLiteral("type"), int(recording->kind)},
                {QStringLiteral("time"),
                 recording->start.isValid()
                     ? recording->start.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                     : recording->id},
                {QStringLiteral("site"), recording->site},
                {QStringLiteral("operatorName"), recording->operatorName},
                {QStringLiteral("note"), recording->note},
            });
        }
    }
    emit rowsChanged();
}

DataEntry* ArchiveBrowser::entry() const
{
    return m_entry.data();
}

QString ArchiveBrowser::meterTitle() const
{
    return m_selected.id.isEmpty() ? QString() : titleOf(m_selected.barcode);
}

double ArchiveBrowser::chartScale() const
{
    return LimitBasis::chartScale(m_selected.isPublic);
}

bool ArchiveBrowser::select(const QString& id)
{
    QList<QPointer<DataEntry>> previous = m_voiceNotes;
    previous.append(m_entry);
    m_voiceNotes.clear();
    m_entry.clear();
    m_selected = ArchivedRecording();
    bool ok = true;
    if (!id.isEmpty()) {
        ok = isOpen() && m_archive->find(id, &m_selected);
        if (ok)
            m_entry = m_archive->entry(m_selected.id, this);
        ok = ok && m_entry;
        if (!ok) {
            setError(isOpen() ? m_archive->errorString() : m_error);
            m_selected = ArchivedRecording();
        }
    }
    if (ok && m_selected.kind == DataEntry::Field && m_selected.start.isValid()) {
        // A note that cannot be read is left unmarked; the recording itself is shown all the same.
        const QString day = dayOf(m_selected);
        for (const ArchivedRecording& recording : qAsConst(m_recordings)) {
            if (recording.kind == DataEntry::Audio && recording.barcode == m_selected.barcode &&
                dayOf(recording) == day) {
                if (DataEntry* note = m_archive->entry(recording.id, this))
                    m_voiceNotes.append(note);
            }
        }
    }
    emit selectionChanged();
    // The panes let go of the old entries on selectionChanged(); they go once they have.
    for (const QPointer<DataEntry>& entry : qAsConst(previous)) {
        if (entry)
            entry->deleteLater();
    }
    return ok;
}

QList<QObject*> ArchiveBrowser::voiceNotes() const
{
    QList<QObject*> notes;
    for (const QPointer<DataEntry>& note : m_voiceNotes) {
        if (note)
            notes.append(note.data());
    }
    return notes;
}

bool ArchiveBrowser::annotate(const QString& field, const QString& text)
{
    if (!isOpen() || m_selected.id.isEmpty())
        return false;
    std::optional<QString> site, operatorName, note;
    if (field == QLatin1String("site"))
        site = text;
    else if (field == QLatin1String("operator"))
        operatorName = text;
    else if (field == QLatin1String("note"))
        note = text;
    else
        return false;
    return written(m_archive->annotate(m_selected.id, site, operatorName, note));
}

bool ArchiveBrowser::written(bool ok)
{
    if (!ok) {
        setError(m_archive->errorString());
        return false;
    }
    setError(QString());
    return reload();
}

bool ArchiveBrowser::setMeterName(uint barcode, const QString& name)
{
    return isOpen() && written(m_archive->setMeter(barcode, name.trimmed(), std::nullopt));
}

bool ArchiveBrowser::setMeterCalibrated(uint barcode, const QString& date)
{
    if (!isOpen())
        return false;
    const QString text = date.trimmed();
    const QDate calibrated = QDate::fromString(text, DayFormat);
    if (!text.isEmpty() && !calibrated.isValid()) {
        setError(tr("%1 is not a date: write it as 2026-06-30").arg(text));
        return false;
    }
    return written(m_archive->setMeter(barcode, std::nullopt, calibrated));
}

int ArchiveBrowser::chosenFieldCount() const
{
    int count = 0;
    for (const ArchivedRecording& recording : m_recordings)
        if (recording.kind == DataEntry::Field && m_chosen.contains(recording.id))
            ++count;
    return count;
}

void ArchiveBrowser::setChosen(const QString& id, bool chosen)
{
    if (chosen == m_chosen.contains(id) || id.isEmpty())
        return;
    if (chosen)
        m_chosen.append(id);
    else
        m_chosen.removeAll(id);
    emit chosenChanged();
}

void ArchiveBrowser::addChosen(const QVector<const ArchivedRecording*>& recordings)
{
    bool changed = false;
    for (const ArchivedRecording* recording : recordings) {
        if (m_chosen.contains(recording->id))
            continue;
        m_chosen.append(recording->id);
        changed = true;
    }
    if (changed)
        emit chosenChanged();
}

void ArchiveBrowser::chooseDay(uint barcode, const QString& day)
{
    QVector<const ArchivedRecording*> found;
    for (const ArchivedRecording& recording : qAsConst(m_recordings))
        if (recording.barcode == barcode && dayOf(recording) == day && matches(recording))
            found.append(&recording);
    addChosen(found);
}

void ArchiveBrowser::chooseSite(const QString& site)
{
    if (site.trimmed().isEmpty())
        return;
    QVector<const ArchivedRecording*> found;
    for (const ArchivedRecording& recording : qAsConst(m_recordings))
        if (recording.site.compare(site.trimmed(), Qt::CaseInsensitive) == 0)
            found.append(&recording);
    addChosen(found);
}

void ArchiveBrowser::chooseShown()
{
    QVector<const ArchivedRecording*> found;
    for (const ArchivedRecording& recording : qAsConst(m_recordings))
        if (matches(recording))
            found.append(&recording);
    addChosen(found);
}

void ArchiveBrowser::clearChosen()
{
    if (m_chosen.isEmpty())
        return;
    m_chosen.clear();
    emit chosenChanged();
}

namespace {

FieldReport::Meter meterOf(const ArchivedRecording& recording, const ArchiveMeter& meter)
{
    FieldReport::Meter result;
    result.barcode = DeviceID::barcodeText(recording.barcode);
    result.firmwareVersion = recording.firmware;
    result.name = meter.name;
    result.calibrated = meter.calibrated;
    result.calibrationDue = Calibration::dueSince(
        meter.calibrated, Calibration::savedIntervalMonths(), QDate::currentDate());
    result.site = recording.site;
    result.operatorName = recording.operatorName;
    result.note = recording.note;
    return result;
}

} // namespace

QByteArray ArchiveBrowser::surveyPdf()
{
    if (!isOpen())
        return QByteArray();
    // Oldest first, as a survey is read; the listing is newest first with the untimed last.
    QVector<const ArchivedRecording*> recordings;
    for (const ArchivedRecording& recording : qAsConst(m_recordings))
        if (recording.kind == DataEntry::Field && m_chosen.contains(recording.id) &&
            recording.start.isValid())
            recordings.prepend(&recording);
    for (const ArchivedRecording& recording : qAsConst(m_recordings))
        if (recording.kind == DataEntry::Field && m_chosen.contains(recording.id) &&
            !recording.start.isValid())
            recordings.append(&recording);
    if (recordings.isEmpty()) {
        setError(tr("No field recording is chosen: the survey report needs at least one."));
        return QByteArray();
    }

    SurveyReport::Organisation organisation;
    QSettings settings;
    organisation.name = settings.value(QStringLiteral("report/organisation")).toString();
    const QString logo = settings.value(QStringLiteral("report/logo")).toString();
    if (!logo.isEmpty()) {
        QImageReader reader(logo);
        if (!reader.read(&organisation.logo)) {
            setError(tr("Cannot read the logo %1: %2")
                         .arg(QDir::toNativeSeparators(logo), reader.errorString()));
            return QByteArray();
        }
    }

    std::vector<std::unique_ptr<DataEntry>> entries;
    QVector<SurveyReport::Recording> parts;
    for (const ArchivedRecording* recording : qAsConst(recordings)) {
        entries.emplace_back(m_archive->entry(recording->id));
        const auto* field = qobject_cast<const FieldDataEntry*>(entries.back().get());
        if (!field) {
            setError(m_archive->errorString());
            return QByteArray();
        }
        parts.append({field, meterOf(*recording, m_meters.value(recording->barcode))});
    }
    setError(QString());
    return SurveyReport::render(organisation, parts);
}

QByteArray ArchiveBrowser::reportPdf()
{
    const auto* field = qobject_cast<const FieldDataEntry*>(m_entry.data());
    if (!field)
        return QByteArray();
    return FieldReport::render(*field, meterOf(m_selected, m_meters.value(m_selected.barcode)));
}
