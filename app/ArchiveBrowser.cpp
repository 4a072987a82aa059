// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveBrowser.h"

#include "Calibration.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "ArchiveWatcher.h"
#include "ArchivedReport.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QSettings>

#include <algorithm>

namespace {

// Opens the archive, reads its listing into the rows and passes searches, edits, choices and
// report requests between the archive, the rows, the selection and the survey writer. Changes made
// elsewhere arrive through the watcher or listingChanged() and lead, after a short wait, to
// reload(), which reads the whole listing again. An edit goes to the archive first, is read back
// and then replaces only what it touched. m_archive is null or closed until ensureOpen() has
// succeeded, so methods test isOpen() before they use it. Failures reach the user through
// setError(), and an empty string clears the last one.
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// Where this run's archive is: KORVANE_ARCHIVE, else the settings' archive/location, else the
// default file. The one place the desktop program's archive view finds its archive.
bool archiveLocation(ArchiveLocation* location, QString* error)
{
    const QString given = qEnvironmentVariable("KORVANE_ARCHIVE");
    // A variable that is set but empty counts as not given. One that is filled but does not parse
    // is an error; the settings are not tried in its place.
    if (!given.isEmpty())
        return ArchiveLocation::parse(given, location, error);
    return ArchiveLocation::parse(QSettings().value(QStringLiteral("archive/location")).toString(),
                                  location, error);
}

// How long the search waits after a change of its text before it narrows the rows.
constexpr int SearchDelayMs = 150;
// How long a change of the archive waits for the next before the listing is read again.
constexpr int ReloadDelayMs = 300;
// How often a SQLite archive is looked at for other programs' changes, besides each time the
// window becomes active.
constexpr int ChangeCheckMs = 3000;

} // namespace

ArchiveBrowser::ArchiveBrowser(QObject* parent)
    : QObject(parent), m_rows(new ArchiveRows(this)), m_choice(new ArchiveChoice(this)),
      m_selection(new ArchiveSelection(m_rows, this)), m_survey(new SurveyWriter(this)),
      m_watcher(new ArchiveWatcher(this))
{
    m_rows->setChoice(m_choice);
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(SearchDelayMs);
    connect(&m_searchDelay, &QTimer::timeout, this, [this] {
        // m_search is read when the timer fires, not when it was started, so the rows get the last
        // text typed.
        m_rows->setSearch(m_search);
        emit rowsChanged();
    });
    m_reloadDelay.setSingleShot(true);
    m_reloadDelay.setInterval(ReloadDelayMs);
    connect(&m_reloadDelay, &QTimer::timeout, this, [this] {
        // The archive may have been closed during the wait, and reload() would open it again.
        if (isOpen())
            reload();
    });
    connect(m_watcher, &ArchiveWatcher::changed, this, &ArchiveBrowser::listingChanged);
    m_changeCheck.setInterval(ChangeCheckMs);
    connect(&m_changeCheck, &QTimer::timeout, m_watcher, &ArchiveWatcher::check);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        m_watcher->check();
                });
}

QString ArchiveBrowser::countText() const
{
    const int all = recordingCount();
    // The rows' own search is tested, not m_search: during the delay m_search is already the new
    // text while the rows still count by the old one.
    if (!m_rows->search().isEmpty())
        return tr("%1 of %2 recordings").arg(shownCount()).arg(all);
    return all == 1 ? tr("1 recording") : tr("%1 recordings").arg(all);
}

