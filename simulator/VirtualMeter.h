// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MeterImage.h"
#include "SimulatorOptions.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QWaitCondition>
#include <memory>

class MeterFirmware;

// A meter on a virtual USB bus, for a HID transport to talk to instead of a real one: the firmware
// of MeterFirmware behind a link that can be opened, written and read like a HID device, with the
// bus behaviour (leaving the bus for a moment after a restart or an erase), a link delay and the
// faults chosen in SimulatorOptions. With the live option the meter goes on recording: its newest
// field recording gains one reading per second of wall time.
//
// With the plug-file option a file stands for the cable: the meter is on the bus only while the
// file exists. Deleting it pulls the cable; the open link is closed with its pending replies the
// next time the host writes or reads, as a HID handle dies with its device.
//
// Thread-safe: isAttached() and isOpen() may be called from any thread at any time; open, close,
// write and read come from one worker thread.
class VirtualMeter
{
public:
    VirtualMeter(const MeterImage& image, const SimulatorOptions& options);
    ~VirtualMeter();
    VirtualMeter(const VirtualMeter&) = delete;
    VirtualMeter& operator=(const VirtualMeter&) = delete;

    // True when KORVANE_SIMULATOR is set to anything (even something wrong).
    static bool isRequested();
    // The meter that KORVANE_SIMULATOR describes; null with a message in error when the variable
    // is unset, malformed, or names an image that cannot be loaded.
    static std::unique_ptr<VirtualMeter> fromEnvironment(QString* error);
    // The meter that a KORVANE_SIMULATOR value describes.
    static std::unique_ptr<VirtualMeter> fromSetting(const QString& setting, QString* error);

    // True while the meter is on the bus: false for a moment after a restart or an erase, for
    // good after an unplug fault, and while the plug file is missing. Cheap (one stat() with a
    // plug file).
    bool isAttached() const;

    // Opens the link; fails while the meter is off the bus. Leaving the bus closes it.
    bool open();
    void close();
    bool isOpen() const;

    // One output report: data[0] the report number 0, data[1] the command, up to 65 bytes (missing
    // bytes count as 0). Returns length, or -1 when the link is not open, the meter is off the bus,
    // a fault has broken the link, or the report is malformed.
    int write(const unsigned char* data, int length);

    // One 64-byte input report into data[0..63] (the command echo at data[0]; at most length
    // bytes are written), waiting at most waitMs (0 or less: not at all) for one to be ready.
    // Returns 64 (or length, if smaller), 0 when none is ready in time, -1 as for write.
    int read(unsigned char* data, int length, int waitMs);

    // For tests and tools.
    MeterImage image() const;
    SimulatorOptions options() const;
    qint64 clockOffsetMs() const;
    void setClockOffsetMs(qint64 offsetMs);
    bool isConfigurationLocked() const;
    int exchangeCount() const;          // output reports accepted
    int completedExchangeCount() const; // exchanges whose replies have all been read
    int busLeaveCount() const;          // restarts and erasures
    int pendingReplyCount() const;
    int liveReadingCount() const; // readings appended while attached
    // Moves the live recording's notion of elapsed time on, as if seconds had passed.
    void advanceLiveTime(int seconds);

    // A report of this command code comes before each reply with the foreign-echo fault.
    static constexpr unsigned char ForeignCommand = 0x3F;

private:
    struct PendingReply
    {
        QByteArray report;
        qint64 readyAtMs;
        bool endsExchange;
    };

    bool isAttachedLocked() const;
    bool isLinkUsableLocked() const;
    // A link whose meter is off the bus is closed and its pending replies are gone.
    void closeIfDetachedLocked();
    void leaveBusLocked(int forMs);
    void completeExchangeLocked();
    void advanceLiveRecordingLocked();
    void takeRequestedRecordingLocked();

    mutable QMutex m_mutex;
    QWaitCondition m_replyReady;
    QElapsedTimer m_clock; // monotonic time base of the bus, the replies and the live recording

    std::unique_ptr<MeterFirmware> m_firmware;
    SimulatorOptions m_options;
    QQueue<PendingReply> m_replies;

    bool m_open = false;
    bool m_unplugged = false;
    bool m_broken = false;
    qint64 m_offBusUntilMs = -1;
    int m_exchanges = 0;
    int m_completedExchanges = 0;
    int m_busLeaves = 0;

    bool m_liveEnded = false;
    qint64 m_liveSkippedMs = 0;
    int m_liveReadings = 0;
};
