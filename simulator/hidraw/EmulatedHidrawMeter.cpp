// SPDX-License-Identifier: GPL-3.0-or-later
#include "EmulatedHidrawMeter.h"

#include "MeterFirmware.h"
#include "SimulatorLogging.h"
#include "VirtualMeter.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <umockdev.h>

#include <linux/hidraw.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Where the meters sit on the emulated bus: port N is 1-N.
constexpr const char* UsbHubPath = "/devices/pci0000:00/0000:00:14.0/usb1";

// How long the server waits for a reply before it looks at the bus again.
constexpr int ServeWaitMs = 20;

// The meter's report descriptor: one vendor-defined collection with a 64-byte input report and
// a 64-byte output report, no report ids.
const unsigned char ReportDescriptor[] = {
    0x06, 0x00, 0xFF, // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,       // Usage (0x01)
    0xA1, 0x01,       // Collection (Application)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x40,       //   Report Count (64)
    0x09, 0x01,       //   Usage (0x01)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x95, 0x40,       //   Report Count (64)
    0x09, 0x01,       //   Usage (0x01)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0xC0,             // End Collection
};

QString hex4(quint16 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

QString gerrorText(GError* error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown");
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

EmulatedHidrawMeter::EmulatedHidrawMeter(std::unique_ptr<VirtualMeter> meter, quint16 vendorId,
                                         quint16 productId)
    : m_meter(std::move(meter)), m_vendorId(vendorId), m_productId(productId)
{
}

EmulatedHidrawMeter::~EmulatedHidrawMeter()
{
    stop();
}

QString EmulatedHidrawMeter::preloadLibrary()
{
    // Ours first: its open() adds O_NOCTTY and hands on to umockdev's.
    return QStringLiteral(KORVANE_HIDRAW_NOCTTY_LIBRARY ":libumockdev-preload.so.0");
}

QString EmulatedHidrawMeter::directory() const
{
    return m_root;
}

bool EmulatedHidrawMeter::start(QString* error)
{
    if (m_testbed) {
        *error = QStringLiteral("The emulated meter is already being served.");
        return false;
    }
    m_testbed = umockdev_testbed_new();
    m_ownsTestbed = true;
    m_bus = std::make_shared<Bus>();
    m_bus->ports = 1;
    m_port = 1;
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_root = QString::fromLocal8Bit(root);
    g_free(root);
    if (m_rootOnly) {
        // The testbed folder is private to its maker; an unprivileged program must read it to
        // find the meter at all.
        ::chmod(QFile::encodeName(m_root).constData(), 0755);
    }

    return startServing(error);
}

bool EmulatedHidrawMeter::startBeside(EmulatedHidrawMeter* first, QString* error)
{
    if (m_testbed || !first->m_testbed) {
        *error = QStringLiteral("The emulated meter cannot join that bus.");
        return false;
    }
    m_testbed = first->m_testbed;
    m_ownsTestbed = false;
    m_bus = first->m_bus;
    m_root = first->m_root;
    {
        std::lock_guard<std::mutex> locker(m_bus->lock);
        m_port = ++m_bus->ports;
    }
    return startServing(error);
}

bool EmulatedHidrawMeter::startServing(QString* error)
{
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&EmulatedHidrawMeter::onIoctl), this);
    g_signal_connect(m_handler, "handle-write", G_CALLBACK(&EmulatedHidrawMeter::onWrite), this);

    if (m_meter->isAttached() && !plug(error)) {
        stop();
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void EmulatedHidrawMeter::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_plugged)
        unplug();
    if (m_handler) {
        g_object_unref(m_handler);
        m_handler = nullptr;
    }
    if (m_testbed && m_ownsTestbed)
        g_object_unref(m_testbed); // removes the folder and closes the terminals
    m_testbed = nullptr;
}

QString EmulatedHidrawMeter::nodePath() const
{
    return QStringLiteral("/dev/hidraw%1").arg(m_nodeNumber);
}

QString EmulatedHidrawMeter::usbDevicePath() const
{
    return QStringLiteral("%1/1-%2").arg(QLatin1String(UsbHubPath)).arg(m_port);
}

QString EmulatedHidrawMeter::hidDevicePath(int n) const
{
    return QStringLiteral("%1/1-%2:1.0/0003:%3:%4.%5")
        .arg(usbDevicePath())
        .arg(m_port)
        .arg(hex4(m_vendorId).toUpper(), hex4(m_productId).toUpper())
        .arg(n + 1, 4, 16, QLatin1Char('0'));
}

QString EmulatedHidrawMeter::hidrawPath(int n) const
{
    return QStringLiteral("%1/hidraw/hidraw%2").arg(hidDevicePath(n)).arg(n);
}

