// SPDX-License-Identifier: GPL-3.0-or-later
// The archive.
//
// archive_import: every recording of the demo meter imported into a fresh SQLite archive over a
// 2 ms link, against the floor that the link sets (one exchange per 58 bytes of the recordings,
// 2 ms each), as cli_save. Goal: within 1.15 of the floor.
//
// archive_reimport: the same meter imported again, unchanged (the catalogue walk, one exchange
// for the newest recording of each area, the look-ups), against the catalogue walk alone, which
// `korvane-cli list` makes. Goal: within 1.1 of the walk.
//
// archive_list: listing 10 000 archived recordings through Archive::list(), against a plain
// query loop over the same rows and columns into plain structs. Goal: within 1.5.
//
// archive_verify: the hashes of 10 000 archived recordings checked through Archive::damaged(),
// against a plain query loop over the same rows that hashes the bytes and compares. Goal: within
// 1.5.
//
// archive_decode: an archived 260 000-reading recording turned into readings (Archive::entry():
// the bytes fetched, the header checked, the decode), against decoding the same bytes straight.
// Goal: within 1.2.

#include "BenchArchive.h"
#include "BenchRecording.h"
#include "DeliveredEntry.h"
#include "LinkFloor.h"
#include "Samples.h"
#include "SignalWait.h"
#include "SimulatedTransport.h"
#include "TableReporter.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "DateTimeConverter.h"
#include "FieldDataEntry.h"
#include "KorvaneDevice.h"

#include "DemoMeter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

// Both the virtual meter and the computed floor take this delay; they must agree, or the import
// ratio means nothing.
constexpr int LinkDelayMs = 2;
// Each goal is the largest ratio of measured to reference that still counts as met. The row
// descriptions at the end repeat these figures as text, so change both together.
constexpr double ImportGoal = 1.15;
constexpr double ReimportGoal = 1.1;
constexpr double ListGoal = 1.5;
constexpr double DecodeGoal = 1.2;
constexpr double VerifyGoal = 1.5;
// fillArchive() stores this many, and the list and verify rows compare their counts with it.
constexpr int ListedRecordings = 10000;

// Starts a virtual meter on the image and waits until its headers are announced, so that callers
// get a device whose catalogue has been read. Returns null if that takes longer than SignalWait's
// 60 seconds. The caller owns the device and must check for null.
std::unique_ptr<SimulatedDevice> demoMeter(const MeterImage& image)
{
    SimulatorOptions options;
    options.live = false;
    options.delayMs = LinkDelayMs;
    auto device = std::make_unique<SimulatedDevice>(std::make_unique<VirtualMeter>(image, options));
    if (!SignalWait::run(device.get(), &KorvaneDevice::hasAllHeadersChanged,
                         [&] { device->start(); }))
        return nullptr;
    return device;
}

// Times whole imports from one connected device, each into an archive file of its own. Connecting
// and opening the archive stay outside the timing. The reference is computed from the image, not
// measured, so the rounds have no second operation to take turns with.
void archiveImport(benchmark::State& state)
{
    QTemporaryDir dir;
    const MeterImage image = DemoMeter::build(QDateTime::currentDateTimeUtc());
    // The floor comes from the same image that the meter serves. For 5801 bytes of recordings it
    // is 101 exchanges, since the last byte needs one more, and at 2 ms each 0.202 s. The number
    // of recordings found here is also what each import has to add.
    const LinkFloor floor = LinkFloor::of(image, LinkDelayMs);
    const double floorSeconds = floor.seconds;
    const int recordings = floor.recordings;
    std::unique_ptr<SimulatedDevice> device = demoMeter(image);
    if (!device) {
        state.SkipWithError("the virtual meter did not connect");
        return;
    }
    Samples runs;
    bool ok = true;
    for (auto _ : state) {
        // With no least time and equal limits this makes three rounds, fewer if one fails.
        Samples::repeat(0, 3, 3, [&](int round) {
            Archive archive;
            ok = ok &&
                 openArchive(&archive, dir.filePath(QStringLiteral("import%1.sqlite").arg(round)));
            ArchiveImporter importer(&archive);
            ImportCounts counts;
            runs.time([&] { counts = importer.importFrom(device.get()); });
            // An import that leaves out recordings would look fast, so the time counts only if
            // each recording of the image was added and none failed.
            ok = ok && counts.added == recordings && counts.failed == 0;
            return ok;
        });
    }
    // A failed round ends the benchmark with an error in place of counters, so no ratio is
    // reported from an incomplete import.
    if (!ok) {
        state.SkipWithError("the import failed");
        return;
    }
    state.counters["measured"] = runs.median();
    state.counters["reference"] = floorSeconds;
    state.counters["ratio"] = runs.median() / floorSeconds;
    state.counters["met"] = runs.median() <= ImportGoal * floorSeconds;
    state.counters["recordings"] = recordings;
    state.counters["rounds"] = double(runs.size());
}

