// SPDX-License-Identifier: GPL-3.0-or-later
// The text exports: a 260 000-reading recording as comma- and tab-separated text with backfill
// (two lines a reading), through the exporter that the screens use (format() on this thread, the
// text made on the exporter's worker, dataReady back here), against the same bytes written the
// plain C way (PlainExport: snprintf "%.6g" and localtime_r + strftime). The recording crosses
// the end of daylight saving time. Goal: no slower than the reference, and the same bytes.

#include "BenchRecording.h"
#include "DeliveredEntry.h"
#include "PlainDecode.h"
#include "PlainExport.h"
#include "Samples.h"
#include "SignalWait.h"
#include "TableReporter.h"

#include "CommaSeparatedExporter.h"
#include "TabSeparatedExporter.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void textExport(benchmark::State& state, char separator)
{
    const QByteArray bytes = BenchRecording::bytes(
        BenchRecording::readings(BenchRecording::Readings, BenchRecording::Values::Realistic));
    const QDateTime start = BenchRecording::start();
    DeliveredEntry entry(start, 0xF0000008ul, false);
    entry.onDataAvailable(bytes, true);
    const std::vector<PlainDecode::Reading> plain =
        PlainDecode::decode(bytes, start.toSecsSinceEpoch(), false);

    std::unique_ptr<CharacterSeparatedExporter> exporter;
    if (separator == ',')
        exporter = std::make_unique<CommaSeparatedExporter>();
    else
        exporter = std::make_unique<TabSeparatedExporter>();
    QByteArray text;
    QObject::connect(exporter.get(), &FieldDataExporter::dataReady, exporter.get(),
                     [&](const QString&, const QByteArray& data) { text = data; });

    Samples measured, reference;
    bool identical = true;
    bool answered = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 3, 30, [&](int) {
            text.clear();
            measured.time([&] {
                answered = SignalWait::run(exporter.get(), &FieldDataExporter::dataReady,
                                           [&] { exporter->format(&entry, true); });
            });
            QByteArray expected;
            reference.time([&] { expected = PlainExport::text(plain, separator, false, true); });
            identical = identical && answered && text == expected;
            return answered;
        });
    }
    if (!answered) {
        state.SkipWithError("the exporter did not answer");
        return;
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= reference.median();
    state.counters["identical"] = identical;
    state.counters["MiB"] = text.size() / 1048576.0;
    state.counters["rounds"] = double(measured.size());
}

const bool describedCsv = TableReporter::describe(
    "export/csv",
    {"CSV with backfill (520 001 lines, DST end) vs snprintf + strftime", "ms", "ratio ≤ 1.0", 1});
const bool describedTsv = TableReporter::describe(
    "export/tsv",
    {"TSV with backfill (520 001 lines, DST end) vs snprintf + strftime", "ms", "ratio ≤ 1.0", 1});
const auto* csv = benchmark::RegisterBenchmark("export/csv", textExport, ',') -> Iterations(1);
const auto* tsv = benchmark::RegisterBenchmark("export/tsv", textExport, '\t') -> Iterations(1);

} // namespace
