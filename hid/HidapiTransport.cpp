// SPDX-License-Identifier: GPL-3.0-or-later
#include "HidapiTransport.h"

#include "HidLogging.h"
#include "UdevRule.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <hidapi.h>

#include <algorithm>
#include <cerrno>

namespace {

// hidapi keeps global state (its error text, the udev context): one lock for every call into it.
QMutex& hidapiLock()
{
    static QMutex lock;
    return lock;
}

// How long isAvailable waits for a transfer to let go of the lock before answering from the last
// enumeration; a read holds it for ReadWaitMs at most, so this is rarely reached.
constexpr int AvailableWaitMs = 2 * HidTransport::ReadWaitMs + 10;

// How long a refused open may be the moment before udev grants access, not yet a problem.
constexpr qint64 PermissionGraceMs = 1000;

// The meter's input reports, without a report number.
constexpr int InputReportSize = 64;

QString errorText(hid_device* handle)
{
    const wchar_t* text = hid_error(handle);
    return text ? QString::fromWCharArray(text) : QStringLiteral("unknown error");
}

void initialiseHidapi()
{
    static const int result = hid_init();
    if (result != 0) {
        static bool warned = false; // under the lock
        if (!warned) {
            warned = true;
            qCWarning(lcHid, "hidapi could not be initialised: %s",
                      qUtf8Printable(errorText(nullptr)));
        }
    }
}

} // namespace

HidapiTransport::HidapiTransport(const UsbIdentifiers& ids) : m_ids(ids)
{
    QMutexLocker locker(&hidapiLock());
    initialiseHidapi();
    qCDebug(lcHid, "Looking for the meter as USB device %04x:%04x", unsigned(m_ids.vendorId),
            unsigned(m_ids.productId));
}

HidapiTransport::~HidapiTransport()
{
    close();
}

QList<AttachedMeter> HidapiTransport::enumerate() const
{
    QList<AttachedMeter> meters;
    hid_device_info* devices = hid_enumerate(m_ids.vendorId, m_ids.productId);
    const auto text = [](const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); };
    // A composite device may list several interfaces; the meter has one, take the first.
    for (hid_device_info* d = devices; d; d = d->next) {
        if (!d->path || d->vendor_id != m_ids.vendorId || d->product_id != m_ids.productId)
            continue;
        const QByteArray path(d->path);
        if (std::any_of(meters.cbegin(), meters.cend(),
                        [&](const AttachedMeter& m) { return m.path == path; }))
            continue;
        AttachedMeter meter;
        meter.path = path;
        meter.serialNumber = text(d->serial_number);
        meter.manufacturer = text(d->manufacturer_string);
        meter.product = text(d->product_string);
        meters.append(meter);
    }
    hid_free_enumeration(devices);
    return meters;
}

QByteArray HidapiTransport::findMeter() const
{
    const QList<AttachedMeter> meters = enumerate();
    if (path().isEmpty())
        return meters.isEmpty() ? QByteArray() : meters.first().path;
    for (const AttachedMeter& meter : meters) {
        if (meter.path == path())
            return meter.path;
    }
    return QByteArray();
}

QList<AttachedMeter> HidapiTransport::attached()
{
    QMutexLocker locker(&hidapiLock());
    const QList<AttachedMeter> meters = enumerate();
    m_lastAvailable = !meters.isEmpty();
    return meters;
}

bool HidapiTransport::isAvailable()
{
    QMutex& lock = hidapiLock();
    if (!lock.tryLock(AvailableWaitMs))
        return m_lastAvailable.load();
    // While a meter is open, it is the one that must be there: another one attached beside it
    // does not keep the session alive.
    const QList<AttachedMeter> meters = enumerate();
    const bool available =
        m_open ? std::any_of(meters.cbegin(), meters.cend(),
                             [this](const AttachedMeter& m) { return m.path == m_openPath; })
               : !meters.isEmpty();
    if (!available) {
        m_lastOpenError.clear(); // a meter plugged in again gets its warning again
        m_permissionDenied.invalidate();
    }
    m_lastAvailable = available;
    lock.unlock();
    return available;
}

