// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "CharacterSeparatedExporter.h"

// A field recording as TSV text: separator tab, lines ending in a line feed, named
// "yyyyMMdd HHmmss.tsv" after the recording's local start time.
class KORVANEEXPORT_EXPORT TabSeparatedExporter : public CharacterSeparatedExporter
{
    Q_OBJECT

public:
    explicit TabSeparatedExporter(QObject* parent = nullptr);
    ~TabSeparatedExporter() override;

protected:
    QString generateName(FieldDataEntry* dataEntry) override;
};
