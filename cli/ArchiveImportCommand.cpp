// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveImportCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"

#include "ArchiveImporter.h"
#include "DeviceID.h"
#include "KorvaneDevice.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Fills the archive from the attached meter or from another archive and reports the counts as text
// or JSON. prepare() records which source it is, and needsMeter() answers from that, so its answer
// holds only after prepare(). run() connects the importer to the progress line and to
// cancellation, runs the one import and prints the counts. Only then does it turn a cancellation
// or an error into the exit status, because what was stored by then stays and is worth reporting.
int ArchiveImportCommand::prepare(const CliOptions& options, CommandContext* context)
{
    m_fromMeter = options.from.isEmpty();
    return ArchiveCommand::prepare(options, context);
}

int ArchiveImportCommand::run(const CliOptions& options, CommandContext* context)
{
    ArchiveImporter importer(archive());
    importer.setFullRead(options.all);
    QObject::connect(context, &CommandContext::cancelled, &importer, &ArchiveImporter::cancel);
    // Shared by both handlers: progress sets the position, and readProgress shows it again with
    // the percentage added.
    int index = 0, count = 0;
    QObject::connect(&importer, &ArchiveImporter::progress, &importer, [&](int i, int n) {
        index = i;
        count = n;
        context->progress()->show(QStringLiteral("recording %1 of %2").arg(i).arg(n));
    });
    QObject::connect(&importer, &ArchiveImporter::readProgress, &importer,
                     [&](qint64 done, qint64 expected) {
                         // Without a known size there is no percentage, and zero would be a
                         // division by zero. 300 of 1200 bytes shows 25 %.
                         if (expected > 0)
                             context->progress()->show(QStringLiteral("recording %1 of %2  %3 %")
                                                           .arg(index)
                                                           .arg(count)
                                                           .arg(done * 100 / expected));
                     });

    ImportCounts counts;
    // Stays null in the JSON when the source is another archive.
    QJsonValue meter(QJsonValue::Null);
    if (m_fromMeter) {
        // A cancel that came before the connection above never reached the importer, so the
        // context is asked as well.
        if (!context->isCancelled())
            counts = importer.importFrom(context->device());
        meter = context->device()->deviceID()->barcodeText();
    } else {
        ArchiveLocation location;
        QString error;
        // A malformed location is a mistake on the command line; one that is well formed but
        // cannot be opened ends with Failed.
        if (!ArchiveLocation::parse(options.from, &location, &error))
            return context->fail(QStringLiteral("--from: ") + error, BadCommandLine);
        Archive source;
        if (!source.open(location))
            return context->fail(source.errorString());
        if (!context->isCancelled())
            counts = importer.copyFrom(&source);
    }
    // Cleared first, so that the results do not land on the same terminal line.
    context->progress()->clear();

    for (const QString& note : importer.versionNotes())
        context->printLine(note);
    const QString where = archive()->location().toString();
    if (options.json) {
        const QJsonObject result{
            {QStringLiteral("archive"), where},
            {QStringLiteral("meter"), meter},
            {QStringLiteral("new"), counts.added},
            {QStringLiteral("updated"), counts.updated},
            {QStringLiteral("unchanged"), counts.unchanged},
            {QStringLiteral("versions"), counts.versions},
        };
        const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    } else {
        QString line = QStringLiteral("%1 new, %2 updated, %3 already archived")
                           .arg(counts.added)
                           .arg(counts.updated)
                           .arg(counts.unchanged);
        if (counts.versions > 0)
            line += QStringLiteral(", %1 kept as further versions").arg(counts.versions);
        context->printLine(line);
        context->printLine(where);
    }
    // Tested before the error text, so that a cancelled import ends with Interrupted even when the
    // importer also holds an error.
    if (importer.wasCancelled() || context->isCancelled())
        return context->fail(QStringLiteral("cancelled; the recordings stored so far stay"),
                             Interrupted);
    if (!importer.errorString().isEmpty())
        return context->fail(importer.errorString());
    return Done;
}
