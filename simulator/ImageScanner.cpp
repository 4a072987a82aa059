// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageScanner.h"

#include "BcdStamp.h"
#include "MeterImage.h"
#include "MeterLayout.h"

#include <cstring>

using namespace MeterLayout;

#if defined(__clang__)
#define KORVANE_NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))
#else
#define KORVANE_NO_COVERAGE
#endif

namespace {

class AreaWalker
{
public:
    AreaWalker(const MeterImage& image, ImageScanner::Kind kind)
        : m_bytes(reinterpret_cast<const uchar*>(image.external().constData())), m_kind(kind),
          m_areaEnd(ImageScanner::areaEnd(kind))
    {
    }

    uchar at(quint32 address) const { return m_bytes[address - ExternalStart]; }

    bool isHeaderAt(quint32 address) const
    {
        const quint32 offset = sectorOffset(address);
        if (offset < SectorDataOffset || SectorSize - offset < MinimumRecordingSpace)
            return false;
        if (at(address) != HeaderMarker)
            return false;
        // The stamp need not be a valid time (a damaged one still starts a recording, which the
        // meter walks like any other); it only must not hold an erased byte.
        for (quint32 i = 1; i <= StampSize; ++i) {
            if (at(address + i) == ErasedByte)
                return false;
        }
        return true;
    }

    // The first address in [from, to) where a header may begin, or to. A header is the marker
    // (0xFF, the erased byte itself) and a stamp that holds no 0xFF: in a run of erased bytes
    // only the last one can be a marker. Erased memory is passed over a
    // word at a time.
    quint32 nextCandidate(quint32 from, quint32 to) const
    {
        const quint32 stop = qMin(to + 1, m_areaEnd);
        quint32 next = skipErasedWords(from + 1, stop); // from the byte after a marker at from
        while (next < stop && at(next) == ErasedByte)
            ++next;
        return next < stop ? next - 1 : to;
    }

    // The first address in [from, stop) whose 8-byte word is not all erased, or the last
    // word-aligned step before stop. Most of an image is erased memory, passed over here; the
    // fuzz build leaves this loop without coverage tracing, whose callback on each comparison
    // would cost more than the comparison itself and tells the fuzzer nothing.
    KORVANE_NO_COVERAGE quint32 skipErasedWords(quint32 from, quint32 stop) const
    {
        static const QByteArray erasedBlock(4096, char(ErasedByte));
        quint32 next = from;
        while (next + quint32(erasedBlock.size()) <= stop &&
               std::memcmp(m_bytes + (next - ExternalStart), erasedBlock.constData(),
                           size_t(erasedBlock.size())) == 0)
            next += quint32(erasedBlock.size());
        while (next + sizeof(quint64) <= stop) {
            quint64 word;
            std::memcpy(&word, m_bytes + (next - ExternalStart), sizeof word);
            if (word != ~quint64(0))
                break;
            next += sizeof word;
        }
        return next;
    }

    bool repeatsHeader(quint32 sector, const QByteArray& header) const
    {
        // Bytes 1..7 hold the whole header: marker and stamp.
        for (int i = 0; i < int(HeaderSize); ++i) {
            if (at(sector + 1 + quint32(i)) != uchar(header.at(i)))
                return false;
        }
        return true;
    }

    // Follows a recording's data from its first data byte; returns the address just after its
    // last data byte and, if collect is given, appends the data bytes to it.
    quint32 followData(quint32 position, const QByteArray& header, QByteArray* collect) const
    {
        for (;;) {
            if (position >= m_areaEnd)
                return m_areaEnd;
            const quint32 offset = sectorOffset(position);
            if (offset == 0) {
                // The recording filled the sector before: it goes on only where this sector's
                // bookkeeping bytes name it.
                if (!repeatsHeader(position, header))
                    return position;
                position += SectorDataOffset;
                continue;
            }
            if (at(position) != ErasedByte) {
                // Copy the run of data bytes up to the next 0xFF or the sector's end.
                const quint32 sectorEnd = sectorStart(position) + SectorSize;
                const uchar* run = m_bytes + (position - ExternalStart);
                const void* erased = std::memchr(run, ErasedByte, sectorEnd - position);
                const quint32 runEnd =
                    erased ? position + quint32(static_cast<const uchar*>(erased) - run)
                           : sectorEnd;
                if (collect)
                    collect->append(
                        reinterpret_cast<const char*>(m_bytes + (position - ExternalStart)),
                        int(runEnd - position));
                position = runEnd;
                continue;
            }
            if (m_kind == ImageScanner::Field && SectorSize - offset < FieldReadingSize) {
                // 1..3 bytes too few for a reading: padding, if it runs to the sector's end.
                const quint32 next = sectorStart(position) + SectorSize;
                bool padding = true;
                for (quint32 a = position; a < next; ++a)
                    padding = padding && at(a) == ErasedByte;
                if (padding && next < m_areaEnd && repeatsHeader(next, header)) {
                    position = next + SectorDataOffset;
                    continue;
                }
            }
            return position;
        }
    }

private:
    const uchar* m_bytes;
    ImageScanner::Kind m_kind;
    quint32 m_areaEnd;
};

} // namespace

QDateTime ImageScanner::Recording::start() const
{
    return BcdStamp::decode(stamp());
}

quint32 ImageScanner::areaStart(Kind kind)
{
    return kind == Field ? FieldAreaStart : AudioAreaStart;
}

quint32 ImageScanner::areaEnd(Kind kind)
{
    return kind == Field ? FieldAreaEnd : AudioAreaEnd;
}

QVector<ImageScanner::Recording> ImageScanner::scan(const MeterImage& image)
{
    QVector<Recording> recordings = scanArea(image, Field);
    recordings += scanArea(image, Audio);
    return recordings;
}

QVector<ImageScanner::Recording> ImageScanner::scanArea(const MeterImage& image, Kind kind)
{
    QVector<Recording> recordings;
    const AreaWalker walker(image, kind);
    // No header begins where every byte from there to the area's end is erased: its stamp
    // holds no 0xFF.
    const quint32 end = qMin(areaEnd(kind), image.erasedFrom(areaStart(kind)));
    quint32 position = areaStart(kind);
    while (position < end) {
        const quint32 offset = sectorOffset(position);
        if (offset < SectorDataOffset) {
            // A sector never written since the memory was erased holds no header, and no
            // recording goes on into it.
            position = image.mayHoldData(position) ? sectorStart(position) + SectorDataOffset
                                                   : sectorStart(position) + SectorSize;
            continue;
        }
        if (SectorSize - offset < MinimumRecordingSpace) {
            position = sectorStart(position) + SectorSize;
            continue;
        }
        if (!walker.isHeaderAt(position)) {
            // On to the next place in this sector that may hold a header and leaves room for a
            // recording.
            const quint32 lastInSector = sectorStart(position) + SectorSize - MinimumRecordingSpace;
            position = walker.nextCandidate(position + 1, qMin(lastInSector + 1, end));
            continue;
        }
        Recording recording;
        recording.kind = kind;
        recording.address = position;
        recording.header = image.external().mid(int(position - ExternalStart), int(HeaderSize));
        recording.end = walker.followData(position + HeaderSize, recording.header, nullptr);
        recordings.append(recording);
        position = recording.end;
    }
    return recordings;
}

QByteArray ImageScanner::data(const MeterImage& image, const Recording& recording)
{
    QByteArray bytes;
    const AreaWalker walker(image, recording.kind);
    walker.followData(recording.address + HeaderSize, recording.header, &bytes);
    return bytes;
}
