// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveKeeper.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "ArchiveLocation.h"
#include "DataEntry.h"
#include "DeviceID.h"
#include "KorvaneDevice.h"
#include "Message.h"

#include <QSettings>

namespace {

const QString AutomaticKey = QStringLiteral("archive/automatic");
const QString LocationKey = QStringLiteral("archive/location");

// How often a waiting round looks again whether the person's reads are done.
constexpr int WaitMs = 200;

} // namespace

// Archives the meter's recordings in rounds. start() lists what the archive lacks, step() reads
// one recording per firing of the m_next timer, and finish() ends the round and, if an erase is
// waiting, decides whether it is sent. All of them work on m_pending and m_index, and the
// single-shot timer returns control to the event loop between reads.
ArchiveKeeper::ArchiveKeeper(QObject* parent) : QObject(parent), m_archive(new Archive(this))
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &ArchiveKeeper::step);
}

// A read may be in hand in a local event loop further up the stack. step() notices through its
// guarded pointer that this object is gone.
ArchiveKeeper::~ArchiveKeeper()
{
    if (m_importer)
        m_importer->cancel();
}

QObject* ArchiveKeeper::device() const
{
    return m_device.data();
}

// Ends the round of the former device before the pointer changes. An object that is not a
// KorvaneDevice leaves no device set.
void ArchiveKeeper::setDevice(QObject* device)
{
    for (const QMetaObject::Connection& connection : m_deviceConnections)
        disconnect(connection);
    m_deviceConnections.clear();
    cancel();
    m_device = qobject_cast<KorvaneDevice*>(device);
    if (m_device) {
        // After the window's own handlers: the index is shown before the round starts.
        m_deviceConnections << connect(m_device, &KorvaneDevice::hasAllHeadersChanged, this,
                                       &ArchiveKeeper::onHeaders, Qt::QueuedConnection)
                            << connect(m_device, &Device::disconnected, this,
                                       &ArchiveKeeper::onDisconnected)
                            << connect(m_device, &QThread::finished, this, &ArchiveKeeper::cancel);
    }
    emit deviceChanged();
}

void ArchiveKeeper::setSettings(ArchiveSettings* settings)
{
    if (m_settings == settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings) {
        // Switching automatic archiving off ends an ordinary round, but not one that an erase
        // depends on.
        connect(m_settings, &ArchiveSettings::automaticChanged, this, [this] {
            if (isAutomatic())
                start();
            else if (!isErasing())
                cancel();
            emit automaticChanged();
        });
        // Another archive: opened where the settings now say once no read is in hand; the round
        // in hand ends, and what the new archive holds is asked at once.
        connect(m_settings, &ArchiveSettings::locationChanged, this, [this] {
            // Forgetting the location makes the next openArchive() open again, even though the
            // archive object is still open on the old one.
            m_openedLocation.clear();
            if (isErasing())
                return; // the erase asks the archive again before it is sent
            cancel();
            if (!m_running && m_device && m_device->hasAllHeaders()) {
                if (isAutomatic())
                    start();
                else
                    lookUp();
            }
        });
    }
    emit settingsChanged();
}

// Read from the stored settings at each call, so a change made elsewhere in the program counts at
// once. On unless it was switched off.
bool ArchiveKeeper::isAutomatic() const
{
    return QSettings().value(AutomaticKey, true).toBool();
}

void ArchiveKeeper::setAutomatic(bool automatic)
{
    if (automatic == isAutomatic())
        return;
    QSettings().setValue(AutomaticKey, automatic);
    emit automaticChanged();
    if (automatic)
        start();
    else if (!isErasing())
        cancel();
}

// Holds back the next read only; one in hand runs to its end. step() keeps looking every WaitMs
// and goes on once the pause is lifted.
void ArchiveKeeper::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged();
}

// Finished recordings plus the fraction of the one being read: with two of four done and the third
// half read, (2 + 0.5) / 4 = 0.625. Without a round it is 0, which also avoids dividing by zero.
double ArchiveKeeper::progress() const
{
    if (m_pending.isEmpty())
        return 0;
    return qBound(0.0, (m_index + m_readFraction) / m_pending.size(), 1.0);
}

