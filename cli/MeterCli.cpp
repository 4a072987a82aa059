#include "MeterCli.h"

#include "AudioDataEntry.h"
#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "EntryLoader.h"
#include "FieldDataEntry.h"
#include "HIDDevice.h"
#include "Terminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// How long stopping the device may take: the worker ends within one transfer.
constexpr int StopBoundMs = 15000;

void print(FILE* stream, const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

QString describe(const DataEntry* entry)
{
    return QStringLiteral("the %1 recording of %2")
        .arg(entry->type() == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field"),
             entry->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

MeterCli::MeterCli(const CliOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_showProgress(Terminal::isTerminal(stderr))
{
}

int MeterCli::fail(const QString& message, int status)
{
    print(stderr, QStringLiteral("korvane-cli: ") + message);
    return status;
}

int MeterCli::run()
{
    if (m_options.command == CliOptions::Command::Save) {
        // Before any wait for the meter: a folder that cannot be made is the caller's mistake.
        const QFileInfo folder(m_options.folder);
        if (folder.exists() && !folder.isDir())
            return fail(QStringLiteral("\"%1\" is not a folder").arg(m_options.folder));
        if (!folder.exists() && !QDir().mkpath(m_options.folder))
            return fail(QStringLiteral("cannot create the folder \"%1\"").arg(m_options.folder));
    }

    HIDDevice device;
    int status;
    if (!waitForCatalogue(&device)) {
        status = fail(QStringLiteral("no meter answered within %1 s").arg(m_options.timeoutSeconds),
                      NoMeter);
    } else if (m_options.command == CliOptions::Command::List) {
        status = list(&device);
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
    if (!device->hasAllHeaders())
        loop.exec();
    // The walk posts each entry to the catalogue before it sets the flag: deliver what is
    // posted, so that a flag seen without its signal (the time-out's last moment) has its list.
    QCoreApplication::sendPostedEvents();
    return device->hasAllHeaders();
}

QString MeterCli::lineFor(const DataEntry* entry)
{
    QString type;
    switch (entry->type()) {
    case DataEntry::Field:
        type = QStringLiteral("field");
        break;
    case DataEntry::Audio:
        type = QStringLiteral("audio");
        break;
    default:
        type = QStringLiteral("other");
        break;
    }
    const QDateTime start = entry->dateTime();
    QString line = QStringLiteral("%1  %2  %3  0x%4")
                       .arg(type, start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            start.toUTC().toString(Qt::ISODate))
                       .arg(qulonglong(entry->absoluteAddress()), 8, 16, QLatin1Char('0'));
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
    QString firstProblem;
    int problems = 0;
    for (int i = 0; i < entries.size(); ++i) {
        auto* entry = qobject_cast<DataEntry*>(entries.at(i));
        if (!entry)
            continue;
        if (m_options.load) {
            showProgress(i + 1, entries.size());
            const EntryLoader::Outcome outcome =
                EntryLoader::load(entry, device, false, BulkFileExporter::DefaultLoadTimeoutMs);
            QString problem;
            if (outcome != EntryLoader::Outcome::Loaded)
                problem = EntryLoader::reason(outcome);
            else if (!entry->isValid())
                problem = QStringLiteral("its data did not match its header");
            if (!problem.isEmpty() && problems++ == 0)
                firstProblem =
                    QStringLiteral("could not read %1: %2").arg(describe(entry), problem);
        }
        if (m_showProgress && m_options.load)
            std::fputs("\r\033[K", stderr);
        print(stdout, lineFor(entry));
    }
    if (problems > 1)
        firstProblem += QStringLiteral(" (and %1 more)").arg(problems - 1);
    return problems == 0 ? Done : fail(firstProblem);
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
    QObject::connect(&exporter, &BulkFileExporter::progress, this, &MeterCli::showProgress);
    exporter.writeAll();
    if (m_showProgress && !entries.isEmpty())
        std::fputs("\r\033[K", stderr);

    for (const QString& file : exporter.writtenFiles())
        print(stdout, QDir::toNativeSeparators(file));
    if (exporter.errorCount() == 0)
        return Done;
    if (exporter.errorCount() > 1)
        firstError += QStringLiteral(" (and %1 more problems)").arg(exporter.errorCount() - 1);
    return fail(firstError);
}

void MeterCli::showProgress(int index, int count)
{
    if (!m_showProgress)
        return;
    std::fprintf(stderr, "\rrecording %d of %d", index, count);
    std::fflush(stderr);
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
