// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveKeeper.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "DataEntry.h"
#include "DeviceID.h"
#include "KorvaneDevice.h"
#include "Message.h"
#include "RecordingArea.h"

namespace {

// How often the recording the meter is still writing is brought up to date.
constexpr int RefreshMs = 60000;

} // namespace

ArchiveKeeper::ArchiveKeeper(QObject* parent) : QObject(parent)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &ArchiveKeeper::step);
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &ArchiveKeeper::refresh);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ArchiveKeeper::retry);
    setSettings(nullptr);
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
    settings = ArchiveSettings::givenOrOwn(settings, this, &m_ownSettings);
    if (m_settings == settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings) {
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
            if (isErasing())
                return; // the erase asks the archive again before it is sent
            cancel();
            if (m_running) {
                m_restart = true; // once the round in hand has ended
                return;
            }
            if (m_device && m_device->hasAllHeaders()) {
                if (isAutomatic()) {
                    start();
                } else {
                    lookUp();
                    emit idle();
                }
            }
        });
    }
    emit settingsChanged();
}

bool ArchiveKeeper::isAutomatic() const
{
    return m_settings->automatic();
}

void ArchiveKeeper::setAutomatic(bool automatic)
{
    // The settings tell the keeper back (automaticChanged), as when the dialog changes it.
    m_settings->setAutomatic(automatic);
}

void ArchiveKeeper::setRefreshInterval(int milliseconds)
{
    if (milliseconds <= 0 || milliseconds == m_refresh.interval())
        return;
    m_refresh.setInterval(milliseconds);
    emit intervalsChanged();
}

void ArchiveKeeper::setRetryInterval(int milliseconds)
{
    if (milliseconds <= 0 || milliseconds == m_retryMs)
        return;
    m_retryMs = milliseconds;
    emit intervalsChanged();
}

void ArchiveKeeper::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged();
    if (!m_paused)
        wake();
}

void ArchiveKeeper::wake()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_next.start(0);
}

// Finished recordings plus the fraction of the one being read: with two of four done and the third
// half read, (2 + 0.5) / 4 = 0.625. Without a round it is 0, which also avoids dividing by zero.
double ArchiveKeeper::progress() const
{
    if (m_pending.isEmpty())
        return 0;
    return qBound(0.0, (m_index + m_readFraction) / m_pending.size(), 1.0);
}

bool ArchiveKeeper::mayHaveGrown(const DataEntry* entry) const
{
    return m_archived.contains(entry) && m_growing.contains(entry);
}

bool ArchiveKeeper::isWhole(const DataEntry* entry) const
{
    return m_archived.contains(entry) && (!m_growing.contains(entry) || m_caughtUp.contains(entry));
}

int ArchiveKeeper::unarchivedCount() const
{
    int unarchived = 0;
    for (const DataEntry* entry : recordings()) {
        if (!isWhole(entry))
            ++unarchived;
    }
    return unarchived;
}

int ArchiveKeeper::partCount() const
{
    int part = 0;
    for (const DataEntry* entry : recordings()) {
        if (m_archived.contains(entry) && !isWhole(entry))
            ++part;
    }
    return part;
}

QString ArchiveKeeper::eraseWarning() const
{
    const int part = partCount();
    const int missing = unarchivedCount() - part;
    QStringList lines;
    if (missing == 1)
        lines << tr("1 recording is not in the archive");
    else if (missing > 1)
        lines << tr("%1 recordings are not in the archive").arg(missing);
    if (part == 1)
        lines << tr("1 recording has readings that are not in the archive");
    else if (part > 1)
        lines << tr("%1 recordings have readings that are not in the archive").arg(part);
    return lines.join(QLatin1Char('\n'));
}

bool ArchiveKeeper::isArchived(QObject* entry) const
{
    const auto* recording = qobject_cast<const DataEntry*>(entry);
    return recording && isWhole(recording);
}

