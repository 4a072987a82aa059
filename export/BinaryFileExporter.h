// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

// Writes one byte array to one file that the user chose (the screens save an audio recording's
// WAV image with it). Every write() replaces the file whole, or leaves it as it was and reports
// error() with the file's error code; dataWritten() follows only a complete write.
class KORVANEEXPORT_EXPORT BinaryFileExporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY filenameChanged)
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)

public:
    explicit BinaryFileExporter(QObject* parent = nullptr);

    // The target as a local-file URL.
    QUrl url() const;
    // Sets the target to the URL's local path. Unlike setFilename, emits no filenameChanged().
    void setUrl(QUrl url);
    QString filename() const { return m_filename; }
    void setFilename(QString filename);
    // What went wrong in the last failed write, one line naming the file; empty after a success.
    QString errorString() const { return m_errorString; }

public slots:
    void write(QByteArray data);

signals:
    void filenameChanged();
    void dataWritten();
    void error(QFile::FileError error);

private:
    QString m_filename;
    QString m_errorString;
};
