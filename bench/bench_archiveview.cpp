// SPDX-License-Identifier: GPL-3.0-or-later
// The archive view's list without a window, over an archive of 10 000 and of 100 000 recordings
// of 50 meters (each a few hundred bytes: what the list costs, not what reading bytes costs),
// built once per run in a temporary folder, the second grown from the first.
//
// archive_view_open_N: ArchiveBrowser::reload() of a fresh browser (the archive opened, listed,
// the rows made), against listing the archive's recordings and meters alone. Goal at 10⁵:
// ≤ 0.5 s.
//
// archive_view_keystroke_N: the slowest keystroke of typing "site-01" into the search (the rows
// narrowed, without the pause that waits for the typing to rest), against a plain loop that
// tests the same fields of plain structs for the same texts. Goal at 10⁵: ≤ 50 ms.
//
// archive_view_edit_N: the selected recording's site written (the archive's write, the
// recording read back, its row changed), against the archive's write alone. Goal at 10⁵:
// ≤ 20 ms.
//
// archive_view_choose_all_N: "All shown" with every recording shown, against putting every id
// into a plain set. Goal at 10⁵: ≤ 100 ms.
//
// archive_view_memory_N: what the open view keeps, in bytes a recording, against the archive's
// listing of the same recordings held as it is returned. Goal: ≤ 1 024 bytes a recording.

#include "BenchArchive.h"
#include "BenchRecording.h"
#include "MemoryProbe.h"
#include "Samples.h"
#include "TableReporter.h"

#include "Archive.h"
#include "ArchiveBrowser.h"

#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

constexpr int Meters = 50;
constexpr double OpenGoalSeconds = 0.5;
constexpr double KeystrokeGoalSeconds = 0.05;
constexpr double EditGoalSeconds = 0.02;
constexpr double ChooseGoalSeconds = 0.1;
constexpr double BytesGoal = 1024;

// The run's archive, grown to at least count recordings; its path, or empty when it cannot be
// made. Recordings every 20 minutes of each meter, a site of 40 on each, an operator on every
// third and a note on every seventh.
QString archiveOf(int count)
{
    static QTemporaryDir dir;
    static int stored = 0;
    const QString path = dir.filePath(QStringLiteral("view.sqlite"));
    if (stored >= count)
        return path;
    Archive archive;
    if (!dir.isValid() || !openArchive(&archive, path))
        return QString();
    // Filling only: a crash of the bench loses nothing worth keeping.
    QSqlQuery(archive.database()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    const QByteArray data(400, '\x11');
    const QDateTime newest = BenchRecording::start();
    for (; stored < count; ++stored) {
        const int i = stored;
        ArchivedRecording recording;
        recording.barcode = 4711000 + quint32(i % Meters);
        recording.kind = i % 5 == 4 ? DataEntry::Audio : DataEntry::Field;
        recording.start = newest.addSecs(-20 * 60 * (i / Meters));
        recording.address = 0xF0000000u + quint32(i / Meters) * 512u;
        recording.identity = QStringLiteral("676d0041");
        recording.firmware = recording.bootloader = QStringLiteral("1.0.0");
        recording.host = recording.user = recording.program = QStringLiteral("bench");
        recording.site = QStringLiteral("Site-%1").arg(i % 40, 2, 10, QLatin1Char('0'));
        if (i % 3 == 0)
            recording.operatorName = QStringLiteral("Operator %1").arg(i % 11);
        if (i % 7 == 0)
            recording.note = QStringLiteral("near mast %1").arg(i % 13);
        if (archive.store(recording, QByteArray(7, '\xff') + data + QByteArray::number(i)) !=
            Archive::StoreOutcome::Added)
            return QString();
    }
    return path;
}

// A browser of the archive, opened.
std::unique_ptr<ArchiveBrowser> openBrowser(const QString& path)
{
    qputenv("KORVANE_ARCHIVE", path.toLocal8Bit());
    auto browser = std::make_unique<ArchiveBrowser>();
    if (!browser->reload())
        return nullptr;
    return browser;
}

void report(benchmark::State& state, const Samples& measured, const Samples& reference,
            double goalSeconds, double unit, bool identical)
{
    state.counters["measured"] = measured.median() * unit;
    state.counters["reference"] = reference.median() * unit;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= goalSeconds;
    state.counters["identical"] = identical;
    state.counters["rounds"] = double(measured.size());
}

void viewOpen(benchmark::State& state, int count)
{
    const QString path = archiveOf(count);
    Archive archive;
    if (path.isEmpty() || !openArchive(&archive, path)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    Samples measured, reference;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 3, 10, [&](int) {
            std::unique_ptr<ArchiveBrowser> browser;
            measured.time([&] { browser = openBrowser(path); });
            QVector<ArchivedRecording> listed;
            reference.time([&] {
                listed = archive.list();
                archive.meters();
            });
            same = same && browser && browser->recordingCount() == count && listed.size() == count;
            return same;
        });
    }
    report(state, measured, reference, OpenGoalSeconds, 1.0, same);
}

