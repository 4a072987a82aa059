// SPDX-License-Identifier: GPL-3.0-or-later
#include "HIDDevice.h"

#include "HidLogging.h"
#include "HidTransport.h"
#include "HidapiTransport.h"
#include "MeterChoice.h"
#include "MeterProbe.h"
#include "SimulatorTransport.h"
#include "UsbIdentifiers.h"
#include "VirtualMeter.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QVariantMap>

#include <algorithm>

namespace {

// After an attached meter failed to open (no permission, say), the engine would try again at
// once, over and over; the transport waits this long first so that it polls at the idle pace.
constexpr int FailedOpenPauseMs = 500;
// How long a list of the meters waits for a refused open to become a reason.
constexpr int IdentifyPatienceMs = 1500;

// Runs once per device, from the constructor that is given no transport, so the choice between the
// simulated and the real link is fixed for the device's lifetime. The other constructor bypasses
// it and uses whatever transport its caller hands over.
std::unique_ptr<HidTransport> createTransport()
{
    if (VirtualMeter::isRequested())
        return SimulatorTransport::fromEnvironment();
    return std::make_unique<HidapiTransport>(UsbIdentifiers::fromEnvironment());
}

} // namespace

HIDDevice::HIDDevice(QObject* parent) : HIDDevice(createTransport(), parent) {}

// The base class is initialised before the members, so transport.get() is read while the parameter
// still owns the object. The move then transfers ownership only, and the pointer held by the base
// stays valid until m_transport is destroyed.
HIDDevice::HIDDevice(std::unique_ptr<HidTransport> transport, QObject* parent)
    : TransportDevice(transport.get(), parent), m_transport(std::move(transport))
{
}

HIDDevice::~HIDDevice()
{
    // The worker calls into the transport: it must have ended before the transport goes.
    stopAndWait();
    m_transport->close();
}

QString HIDDevice::openProblem() const
{
    QMutexLocker locker(&m_openProblemLock);
    return m_openProblem;
}

void HIDDevice::setOpenProblem(const QString& problem)
{
    {
        // The lock covers the comparison and the assignment but ends before the signal, so a
        // directly connected slot can call openProblem() without meeting a held lock.
        QMutexLocker locker(&m_openProblemLock);
        if (m_openProblem == problem)
            return;
        m_openProblem = problem;
    }
    emit openProblemChanged(problem);
}

void HIDDevice::setMeterBarcode(uint barcode)
{
    // The exchange stores the new barcode and yields the old one in one atomic step. Nothing is
    // reopened here: the value takes effect when connectRaw() or performHandshake() next loads it.
    // 0 means that no particular meter is wanted.
    if (m_wantedBarcode.exchange(barcode) == barcode)
        return;
    emit meterBarcodeChanged(barcode);
}

QList<AttachedMeter> HIDDevice::attachedMeters() const
{
    QMutexLocker locker(&m_metersLock);
    return m_meters;
}

QVariantList HIDDevice::meters() const
{
    QVariantList list;
    // Iterates over a copy, so the lock is not held while the variants are built. An unidentified
    // meter gets an empty barcodeText.
    for (const AttachedMeter& meter : attachedMeters()) {
        list.append(QVariantMap{
            {QStringLiteral("barcode"), meter.barcode},
            {QStringLiteral("barcodeText"),
             meter.identified ? DeviceID::barcodeText(meter.barcode) : QString()},
            {QStringLiteral("path"), QString::fromLocal8Bit(meter.path)},
            {QStringLiteral("identified"), meter.identified},
            {QStringLiteral("inUse"), meter.inUse},
            {QStringLiteral("problem"), meter.problem},
            {QStringLiteral("serialNumber"), meter.serialNumber},
            {QStringLiteral("product"), meter.product},
        });
    }
    return list;
}

