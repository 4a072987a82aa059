// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorTransport.h"

#include "HidLogging.h"
#include "VirtualMeter.h"

std::unique_ptr<SimulatorTransport> SimulatorTransport::fromEnvironment()
{
    QString error;
    std::unique_ptr<VirtualMeter> meter = VirtualMeter::fromEnvironment(&error);
    if (meter)
        qCDebug(lcHid, "Talking to the virtual meter \"%s\"",
                qUtf8Printable(qEnvironmentVariable("KORVANE_SIMULATOR")));
    else
        qCCritical(lcHid, "No virtual meter: %s", qUtf8Printable(error));
    // A null meter is passed on too, so the caller gets a transport either way; its open() then
    // returns NotConnected.
    return std::make_unique<SimulatorTransport>(std::move(meter));
}

SimulatorTransport::SimulatorTransport(std::unique_ptr<VirtualMeter> meter)
    : m_meter(std::move(meter))
{
}

SimulatorTransport::~SimulatorTransport()
{
    close();
}

void SimulatorTransport::plug(std::unique_ptr<VirtualMeter> meter)
{
    QMutexLocker locker(&m_lock);
    // write() and read() go on using the old pointer after meter() has dropped the lock, so the
    // old meter is set aside, not destroyed.
    if (m_meter)
        m_retired.push_back(std::move(m_meter));
    m_meter = std::move(meter);
}

// The lock covers only the fetch of the pointer. It stays valid afterwards because plug() retires
// meters and frees none.
VirtualMeter* SimulatorTransport::meter()
{
    QMutexLocker locker(&m_lock);
    return m_meter.get();
}

bool SimulatorTransport::isAvailable()
{
    const VirtualMeter* attached = meter();
    return attached && attached->isAttached();
}

QList<AttachedMeter> SimulatorTransport::attached()
{
    if (!isAvailable())
        return {};
    AttachedMeter meter;
    meter.path = QByteArrayLiteral("virtual");
    meter.product = QStringLiteral("virtual meter");
    return {meter};
}

Device::ErrorCode SimulatorTransport::open()
{
    QMutexLocker locker(&m_lock);
    // An empty path accepts the meter; otherwise it must be the "virtual" that attached() reports.
    if (!m_meter || !m_meter->isAttached() || (!path().isEmpty() && path() != "virtual"))
        return Device::NotConnected;
    // A second open() without a close() between them starts the meter afresh.
    if (m_meter->isOpen())
        m_meter->close();
    if (!m_meter->open()) {
        if (!m_meter->isAttached())
            return Device::NotConnected; // it left just now
        qCWarning(lcHid, "Cannot open the virtual meter");
        return Device::Failed;
    }
    m_open = true;
    return Device::Success;
}

void SimulatorTransport::close()
{
    QMutexLocker locker(&m_lock);
    // Cleared first, so that a write() or read() starting from now on returns -1 without touching
    // the meter.
    m_open = false;
    if (m_meter && m_meter->isOpen())
        m_meter->close();
}

int SimulatorTransport::write(const unsigned char* data, int length)
{
    VirtualMeter* attached = meter();
    // A length of 0 counts as a failure, not as 0 bytes written.
    if (!m_open.load() || !attached || length <= 0)
        return -1;
    const int n = attached->write(data, length);
    if (n < 0)
        qCWarning(lcHid, "Writing to the virtual meter failed: it left the bus or its link broke");
    return n < 0 ? -1 : n;
}

int SimulatorTransport::read(unsigned char* data, int length)
{
    VirtualMeter* attached = meter();
    if (!m_open.load() || !attached || length <= 0)
        return -1;
    // Called without m_lock held, so plug() and close() need not wait for the read to end.
    const int n = attached->read(data, length, ReadWaitMs);
    if (n < 0)
        qCWarning(lcHid,
                  "Reading from the virtual meter failed: it left the bus or its link broke");
    // Every negative result becomes -1; 0 passes through as it is.
    return n < 0 ? -1 : n;
}
