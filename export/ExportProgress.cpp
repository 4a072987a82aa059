// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportProgress.h"

#include <QtGlobal>

// Weighs an export by bytes to give a percentage and a remaining time. After start(), each
// recording goes through beginRecording(), update() calls and finishRecording(), which swaps its
// estimate for the real size. Reports before the first recording or after the current one finished
// are ignored.
void ExportProgress::start(const QVector<qint64>& expectedBytes, qint64 nowMs)
{
    m_expected = expectedBytes;
    for (qint64& bytes : m_expected)
        bytes = qMax<qint64>(0, bytes);
    m_done = QVector<bool>(m_expected.size(), false);
    m_current = -1;
    m_currentRead = 0;
    m_currentExpected = 0;
    m_startMs = nowMs;
    m_percent = m_expected.isEmpty() ? 100 : 0;
}

void ExportProgress::beginRecording(int index)
{
    if (index < 0 || index >= m_expected.size())
        return;
    m_current = index;
    m_currentRead = 0;
    m_currentExpected = m_expected.at(index);
}

void ExportProgress::update(qint64 bytesRead, qint64 bytesExpected)
{
    if (m_current < 0 || m_done.at(m_current))
        return;
    // The expected size grows to at least what was read, so the bytes done cannot exceed the
    // total.
    m_currentRead = qMax(m_currentRead, bytesRead);
    m_currentExpected = qMax(qMax(m_currentExpected, bytesExpected), m_currentRead);
    settlePercent();
}

void ExportProgress::finishRecording(qint64 bytesRead)
{
    if (m_current < 0 || m_done.at(m_current))
        return;
    // A recording expected at 1000 bytes that ends after 200 takes 800 off the total.
    m_expected[m_current] = qMax(bytesRead, m_currentRead);
    m_done[m_current] = true;
    m_currentRead = 0;
    m_currentExpected = 0;
    settlePercent();
}

qint64 ExportProgress::bytesDone() const
{
    qint64 done = 0;
    for (int i = 0; i < m_expected.size(); ++i) {
        if (m_done.at(i))
            done += m_expected.at(i);
    }
    if (m_current >= 0 && !m_done.at(m_current))
        done += m_currentRead;
    return done;
}

qint64 ExportProgress::bytesTotal() const
{
    qint64 total = 0;
    for (int i = 0; i < m_expected.size(); ++i) {
        if (i == m_current && !m_done.at(i))
            total += m_currentExpected;
        else
            total += m_expected.at(i);
    }
    return total;
}

void ExportProgress::settlePercent()
{
    const bool allDone = !m_done.contains(false);
    const qint64 total = bytesTotal();
    int percent = 100;
    // Unfinished work is capped at 99, and a total of 0 gives 0 instead of dividing by it.
    if (!allDone)
        percent = total > 0 ? qMin<int>(99, int(bytesDone() * 100 / total)) : 0;
    // An update can raise the total: 50 of 100 bytes gives 50, 50 of 200 only 25, and 50 stays.
    m_percent = qMax(m_percent, percent);
}

qint64 ExportProgress::remainingMs(qint64 nowMs) const
{
    const qint64 elapsed = nowMs - m_startMs;
    const qint64 done = bytesDone();
    if (elapsed < EstimateAfterMs || done <= 0)
        return -1;
    const qint64 left = qMax<qint64>(0, bytesTotal() - done);
    // Assumes the average rate so far: 300 bytes in 2000 ms with 600 left gives 4000 ms.
    return qint64(double(left) * double(elapsed) / double(done));
}

QString ExportProgress::durationText(qint64 milliseconds)
{
    // Rounds up, so 1 ms reads 1 s and 59001 ms reads 1 min 00 s.
    const qint64 seconds = (qMax<qint64>(0, milliseconds) + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s")
            .arg(seconds / 60)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min")
        .arg(seconds / 3600)
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
}

QString ExportProgress::bytesText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}
