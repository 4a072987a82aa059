// SPDX-License-Identifier: GPL-3.0-or-later
// Memory: the peak resident size that decoding a 260 000-reading recording and showing it adds
// to a process, against the plain way (MemoryProbe): a struct array, three vertex arrays and a
// polyline. Each is measured in a fresh process.

#include "MemoryProbe.h"
#include "TableReporter.h"

#include <benchmark/benchmark.h>

namespace {

void peakMemory(benchmark::State& state)
{
    MemoryProbe::Result korvane, plain;
    for (auto _ : state) {
        korvane = MemoryProbe::measure(QStringLiteral("korvane"));
        plain = MemoryProbe::measure(QStringLiteral("plain"));
    }
    if (korvane.peakKiB < 0 || plain.peakKiB < 0) {
        state.SkipWithError("a measuring child failed");
        return;
    }
    const double measured = (korvane.peakKiB - korvane.baseKiB) / 1024.0;
    const double reference = (plain.peakKiB - plain.baseKiB) / 1024.0;
    state.counters["measured"] = measured;
    state.counters["reference"] = reference;
    state.counters["ratio"] = measured / reference;
    state.counters["peak_MiB"] = korvane.peakKiB / 1024.0;
    state.counters["base_MiB"] = korvane.baseKiB / 1024.0;
}

const bool described = TableReporter::describe(
    "memory", {"peak RSS added by decoding + showing 260 000 readings", "MiB", "", 1});
const auto* registered = benchmark::RegisterBenchmark("memory", peakMemory) -> Iterations(1);

} // namespace
