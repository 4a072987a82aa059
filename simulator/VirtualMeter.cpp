// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualMeter.h"

#include "DemoMeter.h"
#include "MeterFirmware.h"
#include "SimulatorLogging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

// Runs a firmware model behind a link that behaves like a HID device. write() hands a report to
// the firmware and queues the replies with the time they become ready; read() takes them out in
// order, and reading the last reply completes the exchange. Completed exchanges drive the stall,
// unplug and error faults. One mutex guards all of this state, and the methods ending in Locked
// expect the caller to hold it. The host must open() the link first, and again after the meter has
// been off the bus.
VirtualMeter::VirtualMeter(const MeterImage& image, const SimulatorOptions& options)
    : m_firmware(std::make_unique<MeterFirmware>(image, options)), m_options(options)
{
    m_clock.start();
    // A meter that cannot be reached from the start.
    if (m_options.unplugAfter == 0)
        m_unplugged = true;
    // Limits are otherwise checked only when an exchange completes, so without these two tests a
    // limit of 0 would let one exchange through.
    if (m_options.errorAfter == 0)
        m_broken = true;
}

// Defined here because the header only forward-declares MeterFirmware, and destroying the
// unique_ptr needs the complete type.
VirtualMeter::~VirtualMeter() = default;

bool VirtualMeter::isRequested()
{
    return qEnvironmentVariableIsSet(SimulatorOptions::EnvironmentVariable);
}

std::unique_ptr<VirtualMeter> VirtualMeter::fromEnvironment(QString* error)
{
    if (!isRequested()) {
        *error = QStringLiteral("%1 is not set.")
                     .arg(QLatin1String(SimulatorOptions::EnvironmentVariable));
        return nullptr;
    }
    std::unique_ptr<VirtualMeter> meter =
        fromSetting(qEnvironmentVariable(SimulatorOptions::EnvironmentVariable), error);
    if (!meter)
        *error = QStringLiteral("%1: %2").arg(QLatin1String(SimulatorOptions::EnvironmentVariable),
                                              *error);
    return meter;
}

std::unique_ptr<VirtualMeter> VirtualMeter::fromSetting(const QString& setting, QString* error)
{
    SimulatorOptions options;
    if (!SimulatorOptions::parse(setting, &options, error))
        return nullptr;
    MeterImage image;
    if (options.source == SimulatorOptions::Source::Demo) {
        image = DemoMeter::build(QDateTime::currentDateTimeUtc());
    } else if (!MeterImage::load(options.imagePath, &image, error)) {
        return nullptr;
    }
    // setIdentity() takes all three values together, so the image's other two are passed back
    // unchanged.
    if (options.barcode != 0)
        image.setIdentity(quint32(options.barcode), image.databaseNumber(),
                          image.hardwareVersion());
    return std::make_unique<VirtualMeter>(image, options);
}

bool VirtualMeter::isAttachedLocked() const
{
    // Rejoining needs no event: a meter that leaves at 5000 ms for 1000 ms is off the bus at 5999
    // and back at 6000. A negative time means it has not left yet.
    if (m_unplugged || (m_offBusUntilMs >= 0 && m_clock.elapsed() < m_offBusUntilMs))
        return false;
    return m_options.plugFile.isEmpty() || QFileInfo::exists(m_options.plugFile);
}

bool VirtualMeter::isLinkUsableLocked() const
{
    return m_open && !m_broken && isAttachedLocked();
}

void VirtualMeter::closeIfDetachedLocked()
{
    // Does nothing when there is no open link and no reply to drop, so repeated calls on a
    // detached meter wake nobody.
    if (isAttachedLocked() || (!m_open && m_replies.isEmpty()))
        return;
    m_open = false;
    m_replies.clear();
    m_replyReady.wakeAll();
}

bool VirtualMeter::isAttached() const
{
    QMutexLocker lock(&m_mutex);
    return isAttachedLocked();
}

bool VirtualMeter::open()
{
    QMutexLocker lock(&m_mutex);
    if (!isAttachedLocked()) {
        closeIfDetachedLocked();
        return false;
    }
    // Opening a link that is already open succeeds and keeps its pending replies.
    m_open = true;
    return true;
}

void VirtualMeter::close()
{
    QMutexLocker lock(&m_mutex);
    m_open = false;
    m_replies.clear();
    // A read() waiting in another thread wakes, finds the link closed and returns -1 instead of
    // sitting out its time.
    m_replyReady.wakeAll();
}

bool VirtualMeter::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_open && isAttachedLocked();
}