// A plain recording's searched texts.
struct PlainRecording
{
    QString site, operatorName, note, meter;
};

void viewKeystroke(benchmark::State& state, int count)
{
    const QString path = archiveOf(count);
    std::unique_ptr<ArchiveBrowser> browser = path.isEmpty() ? nullptr : openBrowser(path);
    if (!browser) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    std::vector<PlainRecording> plain;
    browser->rows()->forEach([&](const ArchiveRows::Recording& recording) {
        plain.push_back({recording.site, recording.operatorName, recording.note,
                         QString::number(recording.barcode)});
    });
    const QString typed = QStringLiteral("site-01");
    Samples measured, reference;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 3, 20, [&](int) {
            double slowest = 0;
            for (int n = 1; n <= typed.size(); ++n) {
                const QString text = typed.left(n);
                slowest =
                    std::max(slowest, Samples().time([&] { browser->rows()->setSearch(text); }));
            }
            measured.add(slowest);
            slowest = 0;
            int found = 0;
            for (int n = 1; n <= typed.size(); ++n) {
                const QString text = typed.left(n);
                slowest = std::max(slowest, Samples().time([&] {
                    std::vector<int> shown;
                    for (size_t i = 0; i < plain.size(); ++i) {
                        const PlainRecording& r = plain[i];
                        if (r.site.contains(text, Qt::CaseInsensitive) ||
                            r.operatorName.contains(text, Qt::CaseInsensitive) ||
                            r.note.contains(text, Qt::CaseInsensitive) ||
                            r.meter.contains(text, Qt::CaseInsensitive))
                            shown.push_back(int(i));
                    }
                    found = int(shown.size());
                }));
            }
            reference.add(slowest);
            same = same && browser->rows()->shownCount() == found && found > 0;
            browser->rows()->setSearch(QString());
            return same;
        });
    }
    report(state, measured, reference, KeystrokeGoalSeconds, 1e3, same);
}

void viewEdit(benchmark::State& state, int count)
{
    const QString path = archiveOf(count);
    std::unique_ptr<ArchiveBrowser> browser = path.isEmpty() ? nullptr : openBrowser(path);
    Archive archive;
    if (!browser || !openArchive(&archive, path)) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    // One recording in the middle of the list edited through the view, its neighbour directly.
    const QVector<ArchivedRecording> listed = archive.list();
    const QString edited = listed.at(count / 2).id;
    const QString other = listed.at(count / 2 + 1).id;
    bool same = browser->select(edited);
    Samples measured, reference;
    for (auto _ : state) {
        Samples::repeat(5.0, 5, 40, [&](int round) {
            const QString site = QStringLiteral("Edited %1").arg(round);
            measured.time([&] { same = same && browser->annotate(QStringLiteral("site"), site); });
            reference.time(
                [&] { same = same && archive.annotate(other, site, std::nullopt, std::nullopt); });
            const int row = browser->rows()->rowOf(edited);
            same = same && browser->rows()
                                   ->data(browser->rows()->index(row), ArchiveRows::SiteRole)
                                   .toString() == site;
            return same;
        });
    }
    report(state, measured, reference, EditGoalSeconds, 1e3, same);
}

