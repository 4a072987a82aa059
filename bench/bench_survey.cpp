// SPDX-License-Identifier: GPL-3.0-or-later
// The survey report of the archive view.
//
// survey_memory: the resident size after the window's survey of 2 000 archived one-hour field
// recordings has been written (SurveyWriter: a thread of its own, a page at a time), against the
// size before it, in the same process. The reference is the same ratio for a plain pass over the
// same recordings: each one's bytes fetched and decoded into a struct array (PlainDecode), then
// dropped. Goal: after ≤ 1.3× before.

#include "BenchArchive.h"
#include "BenchRecording.h"
#include "MemoryProbe.h"
#include "PlainDecode.h"
#include "SignalWait.h"
#include "TableReporter.h"

#include "Archive.h"
#include "ArchivedReport.h"
#include "SurveyWriter.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

constexpr int Pages = 2000;
constexpr int Readings = 3600;
constexpr double Goal = 1.3;

qint64 residentKiB()
{
    malloc_trim(0);
    return MemoryProbe::statusKiB("VmRSS");
}

// Fills archive with count field recordings an hour apart; false when one cannot be stored.
bool fill(Archive* archive, int count)
{
    QSqlQuery(archive->database()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    const QByteArray bytes = BenchRecording::bytes(
        BenchRecording::readings(Readings, BenchRecording::Values::Realistic));
    for (int i = 0; i < count; ++i) {
        const QDateTime start = BenchRecording::start().addSecs(-3600LL * (i + 1));
        ArchivedRecording recording;
        recording.barcode = 4711;
        recording.kind = DataEntry::Field;
        recording.start = start;
        recording.address = 0xF0000008u + quint32(i) * 0x10000u;
        recording.site = QStringLiteral("Site %1").arg(i % 12);
        if (archive->store(recording, BenchRecording::header(start) + bytes) !=
            Archive::StoreOutcome::Added)
            return false;
    }
    return true;
}

// Writes the survey of recordings to path and waits for it; true when the file was written.
bool survey(SurveyWriter* writer, const Archive& archive,
            const QVector<ArchivedRecording>& recordings, const QString& path)
{
    SurveyWriter::Job job;
    job.location = archive.location();
    job.recordings = ArchivedReport::surveyOrder(recordings);
    for (const ArchivedRecording& recording : qAsConst(job.recordings))
        job.meters.append(ArchivedReport::meterOf(recording, ArchiveMeter()));
    job.path = path;
    bool started = false;
    const bool arrived = SignalWait::run(
        writer, &SurveyWriter::runningChanged, [&] { started = writer->start(job); }, 60000);
    if (!started || !arrived)
        return false;
    const bool ended = writer->running()
                           ? SignalWait::run(
                                 writer, &SurveyWriter::runningChanged, [] {}, 1800000)
                           : true;
    return ended && writer->errorString().isEmpty() && QFileInfo(path).size() > 0;
}

void surveyMemory(benchmark::State& state)
{
    QTemporaryDir dir;
    Archive archive;
    if (!openArchive(&archive, dir.filePath(QStringLiteral("survey.sqlite"))) ||
        !fill(&archive, Pages)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    const QVector<ArchivedRecording> recordings = archive.list();
    SurveyWriter writer;
    double measured = 0;
    double reference = 0;
    bool written = false;
    for (auto _ : state) {
        // Fonts, the PDF engine and the threads' first allocations belong to any survey.
        written = survey(&writer, archive, recordings.mid(0, 2),
                         dir.filePath(QStringLiteral("warm.pdf")));
        qint64 before = residentKiB();
        written = written &&
                  survey(&writer, archive, recordings, dir.filePath(QStringLiteral("survey.pdf")));
        measured = double(residentKiB()) / double(before);

        before = residentKiB();
        qint64 decoded = 0;
        for (const ArchivedRecording& recording : recordings) {
            const QByteArray bytes = archive.bytes(recording.id);
            decoded +=
                qint64(PlainDecode::decode(bytes.mid(7), recording.start.toSecsSinceEpoch(), false)
                           .size());
        }
        reference = double(residentKiB()) / double(before);
        written = written && decoded > 0;
    }
    if (!written) {
        state.SkipWithError("the survey was not written");
        return;
    }
    state.counters["measured"] = measured;
    state.counters["reference"] = reference;
    state.counters["ratio"] = measured / reference;
    state.counters["met"] = measured <= Goal;
}

const bool described = TableReporter::describe(
    "survey_memory",
    {"RSS after a 2 000-page survey / before (ref.: plain decode pass)", "×", "≤ 1.3×", 2});
const auto* registered =
    benchmark::RegisterBenchmark("survey_memory", surveyMemory) -> Iterations(1);

} // namespace
