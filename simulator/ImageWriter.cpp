// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageWriter.h"

#include "BcdStamp.h"
#include "ImageScanner.h"
#include "MeterImage.h"
#include "MeterLayout.h"

#include <cstring>

using namespace MeterLayout;

namespace {

// Where a recording begins when the first free byte of its area is free: at sector offset 8 or
// later, and in the next sector when fewer than 11 bytes are left. 0 if that is outside the area.
quint32 recordingStart(quint32 free, quint32 areaEnd)
{
    quint32 start = free;
    const quint32 offset = sectorOffset(free);
    // With 11 bytes left, the 7-byte header and one 4-byte reading just fit, so the start stays at
    // the free byte; with 10 it moves to offset 8 of the next sector. A free byte at offset 3
    // moves to offset 8 of its own sector.
    if (offset < SectorDataOffset)
        start = sectorStart(free) + SectorDataOffset;
    else if (SectorSize - offset < MinimumRecordingSpace)
        start = sectorStart(free) + SectorSize + SectorDataOffset;
    // A full area has free equal to areaEnd and ends up here. The second test catches a start that
    // wrapped around in 32 bits.
    if (start >= areaEnd || start < free)
        return 0;
    return start;
}

// Where a field reading that would begin at position actually goes: readings never straddle a
// sector and never occupy a sector's bytes 0..7.
quint32 readingPosition(quint32 position)
{
    const quint32 offset = sectorOffset(position);
    if (offset == 0)
        return position + SectorDataOffset;
    // With 3 bytes left, for example, the reading moves to offset 8 of the next sector. The
    // skipped bytes must stay erased, because the scanner accepts them as padding only then.
    if (SectorSize - offset < FieldReadingSize)
        return sectorStart(position) + SectorSize + SectorDataOffset;
    return position;
}

// The end of count field readings whose data begins at position, or 0 past areaEnd. Whole
// sectors are counted at once, so this is cheap for long recordings.
quint32 fieldDataEnd(quint32 position, qint64 count, quint32 areaEnd)
{
    // Readings in a sector that holds nothing else after its bookkeeping bytes. A recording's
    // first sector has less room, so the loop fills that one separately.
    constexpr quint32 perSector = (SectorSize - SectorDataOffset) / FieldReadingSize;
    while (count > 0) {
        position = readingPosition(position);
        // Tested only while a reading is still to be placed: data that ends exactly at areaEnd
        // fits, and a count of 0 returns position unchanged.
        if (position >= areaEnd)
            return 0;
        const quint32 room = (SectorSize - sectorOffset(position)) / FieldReadingSize;
        const quint32 here = quint32(qMin<qint64>(count, room));
        position += here * FieldReadingSize;
        count -= here;
        if (count >= perSector) {
            // The sector is full: count whole sectors at once instead of reading by reading.
            const quint32 next =
                sectorOffset(position) == 0 ? position : sectorStart(position) + SectorSize;
            // With 2 * perSector + 5 readings left, position moves two sectors on and the next
            // pass places the last 5 from offset 8.
            const qint64 sectors = count / perSector;
            // In 64 bits, since a large count could wrap a 32-bit address and seem to fit.
            const quint64 skipped = quint64(next) + quint64(sectors) * SectorSize;
            if (skipped > areaEnd)
                return 0;
            position = quint32(skipped);
            count -= sectors * perSector;
        }
    }
    return position;
}

// Code 255 is the erased byte, which the scanner takes for the end of the data. The message counts
// readings from 1, while index counts from 0.
bool checkCode(int code, const char* what, int index, QString* error)
{
    if (code >= 0 && code <= 254)
        return true;
    *error = QStringLiteral("Field reading %1: the %2 code %3 is outside 0..254.")
                 .arg(index + 1)
                 .arg(QLatin1String(what))
                 .arg(code);
    return false;
}

// A step of 255 is refused for the same reason as a code of 255. On failure *error describes the
// first value found wrong, in the order step, E-field, H-field, so error must not be null.
bool checkReading(const ImageWriter::Reading& reading, int index, bool first, QString* error)
{
    const int lowest = first ? 0 : 1;
    if (reading.step < lowest || reading.step > 254) {
        *error = QStringLiteral("Field reading %1: the time step %2 is outside %3..254.")
                     .arg(index + 1)
                     .arg(reading.step)
                     .arg(lowest);
        return false;
    }
    return checkCode(reading.eCode, "E-field", index, error) &&
           checkCode(reading.hCode, "H-field", index, error);
}

// Pads to eight digits: 4096 becomes 0x00001000.
QString hex(quint32 address)
{
    return QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'));
}

} // namespace