// Fills an archive once, untimed, then compares a walk followed by an import with a walk alone.
// Since the walk is part of both, the ratio shows what the import adds: with a walk of 2.0 s, the
// goal of 1.1 leaves it 0.2 s.
void archiveReimport(benchmark::State& state)
{
    QTemporaryDir dir;
    const MeterImage image = DemoMeter::build(QDateTime::currentDateTimeUtc());
    std::unique_ptr<SimulatedDevice> device = demoMeter(image);
    Archive archive;
    if (!device || !openArchive(&archive, dir.filePath(QStringLiteral("archive.sqlite")))) {
        state.SkipWithError("no meter or no archive");
        return;
    }
    ArchiveImporter importer(&archive);
    // This first import sets the count that each later one must report as unchanged.
    const int recordings = importer.importFrom(device.get()).added;

    // Has the device read its catalogue again and waits for the signal that it is done; false on a
    // timeout.
    const auto walk = [&] {
        return SignalWait::run(device.get(), &KorvaneDevice::hasAllHeadersChanged,
                               [&] { device->refreshDataEntries(); });
    };
    Samples measured, reference;
    // Without this check a first import that added nothing would let the comparison below hold
    // with 0 unchanged recordings.
    bool ok = recordings > 0;
    for (auto _ : state) {
        // At least four rounds and ten seconds, but no more than twelve rounds.
        Samples::repeat(10.0, 4, 12, [&](int round) {
            const auto reimport = [&] {
                // Once ok is false, the remaining steps are skipped, here and in list below, and
                // the round returns false to end the repetition.
                measured.time([&] {
                    ok = ok && walk();
                    ok = ok && importer.importFrom(device.get()).unchanged == recordings;
                });
            };
            const auto list = [&] { reference.time([&] { ok = ok && walk(); }); };
            // The order alternates from round to round, so that an effect of running first or
            // second falls on both sides alike.
            if (round % 2) {
                reimport();
                list();
            } else {
                list();
                reimport();
            }
            return ok;
        });
    }
    if (!ok) {
        state.SkipWithError("the re-import failed");
        return;
    }
    state.counters["measured"] = measured.median();
    state.counters["reference"] = reference.median();
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= ReimportGoal * reference.median();
    state.counters["recordings"] = recordings;
    state.counters["rounds"] = double(measured.size());
}

// A plain row: the columns Archive::list() reads, as values.
struct PlainRow
{
    QString id;
    // Addresses start at 0xF0000000, beyond a signed 32-bit integer, hence the 64-bit fields.
    qint64 barcode, kind, address, endAddress, bytes, databaseId;
    int version, growing, isPublic, hardwareVersion;
    // Time stamps stay text here, so the reference does not pay for turning them into date
    // objects.
    QString start, sha256, identity, firmware, bootloader, imported, updated, host, user, program,
        site, operatorName, note;
};

