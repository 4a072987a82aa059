// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "FieldDataExporter.h"
#include "FieldTextWriter.h"

// A field recording as text with one separator character between fields and one terminator
// character at the end of every line (FieldTextWriter gives the layout).
class KORVANEEXPORT_EXPORT CharacterSeparatedExporter : public FieldDataExporter
{
    Q_OBJECT

public:
    CharacterSeparatedExporter(char separator, char terminator, QObject* parent = nullptr);
    ~CharacterSeparatedExporter() override;

    char separator() const { return m_separator; }
    char terminator() const { return m_terminator; }

protected:
    QString generateName(FieldDataEntry* dataEntry) override = 0;
    QByteArray writeHeaders(QByteArray data, bool isPublic) override;
    QByteArray writeFieldReading(FieldReading* reading, QByteArray data) override;
    void writeReadings(QByteArray& data, const QVector<FieldSample>& samples, bool backfill,
                       int leading) override;

private:
    char m_separator;
    char m_terminator;
    FieldTextWriter m_writer; // used on the worker thread only
};
