// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveHistoryCommand.h"

#include "CommandContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Prints the change record of one archived recording as text lines or as a JSON array. run()
// fetches the whole history first, so an archive error ends the command before any entry is
// printed. The empty old or new value of a changed field shows as (none) in text, through this
// function, and as null in JSON. Other values get JSON quotes, so a site that is literally (none)
// can be told from an empty one.
QString valueText(const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("(none)");
    // Quoted as JSON quotes a string, so that spaces, quotes and line breaks stay visible.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // QJsonDocument takes an array or object, not a bare string, hence the array of one. For Roof
    // it gives the 8 bytes ["Roof"], and mid(1, 6) drops the brackets but keeps the quotes.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

int ArchiveHistoryCommand::run(const CliOptions& options, CommandContext* context)
{
    bool ok = false;
    const QVector<ArchiveChange> changes = archive()->history(options.id, &ok);
    if (!ok)
        return context->fail(archive()->errorString());
    if (!options.json) {
        for (const ArchiveChange& change : changes) {
            QString line =
                QStringLiteral("%1  %2  ").arg(change.when.toString(Qt::ISODate), change.account);
            // Any kind other than Imported and Grown is shown as a field change. The values go
            // into a single arg() call, which fills all markers in one pass, so a %2 inside a
            // value stays as it is.
            if (change.kind == ArchiveChange::Kind::Imported)
                line += QStringLiteral("imported");
            else if (change.kind == ArchiveChange::Kind::Grown)
                line +=
                    QStringLiteral("grown: %1 -> %2 bytes").arg(change.oldValue, change.newValue);
            else
                line +=
                    QStringLiteral("%1: %2 -> %3")
                        .arg(change.field, valueText(change.oldValue), valueText(change.newValue));
            context->printLine(line + QStringLiteral("  ") + change.program);
        }
        return Done;
    }
    const auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    QJsonArray array;
    for (const ArchiveChange& change : changes) {
        array.append(QJsonObject{
            {QStringLiteral("kind"), change.kind == ArchiveChange::Kind::Imported ? "imported"
                                     : change.kind == ArchiveChange::Kind::Grown  ? "grown"
                                                                                  : "changed"},
            {QStringLiteral("field"), textOrNull(change.field)},
            {QStringLiteral("old"), textOrNull(change.oldValue)},
            {QStringLiteral("new"), textOrNull(change.newValue)},
            {QStringLiteral("when"), change.when.toString(Qt::ISODate)},
            {QStringLiteral("who"), change.account},
            {QStringLiteral("program"), change.program},
        });
    }
    // A recording without entries still gives a valid, empty array.
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fflush(stdout);
    return Done;
}