int VirtualMeter::write(const unsigned char* data, int length)
{
    QMutexLocker lock(&m_mutex);
    if (!isLinkUsableLocked()) {
        closeIfDetachedLocked();
        return -1;
    }
    // Malformed reports are turned away before the counters move, so they use up none of the
    // exchanges a fault waits for.
    if (!data || length < 2 || length > MeterFirmware::RequestSize) {
        qCWarning(lcSimulator) << "Virtual meter: an output report of" << length
                               << "bytes cannot be sent; reports are 2 to 65 bytes.";
        return -1;
    }
    if (data[0] != 0) {
        qCWarning(lcSimulator) << "Virtual meter: report number" << data[0]
                               << "does not exist; the meter has only report 0.";
        return -1;
    }

    // Memory is brought up to date before the firmware answers. Live readings go first: those
    // already due belong to the current newest recording, not to one that the next call may add.
    advanceLiveRecordingLocked();
    takeRequestedRecordingLocked();

    uchar request[MeterFirmware::RequestSize] = {};
    memcpy(request, data, size_t(length));
    ++m_exchanges;
    qCDebug(lcSimulator) << "Virtual meter: request" << m_exchanges << "command" << request[1];

    // With stall-after=2 two exchanges are answered and the third request finds 2 >= 2. Requests
    // whose replies are still unread do not count yet.
    const bool stalled =
        (m_options.stallAfter >= 0 && m_completedExchanges >= m_options.stallAfter) ||
        (!m_options.stallFile.isEmpty() && QFileInfo::exists(m_options.stallFile));
    if (stalled) {
        qCDebug(lcSimulator) << "Virtual meter: stalled, no answer.";
        // No reply will be read to complete this exchange, so it is counted here and the other
        // fault limits still advance. The host sees a successful write followed by reads that time
        // out.
        completeExchangeLocked();
        return length;
    }

    const MeterFirmware::Outcome outcome = m_firmware->handle(request);
    // Taken once for the whole request, so the delay applies per exchange and not per reply.
    const qint64 readyAt = m_clock.elapsed() + m_options.delayMs;
    for (int i = 0; i < outcome.replies.size(); ++i) {
        if (m_options.foreignEcho) {
            QByteArray foreign(MeterFirmware::ReplySize, '\0');
            foreign[0] = char(ForeignCommand);
            m_replies.enqueue({foreign, readyAt, false});
        }
        // Only the last real reply ends the exchange. Two replies with the foreign echo make four
        // queue entries, of which just the fourth carries the flag.
        m_replies.enqueue({outcome.replies.at(i), readyAt, i + 1 == outcome.replies.size()});
    }
    if (outcome.leavesBus)
        leaveBusLocked(m_options.rejoinMs);
    if (outcome.replies.isEmpty())
        completeExchangeLocked();
    m_replyReady.wakeAll();
    return length;
}

int VirtualMeter::read(unsigned char* data, int length, int waitMs)
{
    QMutexLocker lock(&m_mutex);
    // Fixed before the loop, so early wake-ups do not lengthen the wait.
    const qint64 deadline = m_clock.elapsed() + qMax(waitMs, 0);
    for (;;) {
        // Checked on each pass, because waiting releases the mutex and the link may have closed
        // meanwhile.
        if (!isLinkUsableLocked()) {
            closeIfDetachedLocked();
            return -1;
        }
        const qint64 now = m_clock.elapsed();
        if (!m_replies.isEmpty() && m_replies.head().readyAtMs <= now) {
            // Copied out of the queue because completing the exchange may clear it. With
            // error-after=1 the first exchange's last reply still arrives and the next call
            // returns -1.
            const PendingReply reply = m_replies.dequeue();
            // A shorter buffer gets the start of the report; the rest is lost, as the report has
            // left the queue.
            const int count = qMin(length, MeterFirmware::ReplySize);
            if (data && count > 0)
                memcpy(data, reply.report.constData(), size_t(count));
            if (reply.endsExchange)
                completeExchangeLocked();
            return count;
        }
        if (now >= deadline)
            return 0;
        // Sleeps until the deadline or the head reply's ready time, whichever is nearer: with 100
        // ms left and a reply due in 3 ms, it waits 3 ms.
        qint64 wait = deadline - now;
        if (!m_replies.isEmpty())
            wait = qMin(wait, m_replies.head().readyAtMs - now);
        // Woken early by a new reply, by close() or by a fault; the loop looks again.
        m_replyReady.wait(&m_mutex, ulong(qMax<qint64>(wait, 1)));
    }
}