// The image is scanned only here; afterwards the writer relies on its own free positions. If the
// image is erased or changed by other means, a new writer is needed.
ImageWriter::ImageWriter(MeterImage* image)
    : m_image(image), m_fieldFree(FieldAreaStart), m_audioFree(AudioAreaStart)
{
    const QVector<ImageScanner::Recording> fields =
        ImageScanner::scanArea(*image, ImageScanner::Field);
    if (!fields.isEmpty()) {
        const ImageScanner::Recording& newest = fields.last();
        m_fieldFree = newest.end;
        m_newestFieldHeader = newest.header;
        // The scanner's data leaves out header copies and padding, so its size divided by the
        // reading size is the reading count.
        m_newestFieldReadings = ImageScanner::data(*image, newest).size() / int(FieldReadingSize);
    }
    const QVector<ImageScanner::Recording> audio =
        ImageScanner::scanArea(*image, ImageScanner::Audio);
    if (!audio.isEmpty())
        m_audioFree = audio.last().end;
}

quint32 ImageWriter::nextFieldAddress() const
{
    return recordingStart(m_fieldFree, FieldAreaEnd);
}

quint32 ImageWriter::nextAudioAddress() const
{
    return recordingStart(m_audioFree, AudioAreaEnd);
}

quint32 ImageWriter::fieldRecordingEnd(int count) const
{
    // A count of 0 gives the address just after the header.
    const quint32 start = nextFieldAddress();
    if (start == 0 || count < 0)
        return 0;
    return fieldDataEnd(start + HeaderSize, count, FieldAreaEnd);
}

bool ImageWriter::checkStart(const QDateTime& start, QString* error) const
{
    if (BcdStamp::encode(start).isEmpty()) {
        *error = QStringLiteral("The start time '%1' cannot be stamped: the meter keeps times from "
                                "2000 to 2099.")
                     .arg(start.toUTC().toString(Qt::ISODate));
        return false;
    }
    return true;
}

// Without this copy the scanner would end the recording at the sector boundary. The argument must
// be the sector's first address.
void ImageWriter::writeHeaderCopy(quint32 sector, const QByteArray& header)
{
    // Bytes 1..7 of a sector repeat the whole 7-byte header (marker and stamp) of the recording
    // that continues into it; byte 0 stays 0xFF.
    std::memcpy(m_image->writeExternal(sector + 1, int(HeaderSize)), header.constData(),
                HeaderSize);
}

// Does not check for room: callers must first have fieldDataEnd confirm that the readings fit.
// Both functions step through readingPosition, so they agree on where the data ends.
quint32 ImageWriter::writeReadings(quint32 position, const Reading* readings, int count,
                                   const QByteArray& header)
{
    while (count > 0) {
        const quint32 at = readingPosition(position);
        if (at != position)
            writeHeaderCopy(sectorStart(at), header); // the recording goes on in a new sector
        // As many as the sector has room for, at once.
        const int here = qMin(count, int((SectorSize - sectorOffset(at)) / FieldReadingSize));
        char* bytes = m_image->writeExternal(at, here * int(FieldReadingSize));
        for (int i = 0; i < here; ++i, bytes += FieldReadingSize) {
            bytes[0] = char(readings[i].step);
            bytes[1] = char(readings[i].eCode);
            // Zero rather than erased, as an 0xFF here would end the recording in the middle of a
            // reading.
            bytes[2] = 0;
            bytes[3] = char(readings[i].hCode);
        }
        position = at + quint32(here) * FieldReadingSize;
        readings += here;
        count -= here;
    }
    return position;
}

