// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVector>

class MeterImage;

// Finds the recordings in an external-memory image by the meter's layout rules (MeterLayout.h):
// a header is 0xFF at sector offset 8 or later (with room for a header and one reading before the
// sector's end) followed by a 6-byte stamp with no erased (0xFF) byte in it. The stamp need not be
// a valid time: a recording whose stamp is damaged is walked like any other, as the meter does. A
// recording ends at the first 0xFF after its data; the scan skips the bookkeeping bytes 0..7 of
// each sector and the 1..3 padding bytes at the end of a field sector, and follows a recording into
// the next sector only if that sector's bytes 1..7 repeat the recording's header.
class ImageScanner
{
public:
    enum Kind
    {
        Field = 1,
        Audio = 2,
    };

    struct Recording
    {
        Kind kind = Field;
        quint32 address = 0; // the header marker
        QByteArray header;   // the 7 header bytes: 0xFF and the stamp
        quint32 end = 0;     // the address just after the last data byte

        QByteArray stamp() const { return header.mid(1); }
        QDateTime start() const;
    };

    // The recordings of both areas, field area first, each in address order.
    static QVector<Recording> scan(const MeterImage& image);
    static QVector<Recording> scanArea(const MeterImage& image, Kind kind);

    // The data bytes of a recording in order, without header, bookkeeping or padding bytes:
    // exactly what a reader hands to a decoder after the header.
    static QByteArray data(const MeterImage& image, const Recording& recording);

    static quint32 areaStart(Kind kind);
    static quint32 areaEnd(Kind kind);
};