// ListedRecordings recordings of 400 bytes each, of three meters, a minute apart.
bool fillArchive(Archive* archive)
{
    // The filler is the same for all recordings; the index appended when storing makes the bytes,
    // and so the hashes, differ. The last one has 7 + 400 + 4 = 411 bytes.
    const QByteArray data(400, '\x11');
    for (int i = 0; i < ListedRecordings; ++i) {
        ArchivedRecording recording;
        recording.barcode = 4711 + quint32(i % 3);
        recording.kind = DataEntry::Field;
        // The stamps run backwards, so index 0 is the newest and a listing by descending start
        // gives the order of storing.
        recording.start = BenchRecording::start().addSecs(-60 * i);
        // Steps of 512 keep the addresses distinct; the last is 0xF04E1E00, well within 32 bits.
        recording.address = 0xF0000000u + quint32(i) * 512u;
        recording.identity = QStringLiteral("676d0041");
        recording.firmware = recording.bootloader = QStringLiteral("1.0.0");
        recording.host = recording.user = recording.program = QStringLiteral("bench");
        recording.site = QStringLiteral("site %1").arg(i % 17);
        // Any other outcome, such as a recording taken for one already archived, would leave fewer
        // rows than the benchmarks count on, so filling stops.
        if (archive->store(recording, QByteArray(7, '\xff') + data + QByteArray::number(i)) !=
            Archive::StoreOutcome::Added)
            return false;
    }
    return true;
}

// Times Archive::list() and the hand-written query in turns on one open archive, so both read the
// same file through the same connection.
void archiveList(benchmark::State& state)
{
    QTemporaryDir dir;
    Archive archive;
    if (!openArchive(&archive, dir.filePath(QStringLiteral("list.sqlite")))) {
        state.SkipWithError("no archive");
        return;
    }
    if (!fillArchive(&archive)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    // The same rows by hand: a grown recording's newest tail, the newest of each annotation.
    const QString plainSql = QStringLiteral(
        "SELECT r.uid, m.barcode, r.kind, r.start_utc, r.address, COALESCE(t.end_address, "
        "r.end_address), r.version, COALESCE(t.byte_count, r.byte_count), COALESCE(t.sha256, "
        "r.sha256), COALESCE(t.growing, r.growing), r.is_public, r.identity, r.database_id, "
        "r.hardware_version, r.firmware, r.bootloader, r.imported_utc, COALESCE(t.updated_utc, "
        "r.updated_utc), r.host, r.os_user, r.program, "
        "(SELECT a.value FROM amendments a WHERE a.recording_id = r.id AND a.field = 'site' "
        "ORDER BY a.id DESC LIMIT 1), "
        "(SELECT a.value FROM amendments a WHERE a.recording_id = r.id AND a.field = 'operator' "
        "ORDER BY a.id DESC LIMIT 1), "
        "(SELECT a.value FROM amendments a WHERE a.recording_id = r.id AND a.field = 'note' "
        "ORDER BY a.id DESC LIMIT 1) "
        "FROM recordings r JOIN meters m ON m.id = r.meter_id LEFT JOIN recording_tails t ON "
        "t.id = (SELECT MAX(n.id) FROM recording_tails n WHERE n.recording_id = r.id) "
        "ORDER BY (r.start_utc IS NULL), r.start_utc DESC, r.address DESC, r.version DESC");
    Samples measured, reference;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 5, 30, [&](int) {
            // The results are declared outside the timed code, so freeing 10 000 rows counts for
            // neither side.
            QVector<ArchivedRecording> listed;
            measured.time([&] { listed = archive.list(); });
            std::vector<PlainRow> rows;
            reference.time([&] {
                QSqlQuery query(archive.database());
                // The rows are read once from first to last, so the query need not keep those
                // already passed.
                query.setForwardOnly(true);
                query.exec(plainSql);
                while (query.next()) {
                    PlainRow row;
                    row.id = query.value(0).toString();
                    row.barcode = query.value(1).toLongLong();
                    row.kind = query.value(2).toLongLong();
                    row.start = query.value(3).toString();
                    row.address = query.value(4).toLongLong();
                    row.endAddress = query.value(5).toLongLong();
                    row.version = query.value(6).toInt();
                    row.bytes = query.value(7).toLongLong();
                    row.sha256 = query.value(8).toString();
                    row.growing = query.value(9).toInt();
                    row.isPublic = query.value(10).toInt();
                    row.identity = query.value(11).toString();
                    row.databaseId = query.value(12).toLongLong();
                    row.hardwareVersion = query.value(13).toInt();
                    row.firmware = query.value(14).toString();
                    row.bootloader = query.value(15).toString();
                    row.imported = query.value(16).toString();
                    row.updated = query.value(17).toString();
                    row.host = query.value(18).toString();
                    row.user = query.value(19).toString();
                    row.program = query.value(20).toString();
                    row.site = query.value(21).toString();
                    row.operatorName = query.value(22).toString();
                    row.note = query.value(23).toString();
                    rows.push_back(std::move(row));
                }
            });
            // Both sides must give the full count and agree on the first and last id. This relies
            // on the ORDER BY above sorting as Archive::list() does; a change of order there has
            // to be made here too.
            same = same && listed.size() == ListedRecordings &&
                   rows.size() == size_t(ListedRecordings) &&
                   listed.first().id == rows.front().id && listed.last().id == rows.back().id;
            // A difference ends the rounds but not the benchmark: the row is still reported, with
            // identical at 0.
            return same;
        });
    }
    // The samples are in seconds; the factor turns them into the row's milliseconds. The ratio
    // needs no factor.
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= ListGoal * reference.median();
    state.counters["identical"] = same;
    state.counters["rounds"] = double(measured.size());
}

