#include "HIDDevice.h"

#include "HidLogging.h"
#include "HidTransport.h"
#include "HidapiTransport.h"
#include "SimulatorTransport.h"
#include "UsbIdentifiers.h"
#include "VirtualMeter.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

// After an attached meter failed to open (no permission, say), the engine would try again at
// once, over and over; the transport waits this long first so that it polls at the idle pace.
constexpr int FailedOpenPauseMs = 500;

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

bool HIDDevice::availableRaw()
{
    const bool available = m_transport->isAvailable();
    if (!available)
        setOpenProblem(QString()); // no meter, nothing that stops it from being opened
    return available;
}

bool HIDDevice::isConnectedRaw()
{
    return m_transport->isOpen();
}

Device::ErrorCode HIDDevice::connectRaw()
{
    const ErrorCode result = m_transport->open();
    setOpenProblem(result == Failed ? m_transport->openProblem() : QString());
    if (result == Failed)
        pauseAfterFailedOpen();
    return result;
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
