// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommand.h"

#include "CommandContext.h"

#include <QDir>
#include <QFileInfo>

// Supplies a prepare() that accepts everything, for commands with nothing to check, and the making
// of a target folder.
int CliCommand::prepare(const CliOptions& options, CommandContext* context)
{
    Q_UNUSED(options)
    Q_UNUSED(context)
    return Done;
}

int CliCommand::makeFolder(const QString& folder, CommandContext* context)
{
    const QFileInfo info(folder);
    // mkpath() cannot help when a file has the name, so this case gets its own message.
    if (info.exists() && !info.isDir())
        return context->fail(QStringLiteral("\"%1\" is not a folder").arg(folder));
    if (!info.exists() && !QDir().mkpath(folder))
        return context->fail(QStringLiteral("cannot create the folder \"%1\"").arg(folder));
    return Done;
}
