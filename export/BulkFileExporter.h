// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "Device.h"
#include "EntryLoader.h"
#include "ExportProgress.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class DataEntry;

class FieldReading;

// Saves every recording of a meter into one folder. writeAll() has each recording read from the
// meter afresh and writes, named after the recording's local start time T ("yyyyMMdd-HHmmss"; a
// recording without a valid stamp after its address, "invalid-f0000008": RecordingFileName):
//
//   field recording   T_data.csv and T_data.tsv   comma- and tab-separated text with backfill,
//                                                 labelled by the session's limit (Pub or Occ)
//   audio recording   T_audio.wav                 the recording's WAV image
//
// When T_data.csv (T_audio.wav) exists, the files take the first free name T_data_1, T_data_2,
// ...; only the .csv name is tested, a .tsv of the chosen name is replaced.
//
// A folder that does not exist yet is created first; when that fails, nothing is saved. Every
// file is written whole or not at all (WholeFileWriter). A file that cannot be written, and
// a recording that cannot be read (its read fails, the meter refuses or disconnects, the read
// makes no progress for loadTimeout(), or this read fails the header check; an earlier read that
// failed it does not count) is reported through error()
// (errorString() says which and why) and skipped; the others are still saved, and dataSaved()
// ends every writeAll(), also one that saved nothing.
//
// cancel() ends a running writeAll() at once: the read in transfer ends at its next exchange with
// the meter (the link stays up), nothing more is written, the files written so far stay, and
// writeAll() ends with cancelled() instead of dataSaved().
//
// While it runs, the exporter tells how far it has come (progressChanged(), a few times a second):
// which recording of how many, its kind and start, and the percentage over the bytes of all
// recordings with the time remaining once it can be estimated (ExportProgress).
//
// writeAll() runs on the caller's thread (the entries' thread) and returns when it is done. While
// it waits for a recording it runs a local event loop, so the device's replies, screen updates and
// user input are handled meanwhile. While it runs (isRunning()) the exporter refuses whatever
// would change it: a second writeAll() and the setters return false and change nothing. When the
// meter disconnects, or the thread's event loops are told to quit (the program is ending),
// writeAll() reads nothing more: each recording not yet saved is reported, none is written.
class KORVANEEXPORT_EXPORT BulkFileExporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(int recordingIndex READ recordingIndex NOTIFY progressChanged)
    Q_PROPERTY(int recordingCount READ recordingCount NOTIFY progressChanged)
    Q_PROPERTY(QString recordingKind READ recordingKind NOTIFY progressChanged)
    Q_PROPERTY(QDateTime recordingStart READ recordingStart NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY progressChanged)

public:
    // How long a read may go without any reply from the meter before writeAll gives it up.
    static constexpr int DefaultLoadTimeoutMs = RecordingRead::DefaultTimeoutMs;

    explicit BulkFileExporter(QObject* parent = nullptr);

    // The URL's local path; a URL that is no local file gives the working directory.
    Q_INVOKABLE bool setFolder(QUrl folder);
    // Each element must be a DataEntry; others are skipped. The entries are not owned: the
    // exporter notices when one is deleted (its catalogue was replaced by a new connection of
    // the meter), and writeAll() then saves none of them.
    Q_INVOKABLE bool setDataEntries(QList<QObject*> dataEntries);
    // The device to read the recordings with; anything that is not a Device leaves none.
    Q_INVOKABLE bool setDevice(QObject* deviceObject);
    // False (and nothing done, no dataSaved()) while an export runs.
    Q_INVOKABLE bool writeAll();
    bool isRunning() const { return m_writing; }
    // As set; a deleted entry reads as null.
    Q_INVOKABLE QList<QObject*> dataEntries() const;
    // Ends a running writeAll() (see above); nothing happens while none runs.
    Q_INVOKABLE void cancel();
    // The last writeAll() was cancelled.
    bool wasCancelled() const { return m_cancelled; }

    // Progress of the running (or last) writeAll(): the recording being saved (1-based; 0
    // before the first), its kind ("field" or "audio") and local start, the percentage over all
    // bytes, and the time remaining as text ("3 min 20 s"; empty while it cannot be estimated).
    int recordingIndex() const { return m_progress.currentIndex() + 1; }
    int recordingCount() const { return m_progress.recordingCount(); }
    QString recordingKind() const { return m_recordingKind; }
    QDateTime recordingStart() const { return m_recordingStart; }
    int percent() const { return m_progress.percent(); }
    QString remainingText() const;
    const ExportProgress& exportProgress() const { return m_progress; }

    QDir folder() const { return m_folder; }
    Device* device() const { return m_device.data(); }

    // One recording's files, from what the entry holds now (no read). False if a file could not
    // be written (reported through error()) or the entry is not of that type.
    bool writeFieldFile(DataEntry* dataEntry, bool isPublic);
    bool writeAudioFile(DataEntry* dataEntry);
    // The header line, or one reading's line, appended to data with the given separator.
    QByteArray writeFieldHeading(QByteArray data, QString separator, bool isPublic);
    QByteArray writeFieldReading(FieldReading* reading, QByteArray data, QString separator);

    // The files a first save of the entry into the folder writes (without a counter); empty for
    // a recording of another type.
    QStringList targetFiles(const DataEntry* dataEntry) const;
    // The files written by the last writeAll (or since, by writeFieldFile and writeAudioFile).
    QStringList writtenFiles() const { return m_writtenFiles; }
    // The last error, one line; errorCount() counts those of the last writeAll.
    QString errorString() const { return m_errorString; }
    int errorCount() const { return m_errorCount; }

    int loadTimeout() const { return m_loadTimeoutMs; }
    void setLoadTimeout(int milliseconds) { m_loadTimeoutMs = milliseconds; }

signals:
    void dataSaved();
    void runningChanged();
    void error(QFile::FileError error);
    // writeAll is about to read and save recording index (1-based) of count.
    void progress(int index, int count);
    void progressChanged();
    // A cancelled writeAll() ends with this instead of dataSaved().
    void cancelled();

private:
    // Reads the entry and writes its files; the read's outcome (Loaded for a recording of no
    // known type, which has nothing to read).
    EntryLoader::Outcome saveEntry(DataEntry* dataEntry);
    void failEntry(const DataEntry* dataEntry, EntryLoader::Outcome outcome);
    // False, with a warning, while an export runs.
    bool mayChange(const char* what) const;
    void setRunning(bool running);
    void beginRecording(int index, const DataEntry* dataEntry);
    // The base name (folder, "/", T and the ending) with the counter that frees extension.
    QString uniqueBaseName(const DataEntry* dataEntry, const QString& extension) const;
    bool saveFile(const QString& path, const QByteArray& data);
    void fail(QFile::FileError error, const QString& message);

    QDir m_folder;
    QList<QPointer<QObject>> m_dataEntries;
    QPointer<Device> m_device;
    int m_loadTimeoutMs = DefaultLoadTimeoutMs;
    bool m_writing = false;
    QStringList m_writtenFiles;
    QString m_errorString;
    int m_errorCount = 0;
    bool m_cancelRequested = false;
    bool m_cancelled = false;
    QPointer<DataEntry> m_reading; // the entry whose read writeAll waits for
    ExportProgress m_progress;
    QElapsedTimer m_clock;
    QString m_recordingKind;
    QDateTime m_recordingStart;
};