// Checks an undamaged archive, so the figures are for the case in which each recording has to be
// hashed and none is reported.
void archiveVerify(benchmark::State& state)
{
    QTemporaryDir dir;
    Archive archive;
    if (!openArchive(&archive, dir.filePath(QStringLiteral("verify.sqlite")))) {
        state.SkipWithError("no archive");
        return;
    }
    if (!fillArchive(&archive)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    // The recordings table is enough for the reference: fillArchive() stores each recording once,
    // so none has grown a tail.
    const QString plainSql = QStringLiteral("SELECT uid, sha256, header, data FROM recordings");
    Samples measured, reference;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 5, 30, [&](int) {
            int checked = 0;
            bool ok = false;
            QVector<ArchivedRecording> damaged;
            measured.time([&] { damaged = archive.damaged(ArchiveFilter(), &checked, &ok); });
            int hashed = 0;
            QStringList differing;
            reference.time([&] {
                QSqlQuery query(archive.database());
                query.setForwardOnly(true);
                query.exec(plainSql);
                while (query.next()) {
                    // The stored hash covers header and data together, so the two columns are
                    // joined in this order before hashing.
                    const QByteArray bytes =
                        query.value(2).toByteArray() + query.value(3).toByteArray();
                    // toHex() writes lower-case digits, and the comparison below is
                    // case-sensitive.
                    const QString sha = QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
                    if (sha != query.value(1).toString())
                        differing << query.value(0).toString();
                    ++hashed;
                }
            });
            // Empty lists alone prove little, since a query that returned no rows would give them
            // too; the two counts show that all recordings were hashed.
            same = same && ok && damaged.isEmpty() && differing.isEmpty() &&
                   checked == ListedRecordings && hashed == ListedRecordings;
            return same;
        });
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= VerifyGoal * reference.median();
    state.counters["identical"] = same;
    state.counters["rounds"] = double(measured.size());
}

