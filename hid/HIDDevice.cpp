// SPDX-License-Identifier: GPL-3.0-or-later
#include "HIDDevice.h"

#include "HidLogging.h"
#include "HidTransport.h"
#include "HidapiTransport.h"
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

std::unique_ptr<HidTransport> createTransport()
{
    if (VirtualMeter::isRequested())
        return SimulatorTransport::fromEnvironment();
    return std::make_unique<HidapiTransport>(UsbIdentifiers::fromEnvironment());
}

} // namespace

HIDDevice::HIDDevice(QObject* parent) : HIDDeviceBase(parent), m_transport(createTransport()) {}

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
        QMutexLocker locker(&m_openProblemLock);
        if (m_openProblem == problem)
            return;
        m_openProblem = problem;
    }
    emit openProblemChanged(problem);
}

void HIDDevice::setMeterBarcode(uint barcode)
{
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
    const auto same = [](const AttachedMeter& a, const AttachedMeter& b) {
        return a.path == b.path && a.identified == b.identified && a.inUse == b.inUse &&
               a.barcode == b.barcode && a.problem == b.problem;
    };
    {
        QMutexLocker locker(&m_metersLock);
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
    waited.start();
    for (AttachedMeter& meter : meters) {
        for (;;) {
            identify(&meter, 0);
            m_transport->close();
            if (meter.identified || meter.inUse || !meter.problem.isEmpty() ||
                waited.elapsed() > IdentifyPatienceMs)
                break;
            QThread::msleep(FailedOpenPauseMs / 5);
        }
    }
    m_transport->setPath(QByteArray());
    setMeters(meters);
    return meters;
}

Device::ErrorCode HIDDevice::identify(AttachedMeter* meter, quint32 wanted)
{
    m_transport->setPath(meter->path);
    const ErrorCode opened = m_transport->open();
    if (opened != Success) {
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
    const bool available = m_transport->isAvailable();
    if (!available) {
        setOpenProblem(QString()); // no meter, nothing that stops it from being opened
        m_identified.clear();
        setMeters({});
        setChoosing(false);
    }
    return available;
}

bool HIDDevice::isConnectedRaw()
{
    return m_transport->isOpen();
}

Device::ErrorCode HIDDevice::connectRaw()
{
    const quint32 wanted = m_wantedBarcode.load();
    QList<AttachedMeter> attached = m_transport->attached();
    // What was learnt of meters still attached stays; a meter that left is asked again.
    QHash<QByteArray, AttachedMeter> known;
    for (AttachedMeter& meter : attached) {
        const auto it = m_identified.constFind(meter.path);
        if (it != m_identified.constEnd())
            meter = *it;
        if (meter.identified)
            known.insert(meter.path, meter);
    }
    m_identified = known;

    if (wanted == 0 && attached.size() <= 1) {
        // One meter: it is opened, whoever it is, as it always has been.
        setMeters(attached);
        setChoosing(false);
        m_transport->setPath(QByteArray());
        return openTransport();
    }

    // The one asked for, if it is known already; else each meter not known yet is asked.
    QByteArray match;
    for (const AttachedMeter& meter : qAsConst(attached)) {
        if (wanted != 0 && meter.identified && meter.barcode == wanted)
            match = meter.path;
    }
    if (match.isEmpty()) {
        for (AttachedMeter& meter : attached) {
            if (meter.identified)
                continue;
            const ErrorCode result = identify(&meter, wanted);
            if (meter.identified)
                m_identified.insert(meter.path, meter);
            if (result == Success) {
                setMeters(attached);
                setChoosing(false);
                setOpenProblem(QString());
                return Success;
            }
        }
    }
    setMeters(attached);
    if (!match.isEmpty()) {
        setChoosing(false);
        m_transport->setPath(match);
        return openTransport();
    }
    // None could be asked at all (no permission, all in use), or the one asked for is not among
    // those that answered while one that could be it cannot be opened: the reason, as with one
    // meter.
    const bool noneIdentified =
        std::none_of(attached.cbegin(), attached.cend(),
                     [](const AttachedMeter& meter) { return meter.identified; });
    const auto unreachable =
        std::find_if(attached.cbegin(), attached.cend(), [](const AttachedMeter& meter) {
            return !meter.identified && !meter.problem.isEmpty();
        });
    if (noneIdentified || (wanted != 0 && unreachable != attached.cend())) {
        setChoosing(false);
        setOpenProblem(unreachable != attached.cend() ? unreachable->problem
                                                      : m_transport->openProblem());
        pauseAfterFailedOpen();
        return Failed;
    }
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
    const ErrorCode result = HIDDeviceBase::performHandshake();
    if (result != Success)
        return result;
    const quint32 wanted = m_wantedBarcode.load();
    const quint32 barcode = deviceID()->barcode();
    if (wanted != 0 && barcode != wanted) {
        // Another meter took the place of the one asked for, between the question and the open.
        qCDebug(lcHid, "The meter at %s is %s, not the one asked for",
                m_transport->path().constData(), qUtf8Printable(DeviceID::barcodeText(barcode)));
        m_identified.remove(m_transport->path());
        return Failed;
    }
    // The list of meters names the opened one too.
    QList<AttachedMeter> meters = attachedMeters();
    for (AttachedMeter& meter : meters) {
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
    while (!isStopping() && waited.elapsed() < FailedOpenPauseMs)
        QThread::msleep(HidTransport::ReadWaitMs);
}

void HIDDevice::disconnectRaw()
{
    m_transport->close();
}

int HIDDevice::writeRaw(const void* data, int length)
{
    return m_transport->write(static_cast<const unsigned char*>(data), length);
}

int HIDDevice::readRaw(void* data, int length)
{
    return m_transport->read(static_cast<unsigned char*>(data), length);
}