// The four layers, as umockdev-record writes them. The HID layer's HID_ID comes later: without
// it hidapi passes the device by, so the meter appears only once all is in place.
QString EmulatedHidrawMeter::description(int n) const
{
    const QString vid = hex4(m_vendorId);
    const QString pid = hex4(m_productId);
    const QString usb = usbDevicePath();
    const QString hid = hidDevicePath(n);
    const QString serial = QStringLiteral("KV%1").arg(m_port, 7, 10, QLatin1Char('0'));
    const QString product = QStringLiteral("Korvane field meter");
    const QString vendor = QStringLiteral("Korvane");
    const QByteArray descriptor =
        QByteArray(reinterpret_cast<const char*>(ReportDescriptor), sizeof(ReportDescriptor))
            .toHex()
            .toUpper();

    QString text;
    text += QStringLiteral("P: %1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                           "E: PRODUCT=%2/%3/100\nA: idVendor=%4\nA: idProduct=%5\n"
                           "A: bcdDevice=0100\nA: manufacturer=%6\nA: product=%7\nA: serial=%8\n"
                           "A: busnum=1\nA: devnum=%9\n\n")
                .arg(usb, QString::number(m_vendorId, 16), QString::number(m_productId, 16), vid,
                     pid, vendor, product, serial, QString::number(n + 2));
    text += QStringLiteral("P: %1/1-%2:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
                           "A: bInterfaceNumber=00\nA: bInterfaceClass=03\n\n")
                .arg(usb)
                .arg(m_port);
    text += QStringLiteral("P: %1\nE: SUBSYSTEM=hid\nE: HID_NAME=%2 %3\nE: HID_UNIQ=%4\n"
                           "E: HID_PHYS=usb-0000:00:14.0-%6/input0\nH: report_descriptor=%5\n\n")
                .arg(hid, vendor, product, serial, QString::fromLatin1(descriptor))
                .arg(m_port);
    text += QStringLiteral("P: %1\nN: hidraw%2\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw%2\n"
                           "L: device=../../../%3\n")
                .arg(hidrawPath(n))
                .arg(n)
                .arg(hid.section(QLatin1Char('/'), -1));
    return text;
}

bool EmulatedHidrawMeter::plug(QString* error)
{
    std::lock_guard<std::mutex> locker(m_bus->lock);
    const int n = m_bus->nextNode++;
    m_nodeNumber = n;
    const QString node = QStringLiteral("/dev/hidraw%1").arg(n);
    const QByteArray nodeName = node.toUtf8();
    GError* gerror = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, description(n).toUtf8().constData(),
                                          &gerror)) {
        *error =
            QStringLiteral("Cannot add the meter to the emulated bus: %1").arg(gerrorText(gerror));
        return false;
    }
    m_master = umockdev_testbed_get_dev_fd(m_testbed, nodeName.constData());
    if (m_master < 0) {
        *error = QStringLiteral("umockdev gave %1 no terminal.").arg(node);
        return false;
    }
    // A program started later must not hold the master: hanging it up would not reach it.
    ::fcntl(m_master, F_SETFD, ::fcntl(m_master, F_GETFD) | FD_CLOEXEC);
    // Raw bytes both ways, and a reader (or poll) wakes only when a whole report is there: the
    // terminal is a byte stream, a hidraw node hands out whole reports.
    termios modes{};
    ::tcgetattr(m_master, &modes);
    ::cfmakeraw(&modes);
    modes.c_cc[VMIN] = MeterFirmware::ReplySize;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(m_master, TCSANOW, &modes);

    // The node's device number is the terminal's own (fstat is not emulated): hidapi finds the
    // sysfs device of an open handle through /sys/dev/char/M:m.
    const QByteArray terminal = QFile::encodeName(QFileInfo(m_root + node).symLinkTarget());
    struct stat info
    {
    };
    if (::stat(terminal.constData(), &info) != 0) {
        *error = QStringLiteral("Cannot find the terminal behind %1.").arg(node);
        return false;
    }
    if (m_rootOnly)
        ::chmod(terminal.constData(), 0600);
    const QByteArray hidraw = (QStringLiteral("/sys") + hidrawPath(n)).toUtf8();
    const QString number =
        QStringLiteral("%1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    umockdev_testbed_set_attribute(m_testbed, hidraw.constData(), "dev",
                                   number.toUtf8().constData());
    umockdev_testbed_set_property_int(m_testbed, hidraw.constData(), "MAJOR",
                                      int(major(info.st_rdev)));
    umockdev_testbed_set_property_int(m_testbed, hidraw.constData(), "MINOR",
                                      int(minor(info.st_rdev)));
    const QString charDir = m_root + QLatin1String("/sys/dev/char");
    QDir().mkpath(charDir);
    m_devNumberLink = charDir + QLatin1Char('/') + number;
    QFile::remove(m_devNumberLink);
    if (!QFile::link(QLatin1String("../../..") + hidrawPath(n), m_devNumberLink)) {
        *error = QStringLiteral("Cannot link %1.").arg(m_devNumberLink);
        return false;
    }
    if (!umockdev_testbed_attach_ioctl(m_testbed, nodeName.constData(), m_handler, &gerror)) {
        *error = QStringLiteral("Cannot serve %1: %2").arg(node, gerrorText(gerror));
        return false;
    }
    if (m_rootOnly) {
        // umockdev's preload connects to the node's socket before it opens the node; the node
        // itself, not the socket, is what an unprivileged program must fail on.
        ::chmod(QFile::encodeName(m_root + QLatin1String("/ioctl") + node).constData(), 0666);
    }
    m_meter->open();
    m_node = node;
    m_hungUp = false;
    m_plugged = true;
    ++m_plugCount;
    umockdev_testbed_set_property(
        m_testbed, (QStringLiteral("/sys") + hidDevicePath(n)).toUtf8().constData(), "HID_ID",
        QStringLiteral("0003:0000%1:0000%2")
            .arg(hex4(m_vendorId).toUpper(), hex4(m_productId).toUpper())
            .toUtf8()
            .constData());
    qCInfo(lcSimulator, "Emulated meter plugged in at %s (%s)", nodeName.constData(),
           terminal.constData());
    return true;
}