bool ArchiveKeeper::openArchive()
{
    if (m_importer)
        return m_archive && m_archive->isOpen(); // never moved under a read in hand
    QString problem;
    m_archive = m_settings->connection(&problem);
    if (!m_archive) {
        report(problem);
        return false;
    }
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

void ArchiveKeeper::onHeaders()
{
    if (!m_device || !m_device->hasAllHeaders())
        return;
    // A fresh index: what was brought up to date may have been written on before it closed.
    m_caughtUp.clear();
    m_refresh.start();
    if (!m_running) {
        if (isAutomatic()) {
            start();
        } else {
            lookUp();
            emit idle();
        }
        return;
    }
    // A refresh while a round runs: what it brought joins the round.
    if (!lookUp()) {
        wake(); // the round ends on the archive's problem
        return;
    }
    for (DataEntry* entry : recordings()) {
        if (!isWhole(entry) && !m_pending.contains(entry))
            m_pending << entry;
    }
    if (m_quiet) {
        m_quiet = false;
        emit runningChanged();
    }
    emit progressChanged();
    wake();
}

void ArchiveKeeper::onDisconnected()
{
    m_plainRefused = false;
    m_refresh.stop();
    m_archived.clear();
    m_growing.clear();
    m_caughtUp.clear();
    m_stored.clear();
    ++m_revision;
    emit archivedChanged();
    if (m_importer)
        m_importer->cancel();
    else if (m_running)
        m_next.start(0);
}

void ArchiveKeeper::start(bool quiet)
{
    if (m_running)
        return;
    m_retry.stop();
    if (!m_device || !m_device->isConnected() || !m_device->hasAllHeaders()) {
        if (isErasing())
            finish(tr("the meter's index is not complete"));
        return;
    }
    m_cancelled = false;
    m_retrying = false;
    m_problem.clear();
    m_index = 0;
    m_readFraction = 0;
    m_pending.clear();
    m_quiet = quiet && !isErasing();
    if (!lookUp()) {
        m_retrying = true;
        finish(m_problemText);
        return;
    }
    resetError();
    for (DataEntry* entry : recordings()) {
        if (isErasing() && !m_eraseAll) {
            // The plain erase: only what the archive holds in part, the meter's newest readings.
            if (mayHaveGrown(entry))
                m_pending << entry;
        } else if (m_quiet) {
            // The recording the meter is still writing.
            if (mayHaveGrown(entry) && RecordingArea::isLastOfArea(m_device->dataEntries(), entry))
                m_pending << entry;
        } else if (!isWhole(entry) || (isErasing() && mayHaveGrown(entry))) {
            // Before an erase the recordings the meter may have written on since their last
            // read are brought up to date too.
            m_pending << entry;
        }
    }
    if (m_pending.isEmpty()) {
        finish(QString());
        return;
    }
    setRunning(true);
    emit progressChanged();
    m_next.start(0);
}

void ArchiveKeeper::refresh()
{
    if (!m_running && !m_cancelled && !m_retrying && isAutomatic() && m_device &&
        m_device->isConnected() && m_device->hasAllHeaders())
        start(true);
}

void ArchiveKeeper::retry()
{
    if (m_running || !m_retrying || !isAutomatic())
        return;
    // A connection the server dropped is opened afresh.
    m_settings->reconnect();
    start();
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

void ArchiveKeeper::onEntryLoading()
{
    const auto* entry = qobject_cast<const DataEntry*>(sender());
    if (m_importer && entry && entry->isFirstLoad()) {
        m_preempted = true;
        m_importer->cancel();
    }
    if (m_device && !userReadPending())
        wake();
}

void ArchiveKeeper::step()
{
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
        // Goes on when the person's read ends, the export is done or the index is complete.
        m_waiting = true;
        return;
    }
    DataEntry* entry = m_pending.at(m_index);
    if (!entry) {
        ++m_index;
        m_next.start(0);
        return;
    }

    if (!openArchive()) {
        m_retrying = true;
        finish(m_problemText);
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
    const QPointer<ArchiveKeeper> alive(this);
    const ImportCounts counts = importer.importFrom(m_device, {entry});
    if (!alive)
        return;
    m_importer = nullptr;
    m_readFraction = 0;

    if (importer.wasCancelled() && !m_cancelled && m_preempted) {
        // The person chose a recording: theirs goes first, this one is read again after.
        emit progressChanged();
        m_next.start(0);
        return;
    }
    if (m_cancelled || !m_device || !m_device->isConnected()) {
        m_next.start(0);
        return;
    }
    if (counts.failed > 0) {
        const QString problem = importer.errorString();
        if (m_problem.isEmpty())
            m_problem = problem;
        report(problem);
        // What the meter wrote on since is not in the archive.
        if (m_caughtUp.remove(entry)) {
            ++m_revision;
            emit archivedChanged();
        }
    } else if (counts.total() > 0) { // not a read that ended without its bytes
        m_stored << entry;
        m_archived << entry;
        m_caughtUp << entry;
        // Stored as the meter may still write on it: brought up to date again later.
        if (entry->dateTime().isValid() && m_device &&
            RecordingArea::isLastOfArea(m_device->dataEntries(), entry))
            m_growing << entry;
        ++m_revision;
        emit archivedChanged();
    }
    ++m_index;
    emit progressChanged();
    m_next.start(0);
}

void ArchiveKeeper::finish(const QString& problem)
{
    m_next.stop();
    m_waiting = false;
    m_pending.clear();
    m_index = 0;
    m_readFraction = 0;
    setRunning(false);
    if (m_quiet) {
        m_quiet = false;
        emit runningChanged();
    }
    emit progressChanged();

    if (!m_eraseMessage) {
        if (!problem.isEmpty() && m_error.isEmpty())
            report(problem);
        if (!problem.isEmpty() && !m_cancelled) {
            // Tried again by itself: a server that answers again gets what it lacks.
            // A problem that stays is not read for again and again: each try waits longer.
            m_retrying = true;
            if (isAutomatic())
                m_retry.start(m_retryMs * (1 << qMin(m_retries++, 3)));
        } else if (problem.isEmpty()) {
            m_dismissed.clear();
            m_retries = 0;
        }
        if (m_restart) {
            // Another archive was chosen while the round ran: it is looked up (and filled).
            m_restart = false;
            if (m_device && m_device->isConnected() && m_device->hasAllHeaders()) {
                if (isAutomatic()) {
                    start(); // which ends with idle() of its own
                    return;
                }
                lookUp();
            }
        }
        emit idle();
        return;
    }
    Message* erase = m_eraseMessage;
    m_eraseMessage = nullptr;
    const bool eraseAll = m_eraseAll;
    m_eraseAll = false;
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
        else if (const int left = eraseAll ? unarchivedCount() : partCount(); left == 1)
            reason = tr("1 recording is still not in the archive");
        else if (left > 1)
            reason = tr("%1 recordings are still not in the archive").arg(left);
    }
    if (!reason.isEmpty()) {
        m_plainRefused = !eraseAll;
        qWarning("The meter was not erased: %s", qUtf8Printable(reason));
        emit eraseRefused(reason);
        emit idle();
        return;
    }
    m_device->send(erase);
    emit eraseSent();
    emit idle();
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

void ArchiveKeeper::archiveThenErase(QObject* erase)
{
    if (auto* message = qobject_cast<Message*>(erase))
        beginErase(message, true);
}

void ArchiveKeeper::erase(QObject* erase)
{
    auto* message = qobject_cast<Message*>(erase);
    if (!message || m_eraseMessage || !m_device)
        return;
    bool grown = false;
    for (const DataEntry* entry : recordings())
        grown = grown || mayHaveGrown(entry);
    if (!grown || m_plainRefused) {
        // Also when the person asks again after the newest readings could not be stored: they
        // were told why.
        // Nothing the archive holds can have grown: the archive's reads end before the meter
        // forgets what they read.
        cancel();
        m_device->send(message);
        emit eraseSent();
        return;
    }
    beginErase(message, false);
}

void ArchiveKeeper::beginErase(Message* erase, bool whole)
{
    if (m_eraseMessage)
        return;
    m_eraseMessage = erase;
    m_eraseAll = whole;
    m_retry.stop();
    if (!m_running) {
        emit runningChanged();
        start();
        return;
    }
    m_quiet = false;
    emit runningChanged();
    // A round runs already. The plain erase keeps only the recording in hand, then the ones
    // the meter may have written on; before the whole erase those join the round.
    QList<QPointer<DataEntry>> pending =
        whole ? m_pending : m_pending.mid(0, m_importer ? m_index + 1 : m_index);
    DataEntry* inHand = m_importer ? m_readingEntry.data() : nullptr;
    for (DataEntry* entry : recordings()) {
        if (mayHaveGrown(entry) && entry != inHand &&
            (!whole || !pending.contains(QPointer<DataEntry>(entry))))
            pending << entry;
    }
    m_pending = pending;
    if (!whole && inHand && !mayHaveGrown(inHand))
        m_importer->cancel(); // a recording the person chose to erase unarchived
    emit progressChanged();
}

void ArchiveKeeper::clearError()
{
    m_dismissed = m_problemText;
    resetError();
}

void ArchiveKeeper::resetError()
{
    m_problemText.clear();
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit errorStringChanged();
}

void ArchiveKeeper::report(const QString& problem)
{
    m_problemText = problem;
    if (problem == m_dismissed)
        return; // found again on a retry: the person has seen it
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