void ArchiveBrowser::listingChanged()
{
    // Starting a running timer begins its wait anew: changes at 0, 200 and 400 ms give one reload,
    // at 700 ms.
    m_reloadDelay.start();
}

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
    // Logged each time, even when the text is the one already shown; only the signal is held back
    // for a repeat.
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
    // Otherwise a change of the former settings' location would still call reopen() here.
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
    m_watcher->stop();
    // Stopping this timer also makes ensureOpen() call watch() again when the settings hand back
    // the same Archive object for the new location.
    m_changeCheck.stop();
    if (!m_settings)
        m_archive->close();
    // Another archive: its recordings, and none of them chosen yet.
    m_rows->clear();
    m_choice->clear();
    emit rowsChanged();
    reload(); // the settings' connection opens where they now say
    // ensureOpen() announces only another Archive object. This covers the same object opened at
    // another place, so that location is read again.
    emit openChanged();
}

bool ArchiveBrowser::ensureOpen()
{
    if (m_settings) {
        // The connection the window's others use too, opened once.
        QString problem;
        Archive* shared = m_settings->connection(&problem);
        if (!shared) {
            setError(problem);
            return false;
        }
        // Compared before m_archive is replaced. On a failure above, m_archive keeps its former
        // value.
        const bool another = shared != m_archive;
        m_archive = shared;
        if (another || !m_changeCheck.isActive())
            watch();
        if (another)
            emit openChanged();
        return true;
    }
    if (isOpen())
        return true;
    // An archive that is not this object's child, such as the connection of settings since taken
    // away, is left alone and a new one made. A child that was closed or failed to open is used
    // again.
    if (!m_archive || m_archive->parent() != this)
        m_archive = new Archive(this);
    ArchiveLocation where;
    QString error;
    if (!archiveLocation(&where, &error)) {
        setError(tr("The archive's location cannot be used: %1").arg(error));
        return false;
    }
    if (!m_archive->open(where)) {
        setError(m_archive->errorString());
        return false;
    }
    watch();
    emit openChanged();
    return true;
}

void ArchiveBrowser::watch()
{
    // Without the server's notifications the view still follows its own changes and reloads.
    if (!m_watcher->watch(m_archive))
        qWarning("Archive: %s", qUtf8Printable(m_watcher->errorString()));
    // Started even when watch() failed: an active timer tells ensureOpen() that following was set
    // up, and without it each reload would try and warn again.
    m_changeCheck.start();
}

bool ArchiveBrowser::reload()
{
    if (!ensureOpen())
        return false;
    bool ok = false;
    const QVector<ArchivedRecording> recordings = m_archive->list(ArchiveFilter(), &ok);
    if (!ok) {
        setError(m_archive->errorString());
        return false;
    }
    // Both lists are read before the rows are touched, so a failure of either leaves the old
    // listing in place.
    const QVector<ArchiveMeter> meters = m_archive->meters(&ok);
    if (!ok) {
        setError(m_archive->errorString());
        return false;
    }
    m_rows->setListing(recordings, meters);
    // What the selection shows comes from the archive too: another program may have annotated it.
    ArchivedRecording shown;
    if (m_rows->recording(m_selection->id()) && m_archive->find(m_selection->id(), &shown))
        m_selection->update(shown);
    setError(QString());
    emit rowsChanged();
    return true;
}

void ArchiveBrowser::setSearch(const QString& search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    m_searchDelay.start();
}

bool ArchiveBrowser::select(const QString& id)
{
    const bool ok = m_selection->show(isOpen() ? m_archive : nullptr, id);
    // With the archive closed there is no newer reason to give, so the error already set, such as
    // that of a failed open, is kept.
    if (!ok)
        setError(isOpen() ? m_archive->errorString() : m_error);
    return ok;
}

bool ArchiveBrowser::annotate(const QString& field, const QString& text)
{
    const QString id = m_selection->id();
    if (!isOpen() || id.isEmpty())
        return false;
    // The two left without a value are not written. An empty text is still a value, which is how
    // an annotation is cleared.
    std::optional<QString> site, operatorName, note;
    if (field == QLatin1String("site"))
        site = text;
    else if (field == QLatin1String("operator"))
        operatorName = text;
    else if (field == QLatin1String("note"))
        note = text;
    else
        return false;
    ArchivedRecording written;
    // The recording is read back, so the row and the selection show what the archive holds and not
    // the text passed in.
    if (!m_archive->annotate(id, site, operatorName, note) || !m_archive->find(id, &written)) {
        setError(m_archive->errorString());
        return false;
    }
    setError(QString());
    m_rows->update(written);
    m_selection->update(written);
    emit rowsChanged();
    return true;
}

