// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class VirtualMeter;

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// A virtual meter on an emulated USB bus that programs reach through the real hidraw path:
// hidapi enumerates it through udev and sysfs, opens /dev/hidraw0, writes 65-byte output
// reports and reads 64-byte input reports. umockdev builds the bus in a testbed folder; a
// program sees it when it runs with LD_PRELOAD=preloadLibrary() and UMOCKDEV_DIR=directory().
//
// The sysfs tree holds the four layers hidapi walks: the USB device (ids, strings, bcdDevice),
// its interface, the HID device (HID_ID, HID_NAME, HID_UNIQ, the report descriptor) and the
// hidraw node. The node is a pseudo-terminal: the meter's replies are written to its master and
// the program reads them from the real terminal, 64 bytes at a time (the terminal is set so that
// it wakes a reader only once a whole report is there). Output reports and the two descriptor
// ioctls reach this object through umockdev's socket; the firmware model behind them is the
// same VirtualMeter that KORVANE_SIMULATOR selects in-process, with all its options and faults.
//
// The bus follows the meter: when it leaves the bus (a restart, an erase, an unplug fault, its
// plug file deleted) the USB device is removed and the terminal hung up, so that an open handle
// fails as a real one does; when it comes back the device is added again, with a new terminal.
//
// Linux only; the testbed folder is removed when the object goes. One testbed per process: the
// testbed sets UMOCKDEV_DIR in the process's environment. Further meters join the first one's
// bus (startBeside), each in a USB port of its own with nodes of its own; they must be stopped
// before the first one.
class EmulatedHidrawMeter
{
public:
    EmulatedHidrawMeter(std::unique_ptr<VirtualMeter> meter, quint16 vendorId, quint16 productId);
    ~EmulatedHidrawMeter();
    EmulatedHidrawMeter(const EmulatedHidrawMeter&) = delete;
    EmulatedHidrawMeter& operator=(const EmulatedHidrawMeter&) = delete;

    // The libraries a program needs in LD_PRELOAD to see the emulated bus (a list for
    // LD_PRELOAD): umockdev's, and before it ours, which opens the node with O_NOCTTY so that
    // the pseudo-terminal never becomes the program's controlling terminal.
    static QString preloadLibrary();

    // Builds the bus and starts serving. False with a message in error when umockdev fails.
    bool start(QString* error);
    // Puts this meter on the bus of first (started, and stopped only after this one), in the
    // next free port, and starts serving.
    bool startBeside(EmulatedHidrawMeter* first, QString* error);
    void stop();

    // The testbed folder (UMOCKDEV_DIR).
    QString directory() const;

    // Whether the node may be opened by root only, as /dev/hidraw* without the udev rule: the
    // testbed stays readable by everyone, so an unprivileged program finds the meter and then
    // fails to open it. Takes effect at the next plug-in; call before start().
    void setRootOnly(bool rootOnly) { m_rootOnly = rootOnly; }

    // The device node programs open: /dev/hidraw0 at the first plug-in, then hidraw1, ... (the
    // testbed keeps each node's name for good; the meters of one bus share the numbers).
    QString nodePath() const;

    bool isPlugged() const { return m_plugged.load(); }
    // How often the device has been added to the bus.
    int plugCount() const { return m_plugCount.load(); }

    VirtualMeter* meter() const { return m_meter.get(); }

private:
    // What the meters of one bus share.
    struct Bus
    {
        std::mutex lock; // around the testbed's changes: each meter serves on its own thread
        std::atomic<int> nextNode{0};
        int ports = 0;
    };

    bool startServing(QString* error);
    void serve();
    bool plug(QString* error);
    void unplug();
    void hangUp();
    bool writeReport(const unsigned char* report, int length);
    void removeDanglingLinks();
    // The sysfs paths of this plug-in (number n): the USB device, the HID device, the node.
    QString usbDevicePath() const;
    QString hidDevicePath(int n) const;
    QString hidrawPath(int n) const;
    QString description(int n) const;

    static int onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static int onWrite(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);

    const std::unique_ptr<VirtualMeter> m_meter;
    const quint16 m_vendorId;
    const quint16 m_productId;
    bool m_rootOnly = false;

    UMockdevTestbed* m_testbed = nullptr;
    bool m_ownsTestbed = false;
    std::shared_ptr<Bus> m_bus;
    int m_port = 1;       // the USB port, 1-N
    int m_nodeNumber = 0; // N of the current (or last) /dev/hidrawN
    UMockdevIoctlBase* m_handler = nullptr;
    QString m_root;
    QString m_node;          // /dev/hidrawN of the current plug-in
    QString m_devNumberLink; // <root>/sys/dev/char/M:m of the current node
    int m_master = -1;       // the current terminal's master; owned by the testbed
    bool m_hungUp = false;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_plugged{false};
    std::atomic<int> m_plugCount{0};
};
