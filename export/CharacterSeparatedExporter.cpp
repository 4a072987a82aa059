// SPDX-License-Identifier: GPL-3.0-or-later
#include "CharacterSeparatedExporter.h"

#include "FieldReading.h"

// Writes a recording as delimited text, leaving the layout to one FieldTextWriter that appends to
// the data handed in.
CharacterSeparatedExporter::CharacterSeparatedExporter(char separator, char terminator,
                                                       QObject* parent)
    : FieldDataExporter(parent), m_separator(separator), m_terminator(terminator),
      m_writer(QByteArray(1, separator), terminator)
{
}

CharacterSeparatedExporter::~CharacterSeparatedExporter()
{
    // The worker calls this class's overrides, which use m_writer, so it must end before m_writer
    // is destroyed; the base destructor's own stopWorker() would come too late.
    stopWorker();
}

QByteArray CharacterSeparatedExporter::writeHeaders(QByteArray data, bool isPublic)
{
    m_writer.appendHeader(data, isPublic);
    return data;
}

QByteArray CharacterSeparatedExporter::writeFieldReading(FieldReading* reading, QByteArray data)
{
    if (reading)
        m_writer.appendLine(data, FieldSample::of(*reading));
    return data;
}

void CharacterSeparatedExporter::writeReadings(QByteArray& data,
                                               const QVector<FieldSample>& samples, bool backfill,
                                               int leading)
{
    m_writer.appendLines(data, samples, backfill, leading);
}