void VirtualMeter::leaveBusLocked(int forMs)
{
    ++m_busLeaves;
    m_open = false;
    m_replies.clear();
    m_offBusUntilMs = m_clock.elapsed() + forMs;
    qCDebug(lcSimulator) << "Virtual meter: off the bus for" << forMs << "ms.";
    m_replyReady.wakeAll();
}

void VirtualMeter::completeExchangeLocked()
{
    ++m_completedExchanges;
    if (m_options.unplugAfter >= 0 && m_completedExchanges >= m_options.unplugAfter &&
        !m_unplugged) {
        qCDebug(lcSimulator) << "Virtual meter: unplugged after" << m_completedExchanges
                             << "exchanges.";
        m_unplugged = true;
        m_open = false;
        m_replies.clear();
    }
    if (m_options.errorAfter >= 0 && m_completedExchanges >= m_options.errorAfter && !m_broken) {
        qCDebug(lcSimulator) << "Virtual meter: link broken after" << m_completedExchanges
                             << "exchanges.";
        // Unlike an unplug, this leaves m_open and the bus state alone: isOpen() can still be true
        // while reads and writes fail.
        m_broken = true;
        m_replies.clear();
    }
    m_replyReady.wakeAll();
}

void VirtualMeter::takeRequestedRecordingLocked()
{
    if (m_options.recordFile.isEmpty() || !QFileInfo::exists(m_options.recordFile))
        return;
    // A minute of the demo's live readings, one a second, beginning now on the meter's clock.
    QVector<ImageWriter::Reading> readings;
    for (int i = 0; i < 60; ++i)
        readings.append(DemoMeter::liveReading(i));
    QString error;
    if (m_firmware->addFieldRecording(m_firmware->clock(), readings, &error))
        qCDebug(lcSimulator) << "Virtual meter: a new field recording begins.";
    else
        qCWarning(lcSimulator) << "Virtual meter: no new recording:" << error;
    // The file goes even when adding the recording failed; otherwise each later write() would try
    // again.
    if (!QFile::remove(m_options.recordFile))
        qCWarning(lcSimulator) << "Virtual meter: cannot delete" << m_options.recordFile;
}

void VirtualMeter::advanceLiveRecordingLocked()
{
    if (!m_options.live || m_liveEnded)
        return;
    // A running total, not an increment: 2600 ms elapsed plus 3000 ms skipped makes 5 due, so with
    // 3 already appended the loop adds 2.
    const qint64 due = (m_clock.elapsed() + m_liveSkippedMs) / 1000;
    while (m_liveReadings < due) {
        if (!m_firmware->hasFieldRecording()) {
            // Final: a field recording added later does not start the live growth again.
            m_liveEnded = true;
            return;
        }
        // Indexed by the readings already stored, so the sequence carries on from the recording's
        // present length.
        ImageWriter::Reading reading =
            DemoMeter::liveReading(m_firmware->newestFieldReadingCount());
        reading.step = 1;
        QString error;
        if (!m_firmware->appendFieldReading(reading, &error)) {
            qCDebug(lcSimulator) << "Virtual meter: the live recording stops:" << error;
            m_liveEnded = true;
            return;
        }
        ++m_liveReadings;
    }
}

MeterImage VirtualMeter::image() const
{
    QMutexLocker lock(&m_mutex);
    // Readings that fell due since the last accepted write() are not in it yet, as only write()
    // appends them.
    return m_firmware->image();
}

SimulatorOptions VirtualMeter::options() const
{
    QMutexLocker lock(&m_mutex);
    return m_options;
}

qint64 VirtualMeter::clockOffsetMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmware->clockOffsetMs();
}

void VirtualMeter::setClockOffsetMs(qint64 offsetMs)
{
    QMutexLocker lock(&m_mutex);
    m_firmware->setClockOffsetMs(offsetMs);
}

bool VirtualMeter::isConfigurationLocked() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmware->isConfigurationLocked();
}

int VirtualMeter::exchangeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_exchanges;
}

int VirtualMeter::completedExchangeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_completedExchanges;
}

int VirtualMeter::busLeaveCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_busLeaves;
}

int VirtualMeter::pendingReplyCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_replies.size();
}

int VirtualMeter::liveReadingCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_liveReadings;
}

void VirtualMeter::advanceLiveTime(int seconds)
{
    QMutexLocker lock(&m_mutex);
    // Only shifts the time; the readings appear at the next accepted write(). Repeated calls add
    // up.
    m_liveSkippedMs += qint64(seconds) * 1000;
}
