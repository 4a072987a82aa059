// SPDX-License-Identifier: GPL-3.0-or-later
// The archive at a team's size: realistic recordings (about 25 KB on average, one in 200 of
// 180 000 readings; fifty meters, one recording a day each), 1 000, 10 000 and 100 000 of them
// (KORVANE_BENCH_ARCHIVE_LARGE=N makes the largest N, 10000 for a quick run), each built once
// (some 30 s and 2.6 GB for the largest) and kept in bench-archives beside the benchmark program.
// korvane-cli runs on them as a user runs it, in a process of its own, so that its peak memory is
// its own.
//
// archive_scale_list: `korvane-cli archive list` of the largest archive, against a plain
// metadata-only query: the same rows and columns from a table of the metadata alone (no bytes),
// in the listing's order, each written as a line, plus the start of korvane-cli on an empty
// archive. Goal: within 2. The notes give the peak memory of list and of list --json at both
// sizes, and how much of the archive file the listing read (of the largest).
//
// archive_scale_stats: `korvane-cli archive stats --json` per recording at the largest size,
// against per recording at 1 000 (each less the start of korvane-cli on an empty archive). Goal:
// within 1.2, and a peak memory of at most 100 MB at every size.

#include "BenchArchive.h"
#include "BenchRecording.h"
#include "ChildProcess.h"
#include "Samples.h"
#include "TableReporter.h"

#include "Archive.h"
#include "DateTimeConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int SmallArchive = 1000;
constexpr int MiddleArchive = 10000;
constexpr int DefaultLargeArchive = 100000;
constexpr int Meters = 50;
constexpr int LongReadings = 180000;
constexpr double ListGoal = 2.0;
constexpr double StatsGoal = 1.2;
constexpr double StatsPeakGoalMiB = 100;
// Part of the cached archives' names: a change to how they are made makes new ones.
constexpr int MakeVersion = 1;

int largeArchive()
{
    const int large = qEnvironmentVariableIntValue("KORVANE_BENCH_ARCHIVE_LARGE");
    return large > SmallArchive ? large : DefaultLargeArchive;
}

QString cli()
{
    return qEnvironmentVariableIsSet("KORVANE_BENCH_CLI")
               ? qEnvironmentVariable("KORVANE_BENCH_CLI")
               : QStringLiteral(KORVANE_BENCH_CLI);
}

// Readings of recording i: mostly 1 500..9 500, one in 200 of 180 000.
int readingsOf(int i)
{
    return i % 200 == 7 ? LongReadings : 1500 + (i * 7919) % 8000;
}

// The bytes after the header of the longest recording; shorter ones are its beginning.
const QByteArray& longestBytes()
{
    static const QByteArray bytes = BenchRecording::bytes(
        BenchRecording::readings(LongReadings, BenchRecording::Values::Realistic));
    return bytes;
}

ArchivedRecording recordingOf(int i)
{
    ArchivedRecording recording;
    recording.barcode = 4711 + quint32(i % Meters);
    recording.kind = DataEntry::Field;
    recording.start =
        BenchRecording::start().addSecs(-qint64(i / Meters) * 86400 + i % Meters * 60);
    recording.address = 0xF0000008u + quint32(i % 7) * 0x10000u;
    recording.isPublic = i % 3 == 0;
    recording.identity = QStringLiteral("676d0041");
    recording.firmware = recording.bootloader = QStringLiteral("1.4.0");
    recording.host = recording.user = QStringLiteral("bench");
    recording.program = QStringLiteral("Korvane bench");
    recording.site = QStringLiteral("Site-%1").arg(i % 37, 2, 10, QLatin1Char('0'));
    return recording;
}

QByteArray bytesOf(const ArchivedRecording& recording, int i)
{
    const DeviceDateTime stamp = DateTimeConverter::fromQDateTime(&recording.start);
    QByteArray bytes(1, '\xff');
    bytes.append(reinterpret_cast<const char*>(&stamp), int(sizeof stamp));
    return bytes + longestBytes().left(readingsOf(i) * 4);
}