Device::ErrorCode HidapiTransport::open()
{
    QMutexLocker locker(&hidapiLock());
    m_openProblem.clear();
    m_inUseElsewhere = false;
    if (m_handle) {
        hid_close(m_handle);
        m_handle = nullptr;
        m_open = false;
    }
    m_lock.release();
    const QByteArray path = findMeter();
    if (path.isEmpty()) {
        qCDebug(lcHid, "No meter attached");
        return Device::NotConnected;
    }
    if (!m_lock.acquire(path)) {
        warnOpenFailed(QStringLiteral("The meter at %1 is in use by another program (%2).")
                           .arg(QString::fromLocal8Bit(path), m_lock.holder()));
        m_permissionDenied.invalidate();
        m_openProblem = QCoreApplication::translate("HidapiTransport",
                                                    "The meter is in use by another program.");
        m_inUseElsewhere = true;
        return Device::Failed;
    }
    errno = 0;
    m_handle = hid_open_path(path.constData());
    const int openErrno = errno;
    if (!m_handle) {
        m_lock.release();
        const QString error = errorText(nullptr);
        // A meter pulled out between the enumeration and the open leaves no node behind: it is
        // gone, not in the way, and the next poll says so.
        if (openErrno == ENOENT || openErrno == ENODEV || openErrno == ENXIO ||
            findMeter().isEmpty()) {
            qCDebug(lcHid, "The meter at %s went away before it could be opened: %s",
                    path.constData(), qUtf8Printable(error));
            return Device::NotConnected;
        }
        const bool permission = openErrno == EACCES || openErrno == EPERM ||
                                error.contains(QLatin1String("Permission denied"));
        if (!permission) {
            m_permissionDenied.invalidate();
            warnOpenFailed(QStringLiteral("Cannot open the meter at %1: %2")
                               .arg(QString::fromLocal8Bit(path), error));
            m_openProblem = QCoreApplication::translate("HidapiTransport",
                                                        "A meter is attached, but it cannot be "
                                                        "opened (%1): unplug it and plug it in "
                                                        "again.")
                                .arg(error);
            return Device::Failed;
        }
        // A node that has just appeared may still be root's: udev grants the user at the
        // machine access a moment later. Only a refusal that lasts is worth telling.
        if (!m_permissionDenied.isValid())
            m_permissionDenied.start();
        if (m_permissionDenied.elapsed() <= PermissionGraceMs) {
            qCDebug(lcHid,
                    "Access to the meter at %s refused (%s); udev may not have "
                    "granted it yet",
                    path.constData(), qUtf8Printable(error));
            return Device::Failed;
        }
        const QString installed = UdevRule::installedPath();
        const QString built = UdevRule::builtPath();
        warnOpenFailed(UdevRule::warning(QString::fromLocal8Bit(path), error, installed, built,
                                         m_ids.vendorId, m_ids.productId));
        m_openProblem = UdevRule::openProblem(installed, built);
        return Device::Failed;
    }
    m_lastOpenError.clear();
    m_permissionDenied.invalidate();
    m_openPath = path;
    m_open = true;
    qCDebug(lcHid, "Opened the meter at %s", path.constData());
    return Device::Success;
}

void HidapiTransport::warnOpenFailed(const QString& warning)
{
    if (warning == m_lastOpenError)
        return;
    m_lastOpenError = warning;
    qCWarning(lcHid, "%s", qUtf8Printable(warning));
}

void HidapiTransport::close()
{
    QMutexLocker locker(&hidapiLock());
    m_open = false;
    if (m_handle) {
        hid_close(m_handle);
        m_handle = nullptr;
        qCDebug(lcHid, "Closed the meter");
    }
    m_lock.release();
}

int HidapiTransport::write(const unsigned char* data, int length)
{
    QMutexLocker locker(&hidapiLock());
    if (!m_handle || length <= 0)
        return -1;
    // Platforms count the report number or not (64 or 65): any positive count is a sent report.
    const int n = hid_write(m_handle, data, size_t(length));
    if (n < 0) {
        qCWarning(lcHid, "Writing to the meter failed: %s", qUtf8Printable(errorText(m_handle)));
        return -1;
    }
    return n;
}

int HidapiTransport::read(unsigned char* data, int length)
{
    QMutexLocker locker(&hidapiLock());
    if (!m_handle || length <= 0)
        return -1;
    // Exactly one report's worth: a hidraw node hands out one report per read whatever the size
    // asked for, but a node that is a byte stream (the emulated meter's terminal) would hand out
    // the start of the next report too.
    const int n =
        hid_read_timeout(m_handle, data, size_t(qMin(length, InputReportSize)), ReadWaitMs);
    if (n < 0) {
        qCWarning(lcHid, "Reading from the meter failed: %s", qUtf8Printable(errorText(m_handle)));
        return -1;
    }
    return n;
}
