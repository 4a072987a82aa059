#include "MeterCli.h"

#include "RecordingJson.h"
#include "RecordingReader.h"
#include "StatsCommand.h"
#ifdef KORVANE_CLI_REPORT
#include "ReportCommand.h"
#endif

#include "AudioDataEntry.h"
#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "HIDDevice.h"
#include "Terminal.h"
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// How long stopping the device may take: the worker ends within one transfer.
constexpr int StopBoundMs = 15000;

void print(FILE* stream, const QString& line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

MeterCli::MeterCli(const CliOptions& options, QObject* parent)
    : QObject(parent), m_options(options),
      m_showProgress(!options.quiet && Terminal::isTerminal(stderr))
{
}

int MeterCli::fail(const QString& message, int status)
{
    print(stderr, QStringLiteral("korvane-cli: ") + message);
    return status;
}

int MeterCli::run()
{
    if (m_options.command == CliOptions::Command::Save ||
        m_options.command == CliOptions::Command::Report) {
        // Before any wait for the meter: a folder that cannot be made is the caller's mistake.
        const QFileInfo folder(m_options.folder);
        if (folder.exists() && !folder.isDir())
            return fail(QStringLiteral("\"%1\" is not a folder").arg(m_options.folder));
        if (!folder.exists() && !QDir().mkpath(m_options.folder))
            return fail(QStringLiteral("cannot create the folder \"%1\"").arg(m_options.folder));
    }

    // Ctrl+C and SIGTERM cancel the work under way; the program then ends as it always does.
    TerminationWatcher interrupts;
    interrupts.setQuitsApplication(false);
    connect(&interrupts, &TerminationWatcher::terminationRequested, this, &MeterCli::onInterrupted);

    HIDDevice device;
    int status;
    const bool catalogued = waitForCatalogue(&device);
    if (m_interrupted) {
        status = fail(QStringLiteral("cancelled"), Interrupted);
    } else if (!catalogued) {
        status = fail(QStringLiteral("no meter answered within %1 s").arg(m_options.timeoutSeconds),
                      NoMeter);
    } else if (m_options.command == CliOptions::Command::List) {
        status = list(&device);
    } else if (m_options.command == CliOptions::Command::Stats) {
        RecordingReader reader(&device);
        status =
            StatsCommand::run(&device, m_options.json, &reader) ? Done : fail(reader.summary());
    } else if (m_options.command == CliOptions::Command::Report) {
        status = report(&device);
    } else {
        status = save(&device);
    }
    stop(&device);
    return status;
}

bool MeterCli::waitForCatalogue(KorvaneDevice* device)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The catalogue is complete when the walk has passed both areas of the meter's memory.
    QObject::connect(device, &KorvaneDevice::hasAllHeadersChanged, &loop, [&] {
        if (device->hasAllHeaders())
            loop.quit();
    });
    device->start();
    if (m_options.timeoutSeconds > 0)
        timeout.start(m_options.timeoutSeconds * 1000);
    m_waiting = &loop;
    if (!device->hasAllHeaders() && !m_interrupted)
        loop.exec();
    m_waiting = nullptr;
    // The walk posts each entry to the catalogue before it sets the flag: deliver what is
    // posted, so that a flag seen without its signal (the time-out's last moment) has its list.
    QCoreApplication::sendPostedEvents();
    return device->hasAllHeaders();
}

QString MeterCli::lineFor(const DataEntry* entry)
{
    const QDateTime start = entry->dateTime();
    QString line =
        QStringLiteral("%1  %2  %3  %4")
            .arg(RecordingJson::type(entry), start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 start.toUTC().toString(Qt::ISODate), RecordingJson::address(entry));
    if (!entry->isLoaded())
        return line;
    if (!entry->isValid())
        return line + QStringLiteral("  bad header");
    if (const auto* field = qobject_cast<const FieldDataEntry*>(entry))
        return line + QStringLiteral("  %1 readings").arg(field->fieldReadings().size());
    if (const auto* audio = qobject_cast<const AudioDataEntry*>(entry)) {
        const double seconds = double(audio->rawData().size()) / AudioDataEntry::BytesPerSample /
                               AudioDataEntry::SampleRate;
        return line + QStringLiteral("  %1 s").arg(seconds, 0, 'f', 3);
    }
    return line;
}