// Stores one long recording, then times fetching it as an entry against handing the same bytes to
// a new entry directly.
void archiveDecode(benchmark::State& state)
{
    QTemporaryDir dir;
    Archive archive;
    if (!openArchive(&archive, dir.filePath(QStringLiteral("decode.sqlite")))) {
        state.SkipWithError("no archive");
        return;
    }
    const QByteArray bytes = BenchRecording::bytes(
        BenchRecording::readings(BenchRecording::Readings, BenchRecording::Values::Realistic));
    const QDateTime start = BenchRecording::start();
    const QByteArray header = BenchRecording::header(start);
    ArchivedRecording recording;
    recording.barcode = 4711;
    recording.kind = DataEntry::Field;
    recording.start = start;
    recording.address = 0xF0000008u;
    // The archive keeps the header in front of the readings, while the reference below is given
    // the readings alone, as a finished read delivers them.
    if (archive.store(recording, header + bytes) != Archive::StoreOutcome::Added) {
        state.SkipWithError("cannot store the recording");
        return;
    }
    // The archive assigns the id when storing, so it is looked up; this recording is the only one
    // in the archive.
    const QString id = archive.list().first().id;

    Samples measured, reference;
    bool identical = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 3, 20, [&](int round) {
            // The entries of both sides live until the round ends, so destroying 260 000 readings
            // is not timed. Each round decodes into new entries, and the reference entry is built
            // before its clock starts.
            std::unique_ptr<DataEntry> archived;
            measured.time([&] { archived.reset(archive.entry(id)); });
            auto plain = std::make_unique<DeliveredEntry>(start, 0xF0000008ul, false);
            reference.time([&] { plain->onDataAvailable(bytes, true); });
            // The stored bytes do not change between rounds, so comparing once is enough. The cast
            // gives null if no entry came back or it is of another kind, and identical then
            // becomes false.
            if (round == 0) {
                const auto* field = qobject_cast<FieldDataEntry*>(archived.get());
                identical = field && field->isValid() &&
                            field->fieldReadings().size() == BenchRecording::Readings &&
                            field->statistics().peak.value == plain->statistics().peak.value;
            }
            return identical;
        });
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= DecodeGoal * reference.median();
    state.counters["identical"] = identical;
    state.counters["rounds"] = double(measured.size());
}

// These constants are initialised at program start, which is what describes and registers the
// rows. Each description is found by the registered name, so the two strings of a pair must be
// equal.
const bool describedImport = TableReporter::describe(
    "archive_import",
    {"archive import, demo meter, 2 ms link (ref.: floor)", "s", "≤ 1.15× floor", 2});
// One iteration, because Samples::repeat() does the repeating inside the loop; otherwise the
// library would choose a number of iterations itself and run all rounds again for each.
const auto* registeredImport =
    benchmark::RegisterBenchmark("archive_import", archiveImport) -> Iterations(1);
const bool describedReimport = TableReporter::describe(
    "archive_reimport",
    {"archive re-import, unchanged demo meter (ref.: catalogue walk)", "s", "≤ 1.1× walk", 2});
const auto* registeredReimport =
    benchmark::RegisterBenchmark("archive_reimport", archiveReimport) -> Iterations(1);
const bool describedList = TableReporter::describe(
    "archive_list",
    {"archive list: 10 000 recordings (ref.: plain query loop)", "ms", "≤ 1.5×", 1});
const auto* registeredList =
    benchmark::RegisterBenchmark("archive_list", archiveList) -> Iterations(1);
const bool describedVerify = TableReporter::describe(
    "archive_verify",
    {"archive verify: 10 000 recordings (ref.: plain query and hash loop)", "ms", "≤ 1.5×", 1});
const auto* registeredVerify =
    benchmark::RegisterBenchmark("archive_verify", archiveVerify) -> Iterations(1);
const bool describedDecode = TableReporter::describe(
    "archive_decode",
    {"archived 260 000-reading recording to readings (ref.: decode)", "ms", "≤ 1.2×", 1});
const auto* registeredDecode =
    benchmark::RegisterBenchmark("archive_decode", archiveDecode) -> Iterations(1);

} // namespace