// Every check comes before the first write, which is what keeps the image unchanged on refusal. An
// empty list of readings is accepted and leaves a recording with only a header.
bool ImageWriter::addFieldRecording(const QDateTime& start, const QVector<Reading>& readings,
                                    QString* error, quint32* address)
{
    if (!checkStart(start, error))
        return false;
    for (int i = 0; i < readings.size(); ++i) {
        if (!checkReading(readings.at(i), i, i == 0, error))
            return false;
    }
    const quint32 at = nextFieldAddress();
    // A start of 0 means no room and must not have the header size added, or it would pass for an
    // address.
    const quint32 end = at == 0 ? 0 : fieldDataEnd(at + HeaderSize, readings.size(), FieldAreaEnd);
    if (end == 0) {
        *error = QStringLiteral("A field recording of %1 readings does not fit: the field area is "
                                "free from %2 to %3.")
                     .arg(readings.size())
                     .arg(hex(m_fieldFree), hex(FieldAreaEnd));
        return false;
    }

    QByteArray header(1, char(HeaderMarker));
    header += BcdStamp::encode(start);
    std::memcpy(m_image->writeExternal(at, int(HeaderSize)), header.constData(), HeaderSize);
    const quint32 position =
        writeReadings(at + HeaderSize, readings.constData(), readings.size(), header);
    Q_ASSERT(position == end);

    m_fieldFree = position;
    m_newestFieldHeader = header;
    // appendFieldReading uses this count to tell whether its reading is the first, which may have
    // step 0.
    m_newestFieldReadings = readings.size();
    if (address)
        *address = at;
    return true;
}

bool ImageWriter::appendFieldReading(const Reading& reading, QString* error)
{
    if (!hasFieldRecording()) {
        *error = QStringLiteral("There is no field recording to append a reading to.");
        return false;
    }
    if (!checkReading(reading, m_newestFieldReadings, m_newestFieldReadings == 0, error))
        return false;
    // Also covers a reading that must move to a new sector beyond the area's end.
    if (fieldDataEnd(m_fieldFree, 1, FieldAreaEnd) == 0) {
        *error = QStringLiteral("The field area is full.");
        return false;
    }
    // The stored header is needed in case this reading opens a new sector, which then gets its
    // copy.
    m_fieldFree = writeReadings(m_fieldFree, &reading, 1, m_newestFieldHeader);
    ++m_newestFieldReadings;
    return true;
}

bool ImageWriter::addAudioRecording(const QDateTime& start, const QByteArray& codes, QString* error,
                                    quint32* address)
{
    if (!checkStart(start, error))
        return false;
    const int erased = codes.indexOf(char(ErasedByte));
    if (erased >= 0) {
        *error = QStringLiteral("Audio sample %1 has the code 255, which would end the recording; "
                                "codes are 0..254.")
                     .arg(erased + 1);
        return false;
    }

    // Audio fills each sector to its end and goes on at offset 8 of the next one.
    const quint32 at = nextAudioAddress();
    // A dry run of the write loop below, in 64 bits so that a long recording cannot wrap around
    // and seem to fit.
    quint64 end = 0;
    if (at != 0) {
        quint64 position = at + HeaderSize;
        quint64 left = quint64(codes.size());
        while (left > 0) {
            // Skips the bookkeeping bytes only while samples remain, so a recording that exactly
            // fills a sector ends at the boundary.
            if (sectorOffset(quint32(position)) == 0)
                position += SectorDataOffset;
            const quint64 room = SectorSize - sectorOffset(quint32(position));
            const quint64 here = qMin(left, room);
            position += here;
            left -= here;
            if (position > AudioAreaEnd)
                break;
        }
        end = position <= AudioAreaEnd ? position : 0;
    }
    if (end == 0) {
        *error = QStringLiteral("An audio recording of %1 samples does not fit: the audio area is "
                                "free from %2 to %3.")
                     .arg(codes.size())
                     .arg(hex(m_audioFree), hex(AudioAreaEnd));
        return false;
    }

    QByteArray header(1, char(HeaderMarker));
    header += BcdStamp::encode(start);
    std::memcpy(m_image->writeExternal(at, int(HeaderSize)), header.constData(), HeaderSize);
    quint32 position = at + HeaderSize;
    int done = 0;
    while (done < codes.size()) {
        // Reached only with samples left: when the last one fills a sector, the next sector gets
        // no header copy and stays free for another recording.
        if (sectorOffset(position) == 0) {
            writeHeaderCopy(position, header);
            position += SectorDataOffset;
        }
        const int here = qMin(codes.size() - done, int(SectorSize - sectorOffset(position)));
        std::memcpy(m_image->writeExternal(position, here), codes.constData() + done, size_t(here));
        position += quint32(here);
        done += here;
    }
    // The dry run and this loop must advance alike; a change to one needs the same change in the
    // other.
    Q_ASSERT(position == end);
    m_audioFree = position;
    if (address)
        *address = at;
    return true;
}