// Counts against the result of the last lookUp() and the reads since, without asking the archive
// itself.
int ArchiveKeeper::unarchivedCount() const
{
    int unarchived = 0;
    for (const DataEntry* entry : recordings()) {
        if (!m_archived.contains(entry))
            ++unarchived;
    }
    return unarchived;
}

bool ArchiveKeeper::isArchived(QObject* entry) const
{
    return entry && m_archived.contains(entry);
}

// Opens the archive where the settings say, or leaves it alone if it is already open there.
// Failures are passed to report(), which is where lookUp() and its callers find the reason.
bool ArchiveKeeper::openArchive()
{
    if (m_importer)
        return m_archive->isOpen(); // never moved under a read in hand
    if (m_settings) {
        if (m_archive->isOpen() && m_openedLocation == m_settings->locationText())
            return true;
        m_openedLocation.clear();
        if (!m_settings->open(m_archive)) {
            report(m_archive->errorString());
            return false;
        }
        m_openedLocation = m_settings->locationText();
        return true;
    }
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::resolve(QSettings().value(LocationKey).toString(), &location, &error)) {
        // With an unusable location the former archive is closed, so recordings do not go on being
        // stored in a place the settings no longer name.
        m_archive->close();
        report(error);
        return false;
    }
    const QString where = location.toString();
    if (m_archive->isOpen() && where == m_openedLocation)
        return true;
    // Cleared before the attempt, so that a failed opening is not remembered as the current
    // location.
    m_openedLocation.clear();
    if (!m_archive->open(location)) {
        report(m_archive->errorString());
        return false;
    }
    m_openedLocation = where;
    return true;
}

// Rebuilds m_archived and m_growing from the archive for the recordings the meter lists now. False
// means the answer is incomplete: there is no device, the archive did not open, or a query failed.
bool ArchiveKeeper::lookUp()
{
    m_archived.clear();
    m_growing.clear();
    bool ok = m_device && openArchive();
    if (ok) {
        const quint32 barcode = m_device->deviceID()->barcode();
        for (DataEntry* entry : recordings()) {
            // lookUp() runs many times over the same entries; the unique connection keeps one
            // loading change from calling the slot several times.
            connect(entry, &DataEntry::loadingChanged, this, &ArchiveKeeper::onEntryLoading,
                    Qt::UniqueConnection);
            // A recording without a valid stamp has no key to look up without its bytes: it is
            // known archived once stored during this attachment.
            if (!entry->dateTime().isValid()) {
                if (m_stored.contains(entry))
                    m_archived << entry;
                continue;
            }
            ArchivedRecording archived;
            // The key is the meter, the type, the start in UTC and the address on the meter. False
            // alone means not found; only an error text beside it means the query failed.
            if (m_archive->current(barcode, entry->type(), entry->dateTime().toUTC(),
                                   quint32(entry->absoluteAddress()), &archived)) {
                m_archived << entry;
                if (archived.growing)
                    m_growing << entry;
            } else if (!m_archive->errorString().isEmpty()) {
                report(m_archive->errorString());
                // The entries after this one stay unasked and so count as not archived, which is
                // why callers must look at the result.
                ok = false;
                break;
            }
        }
    }
    ++m_revision;
    emit archivedChanged();
    return ok;
}

// Queued, so the index may have become incomplete again by the time this runs; hence the second
// check of hasAllHeaders().
void ArchiveKeeper::onHeaders()
{
    if (!m_device || !m_device->hasAllHeaders())
        return;
    if (!m_running) {
        if (isAutomatic())
            start();
        else
            lookUp();
        return;
    }
    // A refresh while a round runs: what it brought joins the round.
    if (!lookUp())
        return;
    for (DataEntry* entry : recordings()) {
        if (!m_archived.contains(entry) && !m_pending.contains(entry))
            m_pending << entry;
    }
    emit progressChanged();
}

// The three sets describe one attachment of the meter and are emptied with it. A round is not
// finished here: the read is cancelled or the timer fired, and step() then finds the meter gone.
void ArchiveKeeper::onDisconnected()
{
    m_archived.clear();
    m_growing.clear();
    m_stored.clear();
    ++m_revision;
    emit archivedChanged();
    if (m_importer)
        m_importer->cancel();
    else if (m_running)
        m_next.start(0);
}

