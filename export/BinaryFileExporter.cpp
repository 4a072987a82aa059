// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinaryFileExporter.h"

#include "WholeFileWriter.h"

// Passes the bytes and the stored path to WholeFileWriter and turns its result into either error()
// or dataWritten(), with errorString() brought up to date before the signal so that a slot can
// read it.
BinaryFileExporter::BinaryFileExporter(QObject* parent) : QObject(parent)
{
    // Lets error() carry its code through a queued connection.
    qRegisterMetaType<QFile::FileError>();
}

QUrl BinaryFileExporter::url() const
{
    return QUrl::fromLocalFile(m_filename);
}

void BinaryFileExporter::setUrl(QUrl url)
{
    m_filename = url.toLocalFile();
}

void BinaryFileExporter::setFilename(QString filename)
{
    m_filename = filename;
    emit filenameChanged();
}

void BinaryFileExporter::write(QByteArray data)
{
    const WholeFileWriter::Result result = WholeFileWriter::write(m_filename, data);
    if (!result.ok) {
        m_errorString =
            QStringLiteral("Could not write \"%1\": %2").arg(m_filename, result.message);
        qWarning("%s", qUtf8Printable(m_errorString));
        emit error(result.error);
        return;
    }
    m_errorString.clear();
    emit dataWritten();
}