void HIDDevice::setMeters(const QList<AttachedMeter>& meters)
{
    // Decides what counts as a change: a list that differs only in other fields, such as
    // serialNumber or identity, neither replaces the stored one nor emits metersChanged(). Order
    // counts too, as the lists are compared position by position.
    const auto same = [](const AttachedMeter& a, const AttachedMeter& b) {
        return a.path == b.path && a.identified == b.identified && a.inUse == b.inUse &&
               a.barcode == b.barcode && a.problem == b.problem;
    };
    {
        QMutexLocker locker(&m_metersLock);
        // The sizes must be compared first, since std::equal reads as many elements from the
        // second list as the first one has.
        if (m_meters.size() == meters.size() &&
            std::equal(m_meters.cbegin(), m_meters.cend(), meters.cbegin(), same))
            return;
        m_meters = meters;
    }
    emit metersChanged();
}

void HIDDevice::setChoosing(bool choosing)
{
    if (m_choosing.exchange(choosing) != choosing)
        emit choosingChanged(choosing);
}

// Gives one indented line per meter, for example "  in use by another program (/dev/hidraw0)"; an
// empty list gives an empty string.
QString HIDDevice::describe(const QList<AttachedMeter>& meters)
{
    QStringList lines;
    for (const AttachedMeter& meter : meters) {
        const QString who = meter.identified ? DeviceID::barcodeText(meter.barcode)
                            : meter.inUse    ? QStringLiteral("in use by another program")
                                             : QStringLiteral("not identified");
        // Why it could not be asked, when that is not plain (no permission, say).
        const QString why = !meter.identified && !meter.inUse && !meter.problem.isEmpty()
                                ? QStringLiteral(": ") + meter.problem
                                : QString();
        lines << QStringLiteral("  %1 (%2)%3").arg(who, QString::fromLocal8Bit(meter.path), why);
    }
    return lines.join(QLatin1Char('\n'));
}

QList<AttachedMeter> HIDDevice::identifyAttached()
{
    QList<AttachedMeter> meters = m_transport->attached();
    // A refused open is a problem only once it has lasted (udev grants access a moment after a
    // meter appears): a meter refused without a reason yet is asked again, for a while.
    QElapsedTimer waited;
    // One timer serves the whole list, so the 1500 ms are shared and not granted to each meter.
    // Every meter is still asked at least once, because the time is checked only after an attempt.
    waited.start();
    for (AttachedMeter& meter : meters) {
        for (;;) {
            // With 0 as the wanted barcode, identify() never returns Success, so no meter is kept
            // open for a session.
            identify(&meter, 0);
            m_transport->close();
            if (meter.identified || meter.inUse || !meter.problem.isEmpty() ||
                waited.elapsed() > IdentifyPatienceMs)
                break;
            // 500 / 5 gives 100 ms between attempts.
            QThread::msleep(FailedOpenPauseMs / 5);
        }
    }
    // The path still names the last meter asked; clearing it keeps that choice from carrying over
    // to a later open.
    m_transport->setPath(QByteArray());
    setMeters(meters);
    return meters;
}

// Success means that this is the wanted meter and that it was left open. NotConnected after a
// successful open means that it was identified but is not the wanted one, and it is closed again.
// If the open itself fails, its code is passed on.
Device::ErrorCode HIDDevice::identify(AttachedMeter* meter, quint32 wanted)
{
    m_transport->setPath(meter->path);
    const ErrorCode opened = m_transport->open();
    if (opened != Success) {
        // Only Failed yields a reason. Any other code leaves inUse false and problem empty, which
        // identifyAttached() takes as a cue to ask again.
        meter->inUse = opened == Failed && m_transport->isInUseElsewhere();
        meter->problem = opened == Failed ? m_transport->openProblem() : QString();
        return opened;
    }
    MeterProbe probe(m_transport.get());
    if (!probe.identify(meter)) {
        m_transport->close();
        meter->problem = QStringLiteral("The meter did not answer when asked who it is.");
        return Failed;
    }
    if (wanted != 0 && meter->barcode == wanted)
        return Success; // stays open for the session
    m_transport->close();
    return NotConnected;
}

bool HIDDevice::availableRaw()
{
    const bool available = TransportDevice::availableRaw();
    if (!available) {
        setOpenProblem(QString()); // no meter, nothing that stops it from being opened
        // Identities are remembered by path, and a path may belong to a different meter once one
        // is plugged in again.
        m_identified.clear();
        setMeters({});
        setChoosing(false);
    }
    return available;
}