// The metadata of every recording of the archive in a table of its own, without the bytes.
bool copyMetadata(Archive* archive, const QString& path)
{
    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-metadata"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok &&
             query.exec(QStringLiteral(
                 "CREATE TABLE listing (uid TEXT, barcode INTEGER, kind INTEGER, start_utc TEXT, "
                 "address INTEGER, end_address INTEGER, version INTEGER, byte_count INTEGER, "
                 "sha256 TEXT, growing INTEGER, is_public INTEGER, identity TEXT, database_id "
                 "INTEGER, hardware_version INTEGER, firmware TEXT, bootloader TEXT, imported_utc "
                 "TEXT, updated_utc TEXT, host TEXT, os_user TEXT, program TEXT, site TEXT, "
                 "operator_name TEXT, note TEXT)")) &&
             db.transaction() &&
             query.prepare(QStringLiteral("INSERT INTO listing VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                          "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        ok = ok &&
             archive->visit(ArchiveFilter(), false, [&](ArchivedRecording&& r, const QByteArray&) {
                 const QVariantList values{r.id,
                                           qint64(r.barcode),
                                           int(r.kind),
                                           r.start.toString(Qt::ISODate),
                                           qint64(r.address),
                                           qint64(r.endAddress),
                                           r.version,
                                           r.bytes,
                                           r.sha256,
                                           int(r.growing),
                                           int(r.isPublic),
                                           r.identity,
                                           qint64(r.databaseId),
                                           r.hardwareVersion,
                                           r.firmware,
                                           r.bootloader,
                                           r.imported.toString(Qt::ISODate),
                                           r.updated.toString(Qt::ISODate),
                                           r.host,
                                           r.user,
                                           r.program,
                                           r.site,
                                           r.operatorName,
                                           r.note};
                 for (int k = 0; k < values.size(); ++k)
                     query.bindValue(k, values.at(k));
                 return query.exec();
             });
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-metadata"));
    return ok;
}

// The archive of count recordings and its metadata table, from the cache when they are there.
bool cachedArchive(int count, QString* archivePath, QString* metadataPath)
{
    const QDir cache(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-archives"));
    const QString name = QStringLiteral("archive-%1-v%2").arg(count).arg(MakeVersion);
    *archivePath = cache.filePath(name + QStringLiteral(".sqlite"));
    *metadataPath = cache.filePath(name + QStringLiteral("-metadata.sqlite"));
    if (QFileInfo::exists(*archivePath) && QFileInfo::exists(*metadataPath))
        return true;
    if (!cache.mkpath(QStringLiteral(".")))
        return false;
    // Built under other names and renamed when whole: a run stopped half-way leaves nothing that
    // a later run takes for the archive.
    const QString partial = cache.filePath(name + QStringLiteral("-partial.sqlite"));
    const QString partialMetadata =
        cache.filePath(name + QStringLiteral("-partial-metadata.sqlite"));
    for (const QString& path : {partial, partialMetadata, partial + QStringLiteral("-wal"),
                                partial + QStringLiteral("-shm")})
        QFile::remove(path);
    std::cerr << "building an archive of " << count << " recordings in " << qPrintable(cache.path())
              << std::endl;
    bool ok = true;
    {
        Archive archive;
        ok = openArchive(&archive, partial);
        // Each store is a transaction of its own; not waiting for the disk at each makes the
        // archive in seconds rather than minutes, and changes nothing in it.
        QSqlQuery(archive.database()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
        for (int i = 0; ok && i < count; ++i) {
            const ArchivedRecording recording = recordingOf(i);
            ok = archive.store(recording, bytesOf(recording, i)) == Archive::StoreOutcome::Added;
        }
        ok = ok && copyMetadata(&archive, partialMetadata);
        QSqlQuery(archive.database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return ok && QFile::rename(partialMetadata, *metadataPath) &&
           QFile::rename(partial, *archivePath);
}

// An empty archive, for the start of korvane-cli alone.
QString emptyArchive(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("empty.sqlite"));
    Archive archive;
    return openArchive(&archive, path) ? path : QString();
}

ChildProcess::Result runCli(const QStringList& arguments, const QString& archive,
                            ChildProcess::Measure measure = ChildProcess::Measure::Reads)
{
    return ChildProcess::run(cli(), arguments + QStringList{QStringLiteral("--archive"), archive},
                             measure);
}

// The start of korvane-cli on an empty archive: the median of a few runs.
double startSeconds(const QString& empty)
{
    Samples runs;
    for (int i = 0; i < 5; ++i)
        runs.add(runCli({QStringLiteral("archive"), QStringLiteral("list")}, empty).seconds);
    return runs.median();
}

// The plain listing: the metadata-only table in the listing's order, each row a line.
bool plainList(const QString& metadataPath, int* rows)
{
    bool ok = false;
    *rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("bench-plain-list"));
        db.setDatabaseName(metadataPath);
        FILE* out = std::fopen("/dev/null", "w");
        ok = out && db.open();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        ok = ok && query.exec(QStringLiteral(
                       "SELECT * FROM listing ORDER BY (start_utc IS NULL), start_utc DESC, "
                       "address DESC, version DESC"));
        while (ok && query.next()) {
            QVariantList values;
            for (int k = 0; k < 24; ++k)
                values << query.value(k);
            const QString line = QStringLiteral("%1  %2  field  %3  0x%4  %5 bytes  %6")
                                     .arg(values.at(0).toString())
                                     .arg(values.at(1).toLongLong(), 7, 10, QLatin1Char('0'))
                                     .arg(values.at(3).toString())
                                     .arg(values.at(4).toLongLong(), 8, 16, QLatin1Char('0'))
                                     .arg(values.at(7).toLongLong())
                                     .arg(values.at(21).toString());
            std::fputs(line.toUtf8().constData(), out);
            std::fputc('\n', out);
            ++*rows;
        }
        if (out)
            std::fclose(out);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-plain-list"));
    return ok;
}

double mib(qint64 kib)
{
    return double(kib) / 1024.0;
}

// The archives of every size, smallest first; false (the benchmark skipped) when one cannot be
// built.
struct Sized
{
    int recordings;
    QString archive;
    QString metadata;
};

bool archives(benchmark::State& state, std::vector<Sized>* out)
{
    for (int count : {SmallArchive, MiddleArchive, largeArchive()}) {
        if (!out->empty() && out->back().recordings >= count)
            continue;
        Sized sized{count, QString(), QString()};
        if (!cachedArchive(count, &sized.archive, &sized.metadata)) {
            state.SkipWithError("cannot build the archives");
            return false;
        }
        out->push_back(sized);
    }
    return true;
}

std::string sizeName(int recordings)
{
    return std::to_string(recordings);
}

void archiveScaleList(benchmark::State& state)
{
    QTemporaryDir dir;
    std::vector<Sized> sizes;
    if (!archives(state, &sizes))
        return;
    const Sized& large = sizes.back();
    const QString empty = emptyArchive(dir);
    const QStringList list{QStringLiteral("archive"), QStringLiteral("list")};
    const QStringList json = list + QStringList{QStringLiteral("--json")};
    Samples measured, reference;
    double start = 0;
    bool ok = !empty.isEmpty();
    ChildProcess::Result listed;
    for (auto _ : state) {
        start = startSeconds(empty);
        Samples::repeat(5.0, 3, 10, [&](int) {
            listed = runCli(list, large.archive);
            ok = ok && listed.ok;
            measured.add(listed.seconds);
            int rows = 0;
            reference.time([&] { ok = ok && plainList(large.metadata, &rows); });
            ok = ok && rows == large.recordings;
            return ok;
        });
    }
    for (const Sized& sized : sizes) {
        const ChildProcess::Result text = runCli(list, sized.archive, ChildProcess::Measure::Peak);
        const ChildProcess::Result objects =
            runCli(json, sized.archive, ChildProcess::Measure::Peak);
        ok = ok && text.ok && objects.ok;
        state.counters["peak_mib_" + sizeName(sized.recordings)] = mib(text.peakKiB);
        state.counters["json_peak_mib_" + sizeName(sized.recordings)] = mib(objects.peakKiB);
    }
    if (!ok) {
        state.SkipWithError("korvane-cli archive list failed");
        return;
    }
    const double plain = reference.median() + start;
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = plain * 1e3;
    state.counters["ratio"] = measured.median() / plain;
    state.counters["met"] = measured.median() <= ListGoal * plain;
    state.counters["recordings"] = large.recordings;
    state.counters["start_ms"] = start * 1e3;
    state.counters["read_mib"] = double(listed.readBytes) / (1 << 20);
    state.counters["file_mib"] = double(QFileInfo(large.archive).size()) / (1 << 20);
    state.counters["rounds"] = double(measured.size());
}

void archiveScaleStats(benchmark::State& state)
{
    QTemporaryDir dir;
    std::vector<Sized> sizes;
    if (!archives(state, &sizes))
        return;
    const QString empty = emptyArchive(dir);
    const QStringList stats{QStringLiteral("archive"), QStringLiteral("stats"),
                            QStringLiteral("--json")};
    std::vector<Samples> runs(sizes.size());
    std::vector<qint64> peaks(sizes.size(), -1);
    double start = 0;
    bool ok = !empty.isEmpty();
    for (auto _ : state) {
        start = startSeconds(empty);
        // The larger archives take long enough that one run of each is enough; the smallest is
        // run before and after them.
        const auto runOn = [&](size_t k) {
            const ChildProcess::Result run =
                runCli(stats, sizes[k].archive, ChildProcess::Measure::Peak);
            ok = ok && run.ok;
            runs[k].add(run.seconds);
            peaks[k] = qMax(peaks[k], run.peakKiB);
        };
        runOn(0);
        for (size_t k = 1; k < sizes.size(); ++k)
            runOn(k);
        runOn(0);
        runOn(0);
    }
    if (!ok) {
        state.SkipWithError("korvane-cli archive stats failed");
        return;
    }
    const auto perRecording = [&](size_t k) {
        return (runs[k].median() - start) / sizes[k].recordings;
    };
    bool small = true;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const std::string size = sizeName(sizes[k].recordings);
        state.counters["ms_per_recording_" + size] = perRecording(k) * 1e3;
        state.counters["peak_mib_" + size] = mib(peaks[k]);
        small = small && peaks[k] > 0 && mib(peaks[k]) <= StatsPeakGoalMiB;
    }
    const double perLarge = perRecording(sizes.size() - 1);
    const double perSmall = perRecording(0);
    state.counters["measured"] = perLarge * 1e3;
    state.counters["reference"] = perSmall * 1e3;
    state.counters["ratio"] = perLarge / perSmall;
    state.counters["met"] = perLarge <= StatsGoal * perSmall && small;
    state.counters["recordings"] = sizes.back().recordings;
    state.counters["start_ms"] = start * 1e3;
    state.counters["rounds"] = double(runs.back().size());
}

const bool describedList = TableReporter::describe(
    "archive_scale_list",
    {"korvane-cli archive list, 25 KB recordings (ref.: metadata-only query)", "ms", "≤ 2×", 0});
const auto* registeredList =
    benchmark::RegisterBenchmark("archive_scale_list", archiveScaleList) -> Iterations(1);
const bool describedStats = TableReporter::describe(
    "archive_scale_stats",
    {"korvane-cli archive stats --json per recording, largest (ref.: at 1 000)", "ms",
     "≤ 1.2×, ≤ 100 MB", 2});
const auto* registeredStats =
    benchmark::RegisterBenchmark("archive_scale_stats", archiveScaleStats) -> Iterations(1);

} // namespace