// Does nothing while a round runs. If the index is incomplete, an automatic start just returns, as
// onHeaders() tries again later, but a waiting erase has to be answered and is refused.
void ArchiveKeeper::start()
{
    if (m_running)
        return;
    if (!m_device || !m_device->isConnected() || !m_device->hasAllHeaders()) {
        if (isErasing())
            finish(tr("the meter's index is not complete"));
        return;
    }
    m_cancelled = false;
    m_problem.clear();
    m_index = 0;
    m_readFraction = 0;
    m_pending.clear();
    if (!lookUp()) {
        finish(m_problemText);
        return;
    }
    // Only after lookUp() succeeded: when it fails, finish() needs the text that this clears.
    clearError();
    for (DataEntry* entry : recordings()) {
        // Before an erase, the recording the meter may have written on since its read is
        // brought up to date too.
        if (!m_archived.contains(entry) || (isErasing() && m_growing.contains(entry)))
            m_pending << entry;
    }
    // Nothing to read. finish() is still called, because a waiting erase goes ahead from there.
    if (m_pending.isEmpty()) {
        finish(QString());
        return;
    }
    setRunning(true);
    emit progressChanged();
    m_next.start(0);
}

// Built anew from the device at each call, as a refresh can change its entries. Entries of
// undefined type are left out.
QList<DataEntry*> ArchiveKeeper::recordings() const
{
    QList<DataEntry*> recordings;
    if (!m_device)
        return recordings;
    for (QObject* object : m_device->dataEntries()) {
        auto* entry = qobject_cast<DataEntry*>(object);
        if (entry && entry->type() != DataEntry::Undefined)
            recordings << entry;
    }
    return recordings;
}

// Tells whether an entry of the device is being loaded for the window. The device must be set;
// step() checks that first.
bool ArchiveKeeper::userReadPending() const
{
    for (QObject* object : m_device->dataEntries()) {
        const auto* entry = qobject_cast<const DataEntry*>(object);
        if (entry && entry->isLoading())
            return true;
    }
    return false;
}

// Someone opened a recording while the archive was reading. The flag lets step() tell this
// interruption from a real cancel(), so the round resumes instead of ending.
void ArchiveKeeper::onEntryLoading()
{
    const auto* entry = qobject_cast<const DataEntry*>(sender());
    if (m_importer && entry && entry->isFirstLoad()) {
        m_preempted = true;
        m_importer->cancel();
    }
}

void ArchiveKeeper::step()
{
    // The timer can fire inside the local event loop of a running read; without this check a
    // second read would start on top of the first.
    if (!m_running || m_importer)
        return;
    if (m_cancelled) {
        finish(QString());
        return;
    }
    if (!m_device || !m_device->isConnected()) {
        finish(isErasing() ? tr("the meter went away") : QString());
        return;
    }
    if (m_index >= m_pending.size()) {
        finish(m_problem);
        return;
    }
    if (m_paused || userReadPending() || !m_device->hasAllHeaders()) {
        // Polls instead of waiting for a signal, since three separate conditions can hold the
        // round back. cancel() cuts the wait short by restarting the timer at 0.
        m_next.start(WaitMs);
        return;
    }
    DataEntry* entry = m_pending.at(m_index);
    if (!entry) {
        ++m_index;
        m_next.start(0);
        return;
    }

    // The read waits in a local event loop: the window, the person's reads and cancel() go on.
    ArchiveImporter importer(m_archive);
    connect(&importer, &ArchiveImporter::readProgress, this, [this](qint64 done, qint64 expected) {
        m_readFraction = expected > 0 ? qBound(0.0, double(done) / expected, 1.0) : 0.0;
        emit progressChanged();
    });
    m_importer = &importer;
    m_readingEntry = entry;
    m_preempted = false;
    // This object can be destroyed while importFrom() waits. After that not one member may be
    // touched, so the pointer is tested before anything else.
    const QPointer<ArchiveKeeper> alive(this);
    const ImportCounts counts = importer.importFrom(m_device, {entry});
    if (!alive)
        return;
    // The importer is a local object; its address must not outlast this call, whichever way the
    // function returns below.
    m_importer = nullptr;
    m_readFraction = 0;

    if (importer.wasCancelled() && !m_cancelled && m_preempted) {
        // The person chose a recording: theirs goes first, this one is read again after.
        emit progressChanged();
        m_next.start(WaitMs);
        return;
    }
    // The index is not advanced: the next step() sees the same condition and finishes the round.
    if (m_cancelled || !m_device || !m_device->isConnected()) {
        m_next.start(0);
        return;
    }
    if (counts.failed > 0) {
        // The first failure is kept as the result of the round, and each one is reported. The
        // round goes on with the next recording, so one unreadable recording does not hold up the
        // others.
        const QString problem = importer.errorString();
        if (m_problem.isEmpty())
            m_problem = problem;
        report(problem);
    } else if (counts.total() > 0) { // not a read that ended without its bytes
        m_stored << entry;
        m_archived << entry;
        ++m_revision;
        emit archivedChanged();
    }
    ++m_index;
    emit progressChanged();
    m_next.start(0);
}