void viewChooseAll(benchmark::State& state, int count)
{
    const QString path = archiveOf(count);
    std::unique_ptr<ArchiveBrowser> browser = path.isEmpty() ? nullptr : openBrowser(path);
    if (!browser) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    QStringList ids;
    browser->rows()->forEach([&](const ArchiveRows::Recording& r) { ids.append(r.id); });
    Samples measured, reference;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 3, 20, [&](int) {
            measured.time([&] { browser->chooseShown(); });
            same = same && browser->choice()->count() == count &&
                   browser->choice()->fieldCount() == count - count / 5;
            browser->clearChosen();
            QSet<QString> plain;
            reference.time([&] {
                for (const QString& id : qAsConst(ids))
                    plain.insert(id);
            });
            same = same && plain.size() == count;
            return same;
        });
    }
    report(state, measured, reference, ChooseGoalSeconds, 1e3, same);
}

// Resident memory now, with what the heap freed given back.
qint64 residentKiB()
{
    malloc_trim(0);
    return MemoryProbe::statusKiB("VmRSS");
}

void viewMemory(benchmark::State& state, int count)
{
    const QString path = archiveOf(count);
    Archive archive;
    if (path.isEmpty() || !openArchive(&archive, path)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    double measured = 0;
    double reference = 0;
    bool same = true;
    for (auto _ : state) {
        qint64 base = residentKiB();
        {
            std::unique_ptr<ArchiveBrowser> browser = openBrowser(path);
            measured = double(residentKiB() - base) * 1024 / count;
            same = browser && browser->recordingCount() == count;
        }
        base = residentKiB();
        {
            const QVector<ArchivedRecording> listed = archive.list();
            reference = double(residentKiB() - base) * 1024 / count;
            same = same && listed.size() == count;
        }
    }
    state.counters["measured"] = measured;
    state.counters["reference"] = reference;
    state.counters["ratio"] = measured / reference;
    state.counters["met"] = measured <= BytesGoal;
    state.counters["identical"] = same;
}

// The rows of both sizes, the smaller first: the archive grows once.
const bool registered = [] {
    for (int count : {10000, 100000}) {
        const std::string n = count == 10000 ? "1e4" : "1e5";
        const std::string shown = count == 10000 ? "10⁴" : "10⁵";
        const std::string open = "archive_view_open_" + n;
        TableReporter::describe(
            open,
            {"archive view open, " + shown + " recordings (ref.: listing)", "s", "≤ 0.5 s", 3});
        benchmark::RegisterBenchmark(open.c_str(), viewOpen, count)->Iterations(1);
        const std::string keystroke = "archive_view_keystroke_" + n;
        TableReporter::describe(keystroke,
                                {"archive view search keystroke, " + shown + " (ref.: plain loop)",
                                 "ms", "≤ 50 ms", 1});
        benchmark::RegisterBenchmark(keystroke.c_str(), viewKeystroke, count)->Iterations(1);
        const std::string edit = "archive_view_edit_" + n;
        TableReporter::describe(
            edit, {"archive view edit, " + shown + " (ref.: archive's write)", "ms", "≤ 20 ms", 2});
        benchmark::RegisterBenchmark(edit.c_str(), viewEdit, count)->Iterations(1);
        const std::string choose = "archive_view_choose_all_" + n;
        TableReporter::describe(
            choose,
            {"archive view \"All shown\", " + shown + " (ref.: plain set)", "ms", "≤ 100 ms", 1});
        benchmark::RegisterBenchmark(choose.c_str(), viewChooseAll, count)->Iterations(1);
        const std::string memory = "archive_view_memory_" + n;
        TableReporter::describe(memory, {"archive view memory, " + shown + " (ref.: listing held)",
                                         "B/rec.", "≤ 1 024 B", 0});
        benchmark::RegisterBenchmark(memory.c_str(), viewMemory, count)->Iterations(1);
    }
    return true;
}();

} // namespace
