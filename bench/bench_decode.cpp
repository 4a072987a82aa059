// SPDX-License-Identifier: GPL-3.0-or-later
// Field decode: a 260 000-reading recording delivered to a FieldDataEntry (readings with alarm
// states and six-minute averages), against a plain decode of the same bytes into an array of
// structs (PlainDecode), the limit.

#include "BenchRecording.h"
#include "DeliveredEntry.h"
#include "PlainDecode.h"
#include "Samples.h"
#include "TableReporter.h"

#include "FieldReading.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times two decodes of one byte array and reports both medians and their quotient. fieldDecode
// builds the recording once, then in each round feeds the same bytes to a fresh entry and after it
// to the plain decoder. sameValues pairs the two results by index and compares the values exactly,
// with no tolerance. It runs outside both timed lambdas, so it adds nothing to the medians.
bool sameValues(const QList<FieldReading*>& readings,
                const std::vector<PlainDecode::Reading>& plain)
{
    // Has to precede the loop, which indexes plain with positions taken from readings.
    if (size_t(readings.size()) != plain.size())
        return false;
    for (int i = 0; i < readings.size(); ++i) {
        const FieldReading& r = *readings[i];
        const PlainDecode::Reading& p = plain[size_t(i)];
        if (r.dateTime().toSecsSinceEpoch() != p.seconds || r.EField() != p.eField ||
            r.HField() != p.hField || r.AlarmState() != p.alarmState ||
            r.SixMinAvg() != p.sixMinAvg)
            return false;
    }
    return true;
}

void fieldDecode(benchmark::State& state)
{
    const QByteArray bytes = BenchRecording::bytes(
        BenchRecording::readings(BenchRecording::Readings, BenchRecording::Values::Realistic));
    const QDateTime start = BenchRecording::start();

    Samples measured, reference;
    bool identical = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 3, 30, [&](int round) {
            // Built outside the timed lambda, so a sample covers the delivery alone, and anew each
            // round, so no round finds readings left by an earlier one.
            auto entry = std::make_unique<DeliveredEntry>(start, 0xF0000008ul, false);
            measured.time([&] { entry->onDataAvailable(bytes, true); });
            std::vector<PlainDecode::Reading> plain;
            reference.time(
                [&] { plain = PlainDecode::decode(bytes, start.toSecsSinceEpoch(), false); });
            // Agreement alone would also hold if both decoders stopped short, hence the extra
            // check of the count.
            if (round == 0)
                identical = sameValues(entry->fieldReadings(), plain) &&
                            plain.size() == size_t(BenchRecording::Readings);
            return true;
        });
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["identical"] = identical;
    // The median is in seconds: 0.013 s over 260 000 readings gives 50 ns.
    state.counters["ns_per_reading"] = measured.median() * 1e9 / BenchRecording::Readings;
    state.counters["rounds"] = double(measured.size());
}

const bool described = TableReporter::describe(
    "decode", {"field decode: 260 000 readings vs plain struct array", "ms", "", 1});
const auto* registered = benchmark::RegisterBenchmark("decode", fieldDecode) -> Iterations(1);

} // namespace