// Resets the round first, then deals with a waiting erase. The erase is sent only if the round had
// no problem, was not cancelled, the meter is connected, and a fresh lookUp() finds every
// recording archived; otherwise eraseRefused() carries the reason.
void ArchiveKeeper::finish(const QString& problem)
{
    m_next.stop();
    m_pending.clear();
    m_index = 0;
    m_readFraction = 0;
    setRunning(false);
    emit progressChanged();

    if (!m_eraseMessage) {
        if (!problem.isEmpty() && m_error.isEmpty())
            report(problem);
        return;
    }
    Message* erase = m_eraseMessage;
    // Taken out of the member before the signals below, so that a handler may ask for a new erase
    // without it being dropped as a second one.
    m_eraseMessage = nullptr;
    emit runningChanged();
    QString reason = problem;
    if (reason.isEmpty() && m_cancelled)
        reason = tr("archiving was cancelled");
    if (reason.isEmpty() && (!m_device || !m_device->isConnected()))
        reason = tr("the meter is not connected");
    if (reason.isEmpty()) {
        // What the archive holds now, asked afresh: only then may the meter forget.
        if (!lookUp())
            reason = m_problemText;
        else if (const int left = unarchivedCount(); left == 1)
            reason = tr("1 recording is still not in the archive");
        else if (left > 1)
            reason = tr("%1 recordings are still not in the archive").arg(left);
    }
    if (!reason.isEmpty()) {
        qWarning("The meter was not erased: %s", qUtf8Printable(reason));
        emit eraseRefused(reason);
        return;
    }
    m_device->send(erase);
    emit eraseSent();
}

// Three cases: a read in hand is told to stop and step() ends the round after it returns; a round
// between reads is woken at once; an erase waiting without a round is refused here directly.
// Without any of these, only the flag is set, and start() resets it.
void ArchiveKeeper::cancel()
{
    m_cancelled = true;
    if (m_importer)
        m_importer->cancel();
    else if (m_running)
        m_next.start(0);
    else if (m_eraseMessage)
        finish(QString());
}

// Takes one erase at a time: a second request while one waits is ignored, as is an object that is
// not a Message. The message is kept until finish() sends or refuses it.
void ArchiveKeeper::archiveThenErase(QObject* erase)
{
    auto* message = qobject_cast<Message*>(erase);
    if (!message || m_eraseMessage)
        return;
    // Set before start(), which picks more recordings for an erase and, when nothing is left to
    // read, reaches finish() within the same call.
    m_eraseMessage = message;
    emit runningChanged();
    if (!m_running) {
        start();
        return;
    }
    // A round runs already: it takes the recording the meter may have written on too.
    for (DataEntry* entry : recordings()) {
        if (m_growing.contains(entry) && !m_pending.contains(entry))
            m_pending << entry;
    }
    emit progressChanged();
}

void ArchiveKeeper::clearError()
{
    m_problemText.clear();
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit errorStringChanged();
}

// Keeps the bare reason in m_problemText, for finish() to use in a refusal, and the prefixed line
// in m_error for display. The bare one is set even if the line is unchanged, because clearError()
// may have run for an earlier round.
void ArchiveKeeper::report(const QString& problem)
{
    m_problemText = problem;
    const QString line = tr("Not archived: %1").arg(problem);
    if (line == m_error)
        return;
    qWarning("%s", qUtf8Printable(line));
    m_error = line;
    emit errorStringChanged();
}

void ArchiveKeeper::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
}
