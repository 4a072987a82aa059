// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImageScanner.h"
#include "ImageWriter.h"
#include "MeterImage.h"
#include "SimulatorOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>
#include <memory>

// The meter's side of the wire protocol over a memory image: takes one output report and says
// which input reports the meter sends back and whether it leaves the bus. No threads, no timing,
// no faults: VirtualMeter adds those.
//
// Requests are 65 bytes (@0 report number 0, @1 command); replies are 64-byte input reports
// (@0 the request's command code).
class MeterFirmware
{
public:
    enum Command : uchar
    {
        BootloaderQuery = 2,
        ConfigurationLock = 3,
        MemoryRead = 7,
        Restart = 8,
        UserTrigger = 10,
        ExtendedQuery = 12,
        HeaderRead = 13,
    };

    enum Trigger : quint32
    {
        EraseTrigger = 1,
        ClockTrigger = 2,
        StatusTrigger = 3,
        PublicSettingTrigger = 8,
    };

    static constexpr int RequestSize = 65;
    static constexpr int ReplySize = 64;

    struct Outcome
    {
        QVector<QByteArray> replies; // each ReplySize bytes, in the order the meter sends them
        bool leavesBus = false;      // the meter restarts and is off the bus for a moment
    };

    MeterFirmware(const MeterImage& image, const SimulatorOptions& options);
    ~MeterFirmware();
    MeterFirmware(const MeterFirmware&) = delete;
    MeterFirmware& operator=(const MeterFirmware&) = delete;

    Outcome handle(const uchar* request);

    const MeterImage& image() const { return m_image; }

    // The meter keeps its own clock: UTC plus this offset, changed when the host sets the clock.
    qint64 clockOffsetMs() const { return m_clockOffsetMs; }
    void setClockOffsetMs(qint64 offsetMs) { m_clockOffsetMs = offsetMs; }
    QDateTime clock() const;

    bool isConfigurationLocked() const { return m_configurationLocked; }

    // The recordings the header walk finds (scanned from the image, kept until it changes).
    const QVector<ImageScanner::Recording>& recordings() const;

    // The meter starts a new field recording after the ones in its memory.
    bool addFieldRecording(const QDateTime& start, const QVector<ImageWriter::Reading>& readings,
                           QString* error);
    // The meter records: one more reading at the end of its newest field recording.
    bool appendFieldReading(const ImageWriter::Reading& reading, QString* error);
    bool hasFieldRecording() { return writer()->hasFieldRecording(); }
    int newestFieldReadingCount() { return writer()->newestFieldReadingCount(); }

    // Bytes per device address of a region for this meter's family.
    int bytesPerAddress(MeterImage::Region region) const;

private:
    QByteArray bootloaderInfo() const;
    QByteArray extendedInfo() const;
    QByteArray memoryRead(const uchar* request) const;
    QByteArray headerRead(const uchar* request) const;
    void userTrigger(const uchar* request, Outcome* outcome);
    // Made when the meter first records: finding where the next recording goes scans the image,
    // which a firmware that only answers reads never needs.
    ImageWriter* writer();

    MeterImage m_image;
    SimulatorOptions m_options;
    std::unique_ptr<ImageWriter> m_writer;
    mutable QVector<ImageScanner::Recording> m_recordings;
    mutable bool m_recordingsKnown = false;
    qint64 m_clockOffsetMs = 0;
    bool m_configurationLocked = false;
};
