// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "CharacterSeparatedExporter.h"

// A field recording as CSV text: separator comma, lines ending in a line feed, named
// "yyyyMMdd HHmmss.csv" after the recording's local start time.
class KORVANEEXPORT_EXPORT CommaSeparatedExporter : public CharacterSeparatedExporter
{
    Q_OBJECT

public:
    explicit CommaSeparatedExporter(QObject* parent = nullptr);
    ~CommaSeparatedExporter() override;

protected:
    QString generateName(FieldDataEntry* dataEntry) override;
};