bool ArchiveBrowser::meterWritten(bool ok, quint32 barcode)
{
    ArchiveMeter meter;
    // After a failed write the meter is not read, so errorString() still speaks of the write.
    if (!ok || !m_archive->meter(barcode, &meter)) {
        setError(m_archive->errorString());
        return false;
    }
    setError(QString());
    m_rows->updateMeter(meter);
    m_selection->meterChanged();
    emit rowsChanged();
    return true;
}

bool ArchiveBrowser::setMeterName(uint barcode, const QString& name)
{
    // The order matters: setMeter() is reached only with an open archive.
    return isOpen() &&
           meterWritten(m_archive->setMeter(barcode, name.trimmed(), std::nullopt), barcode);
}

bool ArchiveBrowser::setMeterCalibrated(uint barcode, const QString& date)
{
    if (!isOpen())
        return false;
    const QString text = date.trimmed();
    const QDate calibrated = QDate::fromString(text, DayFormat);
    // Empty text gives an invalid date too, but means clearing; 2026-02-30 is filled and invalid,
    // so it is refused.
    if (!text.isEmpty() && !calibrated.isValid()) {
        setError(tr("%1 is not a date: write it as 2026-06-30").arg(text));
        return false;
    }
    // For empty text this passes an invalid date as a value, which clears the calibration, whereas
    // nullopt leaves the name as it is.
    return meterWritten(m_archive->setMeter(barcode, std::nullopt, calibrated), barcode);
}

QStringList ArchiveBrowser::chosen() const
{
    QStringList ids;
    // The set of ids has no order, so the rows are walked instead. A chosen id that the listing no
    // longer has is left out.
    m_rows->forEach([&](const ArchiveRows::Recording& recording) {
        if (m_choice->contains(recording.id))
            ids.append(recording.id);
    });
    return ids;
}

void ArchiveBrowser::setChosen(const QString& id, bool chosen)
{
    // Null for an id the listing does not have, which is then ignored.
    const ArchiveRows::Recording* recording = m_rows->recording(id);
    if (recording && m_choice->set(*recording, chosen))
        m_rows->chosenChanged(id);
}

void ArchiveBrowser::addChosen(const QVector<const ArchiveRows::Recording*>& recordings)
{
    if (m_choice->add(recordings))
        m_rows->allChosenChanged();
}

void ArchiveBrowser::chooseDay(uint barcode, const QString& day)
{
    const QDate date = QDate::fromString(day, DayFormat);
    QVector<const ArchiveRows::Recording*> found;
    m_rows->forEach(
        [&](const ArchiveRows::Recording& recording) {
            // An empty day picks the meter's recordings without a time, a date the timed ones of
            // that day. Text that is neither matches nothing.
            if (recording.barcode == barcode &&
                (recording.timed ? date.isValid() && recording.day == date.toJulianDay()
                                 : day.isEmpty()))
                found.append(&recording);
        },
        true);
    addChosen(found);
}

void ArchiveBrowser::chooseSite(const QString& site)
{
    const QString wanted = site.trimmed();
    // A blank name would otherwise match every recording that has no site.
    if (wanted.isEmpty())
        return;
    QVector<const ArchiveRows::Recording*> found;
    m_rows->forEach([&](const ArchiveRows::Recording& recording) {
        if (recording.site.compare(wanted, Qt::CaseInsensitive) == 0)
            found.append(&recording);
    });
    addChosen(found);
}

