// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file's contents, what a folder holds (file name to contents), and a readable account of how
// two folders differ.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

// The file's bytes; a text that no file's expected contents are when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// The names of the files missing, differing or unexpected, for a failure message.
inline QString differences(const QMap<QString, QByteArray>& actual,
                           const QMap<QString, QByteArray>& expected)
{
    QStringList lines;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()))
            lines << QStringLiteral("missing %1").arg(it.key());
        else if (actual.value(it.key()) != it.value())
            lines << QStringLiteral("differs %1").arg(it.key());
    }
    for (const QString& name : actual.keys()) {
        if (!expected.contains(name))
            lines << QStringLiteral("unexpected %1").arg(name);
    }
    return lines.join(QStringLiteral("; "));
}