// umockdev removes the device's folders and its own class link, not the links of the devices
// below it; they would dangle and stand in the way of the next plug-in.
void EmulatedHidrawMeter::removeDanglingLinks()
{
    for (const char* folder : {"/sys/class", "/sys/bus"}) {
        QDirIterator links(m_root + QLatin1String(folder), QDir::System | QDir::AllEntries,
                           QDirIterator::Subdirectories);
        while (links.hasNext()) {
            const QFileInfo link(links.next());
            if (link.isSymLink() && !link.exists())
                QFile::remove(link.filePath());
        }
    }
}

void EmulatedHidrawMeter::hangUp()
{
    if (m_hungUp || m_master < 0)
        return;
    // Closing the master hangs up the terminal: the program's poll reports a hang-up and its
    // read fails, as a hidraw handle does when its device is gone. The number stays taken (the
    // testbed closes it) by /dev/null.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, m_master);
        ::close(null);
    }
    m_hungUp = true;
}

void EmulatedHidrawMeter::unplug()
{
    std::lock_guard<std::mutex> locker(m_bus->lock);
    // Off the bus first, so that a program that enumerates meanwhile finds the meter whole or
    // not at all; then the open handle dies.
    m_plugged = false;
    umockdev_testbed_remove_device(m_testbed,
                                   (QStringLiteral("/sys") + usbDevicePath()).toUtf8().constData());
    removeDanglingLinks();
    QFile::remove(m_devNumberLink);
    QFile::remove(m_root + m_node);
    hangUp();
    GError* gerror = nullptr;
    if (!umockdev_testbed_detach_ioctl(m_testbed, m_node.toUtf8().constData(), &gerror))
        qCDebug(lcSimulator, "Detaching the emulated node: %s", qUtf8Printable(gerrorText(gerror)));
    m_master = -1;
    qCInfo(lcSimulator, "Emulated meter unplugged");
}

bool EmulatedHidrawMeter::writeReport(const unsigned char* report, int length)
{
    int done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_master, report + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

void EmulatedHidrawMeter::serve()
{
    unsigned char report[MeterFirmware::ReplySize];
    while (!m_stop.load()) {
        const bool attached = m_meter->isAttached();
        if (attached != m_plugged.load()) {
            if (attached) {
                QString error;
                if (!plug(&error))
                    qCWarning(lcSimulator, "%s", qUtf8Printable(error));
            } else {
                unplug();
            }
        }
        if (!m_plugged.load() || m_hungUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ServeWaitMs));
            continue;
        }
        const int n = m_meter->read(report, MeterFirmware::ReplySize, ServeWaitMs);
        if (n > 0) {
            if (!writeReport(report, n))
                qCDebug(lcSimulator, "Emulated meter: a reply could not be written");
        } else if (n < 0 && m_meter->isAttached()) {
            // The link broke (a fault) while the meter stays on the bus: reads fail from now on.
            hangUp();
        }
    }
}

int EmulatedHidrawMeter::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    Q_UNUSED(self);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* gerror = nullptr;
    if (request == HIDIOCGRDESCSIZE) {
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &gerror);
        if (!data) {
            gerrorText(gerror);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        const int size = int(sizeof(ReportDescriptor));
        memcpy(data->data, &size, sizeof(size));
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &gerror);
        if (!data) {
            gerrorText(gerror);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        auto* descriptor = reinterpret_cast<hidraw_report_descriptor*>(data->data);
        const quint32 size = quint32(sizeof(ReportDescriptor));
        if (descriptor->size < size) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        descriptor->size = size;
        memcpy(descriptor->value, ReportDescriptor, size);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
}

int EmulatedHidrawMeter::onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    auto* meter = static_cast<EmulatedHidrawMeter*>(self);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The program writes the report number 0 and the 64-byte report; the kernel would strip the
    // number, the meter's firmware model takes the 65 bytes as they are.
    const int length = arg->data_len;
    const int n = meter->m_plugged.load() ? meter->m_meter->write(arg->data, length) : -1;
    if (n < 0)
        umockdev_ioctl_client_complete(client, -1, ENODEV);
    else
        umockdev_ioctl_client_complete(client, length, 0);
    return TRUE;
}
