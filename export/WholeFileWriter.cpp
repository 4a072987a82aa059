// SPDX-License-Identifier: GPL-3.0-or-later
#include "WholeFileWriter.h"

#include <QSaveFile>

namespace {

WholeFileWriter::Result failure(QSaveFile& file, QFile::FileError fallback)
{
    WholeFileWriter::Result result;
    result.error = file.error() != QFile::NoError ? file.error() : fallback;
    result.message = file.errorString();
    if (file.error() == QFile::NoError || result.message.isEmpty())
        result.message = QStringLiteral("not all bytes could be written");
    return result;
}

} // namespace

WholeFileWriter::Result WholeFileWriter::write(const QString& path, const QByteArray& data)
{
    if (path.isEmpty()) {
        // QSaveFile would call this a failed rename.
        Result result;
        result.error = QFile::OpenError;
        result.message = QStringLiteral("no file name given");
        return result;
    }
    QSaveFile file(path);
    // Unbuffered: every write reaches the file at once and says how much it stored. Buffered,
    // data smaller than the buffer would be written only by commit(), which in Qt 5 commits
    // the file even when that last write stores only part of it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file, QFile::OpenError);

    qint64 written = 0;
    while (written < data.size()) {
        const qint64 count = file.write(data.constData() + written, data.size() - written);
        if (count <= 0) {
            const Result result = failure(file, QFile::WriteError);
            file.cancelWriting();
            return result;
        }
        written += count;
    }
    if (!file.commit())
        return failure(file, QFile::WriteError);

    Result result;
    result.ok = true;
    return result;
}
