// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The meter's external memory and the way its firmware lays recordings out in it.
//
// External memory: 0xF0000000..0xF03FFFFF, one byte per address, erased bytes read 0xFF, in 64 KiB
// sectors aligned at 0xF0000000. Field recordings live in 0xF0000000..0xF00FFFFF, audio recordings
// in 0xF0100000..0xF03FFFFF.
//
// Sector layout:
//   @0      0xFF, the meter's bookkeeping byte
//   @1..7   the 7-byte header of the recording that continues into this sector, else 0xFF
//   @8..    recordings; data never occupies bytes 0..7
//
// A recording is a 7-byte header (0xFF, then a 6-byte BCD stamp) followed by its data. A new
// recording starts at the first free byte of its area at sector offset 8 or later; with fewer than
// 11 bytes left in the sector (header plus one field reading) it starts at offset 8 of the next
// sector. Field data is a run of 4-byte readings (step, E code, 0, H code) that never straddle a
// sector: the 1..3 bytes left at a sector's end stay 0xFF and the data goes on at offset 8 of the
// next sector. Audio data fills every byte up to the sector's end and goes on at offset 8 of the
// next sector.
namespace MeterLayout {

constexpr quint32 ExternalStart = 0xF0000000u;
constexpr quint32 ExternalSize = 0x00400000u;
constexpr quint32 ExternalEnd = ExternalStart + ExternalSize;
constexpr quint32 FieldAreaStart = ExternalStart;
constexpr quint32 AudioAreaStart = 0xF0100000u;
constexpr quint32 FieldAreaEnd = AudioAreaStart;
constexpr quint32 AudioAreaEnd = ExternalEnd;

constexpr quint32 SectorSize = 0x10000u;
constexpr quint32 SectorDataOffset = 8; // bytes 0..7 of a sector are bookkeeping
constexpr quint32 HeaderSize = 7;       // marker 0xFF + 6-byte stamp
constexpr quint32 StampSize = 6;
constexpr quint32 FieldReadingSize = 4; // step, E code, 0, H code
constexpr quint32 MinimumRecordingSpace = HeaderSize + FieldReadingSize;
constexpr uchar ErasedByte = 0xFF;
constexpr uchar HeaderMarker = 0xFF;

// Largest data field of a memory-read reply and the "bytes per packet" the bootloader reports.
constexpr int BytesPerPacket = 58;

inline quint32 sectorStart(quint32 address)
{
    return address & ~(SectorSize - 1);
}
inline quint32 sectorOffset(quint32 address)
{
    return address & (SectorSize - 1);
}

} // namespace MeterLayout
