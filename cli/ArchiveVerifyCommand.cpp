// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveVerifyCommand.h"

#include "ArchiveListCommand.h"
#include "CommandContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Has the archive check the hashes of the filtered recordings and reports the outcome on two
// channels. Damaged recordings are named one by one on standard error, while the summary goes to
// standard output as a text line or a JSON object, so either can be read without the other. The
// exit status follows from whether the damaged list is empty.
int ArchiveVerifyCommand::run(const CliOptions& options, CommandContext* context)
{
    int checked = 0;
    bool ok = false;
    const QVector<ArchivedRecording> damaged = archive()->damaged(filterOf(options), &checked, &ok);
    if (!ok)
        return context->fail(archive()->errorString());
    // fail is called for its message alone; its status is dropped so that the loop names all
    // damaged recordings before the summary.
    for (const ArchivedRecording& recording : damaged)
        context->fail(Archive::damagedText(recording.id), Damaged);
    if (options.json) {
        QJsonArray array;
        for (const ArchivedRecording& recording : damaged)
            array.append(ArchiveListCommand::jsonFor(recording));
        const QJsonObject object{{QStringLiteral("checked"), checked},
                                 {QStringLiteral("damaged"), array}};
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    } else {
        context->printLine(
            QStringLiteral("%1 checked, %2 damaged").arg(checked).arg(damaged.size()));
    }
    return damaged.isEmpty() ? Done : Damaged;
}