int MeterCli::list(KorvaneDevice* device)
{
    const QList<QObject*> entries = device->dataEntries();
    RecordingReader reader(device);
    QJsonArray array;
    for (int i = 0; i < entries.size() && !m_interrupted; ++i) {
        auto* entry = qobject_cast<DataEntry*>(entries.at(i));
        if (!entry)
            continue;
        if (m_options.load) {
            const QString recording =
                QStringLiteral("recording %1 of %2").arg(i + 1).arg(entries.size());
            showProgress(recording);
            const QMetaObject::Connection reports =
                connect(entry, &DataEntry::loadProgressChanged, this, [&] {
                    showProgress(recording + QStringLiteral("  %1 %").arg(entry->loadProgress()));
                });
            m_reading = entry;
            reader.load(entry);
            m_reading = nullptr;
            disconnect(reports);
            if (m_interrupted)
                break;
        }
        clearProgress();
        if (m_options.json)
            array.append(RecordingJson::listing(entry, m_options.load));
        else
            print(stdout, lineFor(entry));
    }
    clearProgress();
    if (m_interrupted)
        return fail(QStringLiteral("cancelled"), Interrupted);
    if (m_options.json) {
        const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    }
    return reader.problems() == 0 ? Done : fail(reader.summary());
}

int MeterCli::report(KorvaneDevice* device)
{
#ifdef KORVANE_CLI_REPORT
    RecordingReader reader(device);
    QString error;
    return ReportCommand::run(device, m_options.folder, m_options.newOnly, &reader, &error)
               ? Done
               : fail(error);
#else
    Q_UNUSED(device)
    return fail(QStringLiteral("this build of korvane-cli makes no PDF reports"));
#endif
}

int MeterCli::save(KorvaneDevice* device)
{
    BulkFileExporter exporter;
    exporter.setDevice(device);
    exporter.setFolder(QUrl::fromLocalFile(QFileInfo(m_options.folder).absoluteFilePath()));

    QList<QObject*> entries = device->dataEntries();
    if (m_options.newOnly) {
        QList<QObject*> unsaved;
        for (QObject* object : qAsConst(entries)) {
            const QStringList files = exporter.targetFiles(qobject_cast<DataEntry*>(object));
            const bool saved = !files.isEmpty() &&
                               std::all_of(files.begin(), files.end(), [](const QString& file) {
                                   return QFileInfo::exists(file);
                               });
            if (!saved)
                unsaved.append(object);
        }
        entries = unsaved;
    }
    exporter.setDataEntries(entries);

    QString firstError;
    QObject::connect(&exporter, &BulkFileExporter::error, this, [&] {
        if (firstError.isEmpty())
            firstError = exporter.errorString();
    });
    QObject::connect(&exporter, &BulkFileExporter::progressChanged, this,
                     [&] { showProgress(saveProgressLine(exporter)); });
    m_exporter = &exporter;
    if (!m_interrupted)
        exporter.writeAll();
    m_exporter = nullptr;
    clearProgress();

    // The files written before a cancel are whole: they are named like the others.
    for (const QString& file : exporter.writtenFiles())
        print(stdout, QDir::toNativeSeparators(file));
    if (m_interrupted)
        return fail(
            QStringLiteral("cancelled; %1 files were written").arg(exporter.writtenFiles().size()),
            Interrupted);
    if (exporter.errorCount() == 0)
        return Done;
    if (exporter.errorCount() > 1)
        firstError += QStringLiteral(" (and %1 more problems)").arg(exporter.errorCount() - 1);
    return fail(firstError);
}

QString MeterCli::saveProgressLine(const BulkFileExporter& exporter)
{
    const ExportProgress& progress = exporter.exportProgress();
    QString line = QStringLiteral("recording %1 of %2  %3 %  %4 of %5")
                       .arg(exporter.recordingIndex())
                       .arg(exporter.recordingCount())
                       .arg(exporter.percent())
                       .arg(ExportProgress::bytesText(progress.bytesDone()),
                            ExportProgress::bytesText(progress.bytesTotal()));
    const QString remaining = exporter.remainingText();
    if (!remaining.isEmpty())
        line += QStringLiteral("  %1 left").arg(remaining);
    return line;
}

void MeterCli::showProgress(const QString& line)
{
    if (!m_showProgress)
        return;
    // Back to the line's start, the new text, and the rest of the old one cleared.
    std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
    std::fflush(stderr);
    m_progressShown = true;
}

void MeterCli::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

void MeterCli::onInterrupted()
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    if (m_waiting)
        m_waiting->quit();
    if (m_reading)
        m_reading->cancelLoad();
    if (m_exporter)
        m_exporter->cancel();
}

void MeterCli::stop(KorvaneDevice* device)
{
    if (device->isFinished() || !device->isRunning())
        return;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(device, &QThread::finished, &loop, &QEventLoop::quit);
    device->stop();
    bound.start(StopBoundMs);
    if (!device->isFinished())
        loop.exec();
    if (!device->isFinished())
        qWarning("The device did not stop within %d ms.", StopBoundMs);
}
