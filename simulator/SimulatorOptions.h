// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How the virtual meter is set up: read from the environment variable KORVANE_SIMULATOR.
//
// Syntax: comma-separated items, blanks around items ignored. The first item is the meter's
// memory, the rest are options in any order.
//
//   demo                the demo meter: several days of recordings, the newest one still growing
//   PATH                an image file: a dump of the external memory, exactly 4194304 bytes
//
//   public              the meter works to the public exposure limit
//   occupational        the meter works to the occupational exposure limit (the default)
//   family=N            bootloader family code, 0..255 (default 1)
//   flag=N              bootloader version flag, 0..255, decimal or 0x hexadecimal (default 0xA5,
//                       which tells the host that the extended query is answered)
//   bootloader=M.N      bootloader version, major.minor, each 0..255 (default 1.2)
//   firmware=M.N        firmware version, major.minor, each 0..255 (default 3.1)
//   barcode=N           the barcode number in the meter's identity, 1..16777215 (default 4711023)
//   battery=RAW         raw battery reading, 0..1023; volts = RAW / 1023 * 3.3 * 1.22 (default 990)
//   memory-disabled     the meter reports its recording memory as disabled
//   delay=MS            link delay per exchange in milliseconds, 0..10000 (default 0; a real
//                       full-speed HID link needs about 1-2 ms)
//   rejoin=MS           how long the meter is off the bus after a restart or an erase,
//                       0..60000 (default 1000)
//   live / frozen       the newest field recording grows by one reading per second while the meter
//                       is attached, or stays as it is (default: live for demo, frozen for a file)
//   plug-file=PATH      the meter is on the bus only while the file PATH exists: creating the file
//                       plugs it in, deleting it pulls the cable (from a test, a script or a shell)
//   record-file=PATH    creating the file PATH makes the meter take a new field recording of a
//                       minute, stamped with its clock; it deletes the file once the recording is
//                       in its memory
// Faults, for trying the error paths:
//   stall               the meter never answers (same as stall-after=0)
//   stall-after=N       the meter stops answering after N exchanges
//   stall-file=PATH     the meter gives no answer while the file PATH exists (a stall that a test
//                       starts and ends when it chooses)
//   error-after=N       every read and write fails (-1) after N exchanges
//   unplug-after=N      the meter leaves the bus for good after N exchanges
//   foreign-echo        a report with a foreign command code comes before every reply
//   corrupt-header=N    the header walk reports the Nth recording (1 = the first in memory, field
//                       area first) with a stamp one second later than the one stored in front
//                       of the recording
//
// An exchange is one output report together with the replies it produces; it counts as done
// when its last reply has been read (or at once, when it has none). A path cannot contain a comma.
// Examples: "demo", "demo,public,delay=2", "/tmp/meter.bin,family=2,flag=0",
// "demo,unplug-after=40".
class SimulatorOptions
{
public:
    enum class Source
    {
        Demo,
        ImageFile,
    };

    Source source = Source::Demo;
    QString imagePath;

    bool isPublic = false;
    int family = 1;
    int versionFlag = 0xA5;
    int bootloaderMajor = 1;
    int bootloaderMinor = 2;
    int firmwareMajor = 3;
    int firmwareMinor = 1;
    int batteryRaw = 990;
    int barcode = 0; // 0: the image's own
    bool memoryDisabled = false;
    int delayMs = 0;
    int rejoinMs = 1000;
    bool live = true;
    QString plugFile;   // empty: always plugged in
    QString recordFile; // empty: none

    int stallAfter = -1; // -1: never
    QString stallFile;   // empty: none
    int errorAfter = -1;
    int unplugAfter = -1;
    bool foreignEcho = false;
    int corruptHeader = 0; // 0: none

    static constexpr const char* EnvironmentVariable = "KORVANE_SIMULATOR";

    // Parses setting; on failure returns false with a message in error and leaves out alone.
    static bool parse(const QString& setting, SimulatorOptions* out, QString* error);
};
