// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QString>
#include <QVector>

// How far a folder export has come, over the bytes of all its recordings. Each recording counts
// with the bytes its read is expected to cover (the catalogue's bound: up to where the next
// recording of its area begins, or the area's end) until it has been read; then with the bytes
// it really took. The bounds are estimates (the newest recording of an area is bounded by the
// area's end), so the total only shrinks as recordings finish, and the percentage never falls.
//
// A plain value: the caller feeds it the read reports and the time, in milliseconds from any
// fixed point.
class KORVANEEXPORT_EXPORT ExportProgress
{
public:
    // The time remaining is estimated once the export has run this long.
    static constexpr qint64 EstimateAfterMs = 1000;

    // A new export of recordings with these expected sizes (0: not known), begun at nowMs.
    void start(const QVector<qint64>& expectedBytes, qint64 nowMs);
    // Recording index (0-based) is being read.
    void beginRecording(int index);
    // A read report of the current recording.
    void update(qint64 bytesRead, qint64 bytesExpected);
    // The current recording is done (read, skipped or failed) after bytesRead bytes.
    void finishRecording(qint64 bytesRead);

    int recordingCount() const { return m_expected.size(); }
    int currentIndex() const { return m_current; }
    qint64 bytesDone() const;
    qint64 bytesTotal() const;
    // 0..100, never falling; 100 only once every recording is done.
    int percent() const { return m_percent; }
    // The estimated time left at nowMs, or -1 while it cannot be estimated.
    qint64 remainingMs(qint64 nowMs) const;

    // A duration for people: "45 s", "3 min 20 s", "1 h 05 min".
    static QString durationText(qint64 milliseconds);
    // A byte count for people: "950 B", "12.5 KB", "3.4 MB" (1 KB = 1024 bytes).
    static QString bytesText(qint64 bytes);

private:
    void settlePercent();

    QVector<qint64> m_expected; // per recording: its estimate, then its real size once done
    QVector<bool> m_done;
    int m_current = -1;
    qint64 m_currentRead = 0;
    qint64 m_currentExpected = 0;
    qint64 m_startMs = 0;
    int m_percent = 0;
};