Device::ErrorCode HIDDevice::connectRaw()
{
    // Loaded once, so that the whole attempt works towards the same barcode even if
    // setMeterBarcode() is called meanwhile.
    const quint32 wanted = m_wantedBarcode.load();
    MeterChoice choice = MeterChoice::decide(m_transport->attached(), wanted, m_identified);
    m_identified = MeterChoice::identified(choice.meters);
    if (choice.action == MeterChoice::Ask) {
        for (const int i : qAsConst(choice.toAsk)) {
            // A reference, so that the answers land in choice.meters, which afterAsking() then
            // decides on.
            AttachedMeter& meter = choice.meters[i];
            const ErrorCode asked = identify(&meter, wanted);
            if (meter.identified)
                m_identified.insert(meter.path, meter);
            if (asked == Success)
                break; // the one asked for, left open
        }
        choice = MeterChoice::afterAsking(choice.meters, wanted);
    }
    setMeters(choice.meters);
    m_choice = choice.action;
    switch (choice.action) {
    case MeterChoice::OpenOnly:
    case MeterChoice::Open: {
        setChoosing(false);
        const QByteArray path =
            choice.action == MeterChoice::Open ? choice.meters.at(choice.index).path : QByteArray();
        // identify() may have left the wanted meter open; that link is used as it is instead of
        // being opened a second time.
        if (!path.isEmpty() && m_transport->isOpen() && m_transport->path() == path) {
            setOpenProblem(QString()); // asked just now, and still open
            return Success;
        }
        m_transport->setPath(path);
        return openTransport();
    }
    case MeterChoice::Report:
        setChoosing(false);
        setOpenProblem(choice.problem.isEmpty() ? m_transport->openProblem() : choice.problem);
        pauseAfterFailedOpen();
        return Failed;
    case MeterChoice::Ask: // not after asking
    case MeterChoice::Choose:
    case MeterChoice::Missing:
        break;
    }
    // Reached when the user has to choose or the wanted meter is missing: this is a state to wait
    // in and not an error, so any earlier problem is cleared.
    setOpenProblem(QString());
    setChoosing(true);
    return NotConnected;
}

Device::ErrorCode HIDDevice::openTransport()
{
    const ErrorCode result = m_transport->open();
    setOpenProblem(result == Failed ? m_transport->openProblem() : QString());
    if (result == Failed)
        pauseAfterFailedOpen();
    return result;
}

Device::ErrorCode HIDDevice::performHandshake()
{
    // Must come first: the barcode compared below is read from deviceID() after this handshake.
    const ErrorCode result = HIDDeviceBase::performHandshake();
    if (result != Success)
        return result;
    const quint32 wanted = m_wantedBarcode.load();
    const quint32 barcode = deviceID()->barcode();
    if (wanted != 0 && barcode != wanted) {
        // Another meter took the place of the one asked for, between the question and the open.
        qCDebug(lcHid, "The meter at %s is %s, not the one asked for",
                m_transport->path().constData(), qUtf8Printable(DeviceID::barcodeText(barcode)));
        // Forgets the outdated identity, so that the next connectRaw() does not rely on it for
        // this path.
        m_identified.remove(m_transport->path());
        return Failed;
    }
    // The list of meters names the opened one too.
    QList<AttachedMeter> meters = attachedMeters();
    for (AttachedMeter& meter : meters) {
        // A sole meter is taken to be the opened one even if the paths differ, as they do when
        // OpenOnly opened it with an empty path.
        if (meter.path == m_transport->path() || meters.size() == 1) {
            meter.identified = true;
            meter.inUse = false;
            meter.barcode = barcode;
            meter.databaseID = deviceID()->databaseID();
            meter.hardwareVersion = deviceID()->hardwareVersion();
            meter.identity = deviceID()->id();
            m_identified.insert(meter.path, meter);
        }
    }
    setMeters(meters);
    return Success;
}

void HIDDevice::pauseAfterFailedOpen()
{
    QElapsedTimer waited;
    waited.start();
    // Sleeps in slices of ReadWaitMs, so a stop request ends the pause within about one slice
    // instead of after the full 500 ms.
    while (!isStopping() && waited.elapsed() < FailedOpenPauseMs)
        QThread::msleep(HidTransport::ReadWaitMs);
}