void ArchiveBrowser::chooseShown()
{
    QVector<const ArchiveRows::Recording*> found;
    found.reserve(m_rows->shownCount());
    m_rows->forEach([&](const ArchiveRows::Recording& recording) { found.append(&recording); },
                    true);
    addChosen(found);
}

void ArchiveBrowser::clearChosen()
{
    if (m_choice->clear())
        m_rows->allChosenChanged();
}

namespace {

// What the reports show of the meter, with the day its calibration fell due when it is due now.
FieldReport::Meter reportMeterOf(const ArchivedRecording& recording, const ArchiveMeter& meter)
{
    FieldReport::Meter result = ArchivedReport::meterOf(recording, meter);
    result.calibrationDue = Calibration::dueSince(
        meter.calibrated, Calibration::savedIntervalMonths(), QDate::currentDate());
    return result;
}

} // namespace

bool ArchiveBrowser::writeSurvey(const QUrl& url)
{
    if (!isOpen())
        return false;
    if (m_survey->running()) {
        setError(tr("A survey report is being written already."));
        return false;
    }
    QVector<ArchivedRecording> listing;
    m_rows->forEach([&](const ArchiveRows::Recording& recording) {
        // Chosen recordings count even while the search hides them. Voice notes drop out here, so
        // a choice of voice notes alone ends in the error below.
        if (recording.isField() && m_choice->contains(recording.id))
            listing.append(recording.toArchived());
    });
    SurveyWriter::Job job;
    job.recordings = ArchivedReport::surveyOrder(listing);
    if (job.recordings.isEmpty()) {
        setError(tr("No field recording is chosen: the survey report needs at least one."));
        return false;
    }

    QString problem;
    job.organisation = headerSettings()->reportHeader(&problem);
    // Here a logo that cannot be read stops the report, while render() only warns and goes on.
    if (!problem.isEmpty()) {
        setError(problem);
        return false;
    }
    // One meter for each recording, in the same order, so that equal indexes belong together; a
    // meter with three recordings is there three times.
    for (const ArchivedRecording& recording : qAsConst(job.recordings))
        job.meters.append(reportMeterOf(recording, m_rows->meter(recording.barcode)));
    // The job carries the location and password instead of m_archive, because the writing happens
    // on another thread.
    job.location = m_archive->location();
    job.password = m_archive->password();
    job.path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    setError(QString());
    return m_survey->start(job);
}

QByteArray ArchiveBrowser::reportPdf()
{
    const auto* field = qobject_cast<const FieldDataEntry*>(m_selection->entry());
    // The cast gives null when nothing is selected as well as for a voice note; both return an
    // empty array.
    if (!field)
        return QByteArray();
    return render(*field, FieldReport::Part());
}

QByteArray ArchiveBrowser::spanReportPdf(int first, int last)
{
    const auto* field = qobject_cast<const FieldDataEntry*>(m_selection->entry());
    // first equal to last is accepted as a span of one reading.
    if (!field || first < 0 || last < first)
        return QByteArray();
    FieldReport::Part part;
    part.first = first;
    part.last = last;
    return render(*field, part);
}

QByteArray ArchiveBrowser::render(const FieldDataEntry& field, const FieldReport::Part& part)
{
    // The header as on the survey; a logo that cannot be read is left out, as from the pane.
    QString problem;
    const FieldReport::Organisation header = headerSettings()->reportHeader(&problem);
    if (!problem.isEmpty())
        qWarning("The report goes without its logo: %s", qUtf8Printable(problem));
    const ArchivedRecording& shown = m_selection->recording();
    return FieldReport::render(field, reportMeterOf(shown, m_rows->meter(shown.barcode)), header,
                               part);
}

ArchiveSettings* ArchiveBrowser::headerSettings()
{
    // Settings made here serve the header only: m_settings stays null, so ensureOpen() still goes
    // by archiveLocation().
    return ArchiveSettings::givenOrOwn(m_settings, this, &m_ownSettings);
}
