// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldTextWriter.h"

#include "NumberFormat.h"

#include <climits>
#include <cstring>

namespace {

// A generous guess at the bytes of one line with one-byte separators, to size the text once.
constexpr int TypicalLineLength = 56;

} // namespace

// The line buffer holds the longest possible line: with a one-byte separator 40 + 5 * 32 + 5 + 1 =
// 206 bytes. appendLine() writes into it without bounds checks, so another column needs more room
// here.
FieldTextWriter::FieldTextWriter(const QByteArray& separator, char terminator)
    : m_separator(separator), m_terminator(terminator),
      m_line(size_t(TimestampFormat::MaxLength + 5 * NumberFormat::MaxLength +
                    5 * separator.size() + 1))
{
}

void FieldTextWriter::appendHeader(QByteArray& text, bool isPublic) const
{
    // The column order here must match the order in which appendLine() writes the values.
    const char* limit = isPublic ? "Pub" : "Occ";
    text.append("# Timestamp");
    text.append(m_separator).append("Exposure [").append(limit).append(" %]");
    text.append(m_separator).append("EField [").append(limit).append(" %]");
    text.append(m_separator).append("HField [").append(limit).append(" %]");
    text.append(m_separator).append("Alarm State");
    text.append(m_separator).append("6min Avg");
    text.append(m_terminator);
}

void FieldTextWriter::appendLine(QByteArray& text, const FieldSample& sample)
{
    // The line is put together in the member buffer and appended in one piece, so one writer must
    // not serve two threads at once.
    char* const line = m_line.data();
    char* p = line;
    const char* separator = m_separator.constData();
    const size_t separatorLength = size_t(m_separator.size());
    auto separate = [&] {
        if (separatorLength == 1) {
            *p++ = *separator;
        } else {
            std::memcpy(p, separator, separatorLength);
            p += separatorLength;
        }
    };

    // An invalid QDateTime writes nothing, and the line then begins with the separator.
    p += sample.isLocalTime ? m_time.writeLocal(sample.msecsSinceEpoch, p)
                            : m_time.write(sample.dateTime, p);
    separate();
    // Exposure is not stored in the sample but derived from its two fields, so a backfill line
    // gets the previous reading's exposure without further work.
    p += NumberFormat::general6(sample.maxField(), p);
    separate();
    p += NumberFormat::general6(sample.eField, p);
    separate();
    p += NumberFormat::general6(sample.hField, p);
    separate();
    p += NumberFormat::integer(sample.alarmState, p);
    separate();
    p += NumberFormat::general6(sample.sixMinAvg, p);
    *p++ = m_terminator;
    text.append(line, int(p - line));
}

void FieldTextWriter::appendLines(QByteArray& text, const QVector<FieldSample>& samples,
                                  bool backfill, int leading)
{
    m_time.readZone();
    const qint64 lines = qint64(samples.size()) * (backfill ? 2 : 1);
    const qint64 wanted = text.size() + lines * (TypicalLineLength + 5 * m_separator.size());
    if (wanted < qint64(INT_MAX / 2))
        text.reserve(int(wanted));

    FieldSample previous; // zeros before the first reading
    for (int i = 0; i < samples.size(); ++i) {
        const FieldSample& sample = samples.at(i);
        if (i < leading) {
            previous = sample;
            continue;
        }
        if (backfill) {
            previous.setTimeOf(sample);
            previous.sixMinAvg = sample.sixMinAvg;
            previous.isPublic = sample.isPublic;
            appendLine(text, previous);
            previous = sample;
        }
        appendLine(text, sample);
    }
}

QByteArray FieldTextWriter::document(const QVector<FieldSample>& samples, bool isPublic,
                                     bool backfill)
{
    QByteArray text;
    appendHeader(text, isPublic);
    appendLines(text, samples, backfill);
    return text;
}
