// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommaSeparatedExporter.h"

// Produces comma-separated text on a worker that runs only while the object is complete, so
// virtual calls reach these overrides.
CommaSeparatedExporter::CommaSeparatedExporter(QObject* parent)
    : CharacterSeparatedExporter(',', '\n', parent)
{
    startWorker();
}

CommaSeparatedExporter::~CommaSeparatedExporter()
{
    stopWorker();
}

QString CommaSeparatedExporter::generateName(FieldDataEntry* dataEntry)
{
    return nameOf(dataEntry, QStringLiteral("%1.csv"));
}
