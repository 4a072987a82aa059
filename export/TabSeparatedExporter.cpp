// SPDX-License-Identifier: GPL-3.0-or-later
#include "TabSeparatedExporter.h"

// Sets up the tab-separated form of the inherited exporter, whose worker is stopped before this
// class's part is destroyed.
TabSeparatedExporter::TabSeparatedExporter(QObject* parent)
    : CharacterSeparatedExporter('\t', '\n', parent)
{
    startWorker();
}

TabSeparatedExporter::~TabSeparatedExporter()
{
    stopWorker();
}

QString TabSeparatedExporter::generateName(FieldDataEntry* dataEntry)
{
    return nameOf(dataEntry, QStringLiteral("%1.tsv"));
}
