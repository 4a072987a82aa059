#include "HidapiTransport.h"

#include "HidLogging.h"

#include <QMutex>
#include <QMutexLocker>

#include <hidapi.h>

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

QByteArray HidapiTransport::findMeter() const
{
    QByteArray path;
    hid_device_info* devices = hid_enumerate(m_ids.vendorId, m_ids.productId);
    // A composite device may list several interfaces; the meter has one, take the first.
    for (hid_device_info* d = devices; d && path.isEmpty(); d = d->next) {
        if (d->path && d->vendor_id == m_ids.vendorId && d->product_id == m_ids.productId)
            path = d->path;
    }
    hid_free_enumeration(devices);
    return path;
}

bool HidapiTransport::isAvailable()
{
    QMutex& lock = hidapiLock();
    if (!lock.tryLock(AvailableWaitMs))
        return m_lastAvailable.load();
    const bool available = !findMeter().isEmpty();
    if (!available)
        m_lastOpenError.clear(); // a meter plugged in again gets its warning again
    m_lastAvailable = available;
    lock.unlock();
    return available;
}

Device::ErrorCode HidapiTransport::open()
{
    QMutexLocker locker(&hidapiLock());
    m_openProblem.clear();
    if (m_handle) {
        hid_close(m_handle);
        m_handle = nullptr;
        m_open = false;
    }
    const QByteArray path = findMeter();
    if (path.isEmpty()) {
        qCDebug(lcHid, "No meter attached");
        return Device::NotConnected;
    }
    errno = 0;
    m_handle = hid_open_path(path.constData());
    const int openErrno = errno;
    if (!m_handle) {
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
        warnOpenFailed(path, error, permission);
        m_openProblem =
            permission
                ? QStringLiteral("A meter is attached, but Korvane may not open it: install the "
                                 "udev rule %1 (see \"USB access on Linux\" in the README).")
                      .arg(QLatin1String(KORVANE_UDEV_RULE_NAME))
                : QStringLiteral("A meter is attached, but it cannot be opened (%1): unplug it "
                                 "and plug it in again.")
                      .arg(error);
        return Device::Failed;
    }
    m_lastOpenError.clear();
    m_open = true;
    qCDebug(lcHid, "Opened the meter at %s", path.constData());
    return Device::Success;
}

void HidapiTransport::warnOpenFailed(const QByteArray& path, const QString& error, bool permission)
{
    if (error == m_lastOpenError)
        return;
    m_lastOpenError = error;
    if (permission) {
        qCWarning(lcHid,
                  "No permission to open the meter at %s (%s). Copy the udev rule %s that comes "
                  "with Korvane (the line '%s') into /etc/udev/rules.d/, run 'sudo udevadm "
                  "control --reload-rules && sudo udevadm trigger' and plug the meter in again.",
                  path.constData(), qUtf8Printable(error), KORVANE_UDEV_RULE_NAME,
                  qUtf8Printable(udevRule()));
    } else {
        qCWarning(lcHid, "Cannot open the meter at %s: %s", path.constData(),
                  qUtf8Printable(error));
    }
}

QString HidapiTransport::udevRule() const
{
    return QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", "
                          "ATTRS{idProduct}==\"%2\", TAG+=\"uaccess\"")
        .arg(m_ids.vendorId, 4, 16, QLatin1Char('0'))
        .arg(m_ids.productId, 4, 16, QLatin1Char('0'));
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
