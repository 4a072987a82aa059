// SPDX-License-Identifier: GPL-3.0-or-later
// The live reload tick: the recording the meter is still writing, 259 000 readings long, grows
// by one reading; the field pane reloads it with force through the device, the entry decodes
// it, and the three field series of the pane follow. Against the same reload made by a bare
// recording read (the link's share of a tick, the limit). Goal: 2 ms a tick.

#include "BenchRecording.h"
#include "Samples.h"
#include "SignalWait.h"
#include "SimulatedTransport.h"
#include "TableReporter.h"

#include "EFieldGraphSeries.h"
#include "ExposureGraphSeries.h"
#include "HFieldGraphSeries.h"

#include "DateAxis.h"
#include "LineGraph.h"
#include "PercentAxis.h"

#include "FieldDataEntry.h"
#include "KorvaneDevice.h"
#include "ReadFieldMemory.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

// Leaves room in the field area for about 3 000 more readings.
constexpr int LiveReadings = 259000;
constexpr double GoalSeconds = 0.002;

int exchangesOf(SimulatedDevice& device)
{
    return device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); });
}

void liveTick(benchmark::State& state)
{
    MeterImage image;
    {
        ImageWriter writer(&image);
        QString error;
        if (!writer.addFieldRecording(
                BenchRecording::start(),
                BenchRecording::readings(LiveReadings, BenchRecording::Values::Realistic),
                &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    SimulatorOptions options;
    options.live = true;
    SimulatedDevice device(std::make_unique<VirtualMeter>(image, options));
    if (!SignalWait::run(&device, &KorvaneDevice::hasAllHeadersChanged, [&] { device.start(); }) ||
        device.dataEntries().isEmpty()) {
        state.SkipWithError("the virtual meter did not connect");
        return;
    }
    auto* entry = qobject_cast<FieldDataEntry*>(device.dataEntries().first());
    if (!entry) {
        state.SkipWithError("the newest recording is not a field recording");
        return;
    }

    // The field pane: three series bound to the entry, the exposure series in the chart.
    EFieldGraphSeries eField;
    HFieldGraphSeries hField;
    ExposureGraphSeries exposure;
    DateAxis xAxis;
    PercentAxis yAxis;
    LineGraph chart;
    chart.setXAxis(&xAxis);
    chart.setYAxis(&yAxis);
    chart.setDrawAxes(false);
    chart.setDrawGridLines(false);
    chart.addSeries(&exposure);
    for (FieldGraphSeries* series :
         {static_cast<FieldGraphSeries*>(&eField), static_cast<FieldGraphSeries*>(&hField),
          static_cast<FieldGraphSeries*>(&exposure)})
        series->setFieldEntry(entry);

    auto reload = [&] {
        const bool done =
            SignalWait::run(entry, &DataEntry::loaded, [&] { entry->load(&device, true); });
        // What the program's event loop does next: the readings the delivery replaced go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
    };
    ReadFieldMemory bare(entry->absoluteAddress());
    auto bareRead = [&] {
        return SignalWait::run(&bare, &ReadMemory::dataReceived, [&] { device.send(&bare); });
    };
    if (!reload() || !bareRead() || entry->fieldReadings().size() < LiveReadings) {
        state.SkipWithError("the first load failed");
        return;
    }

    Samples measured, reference;
    const int firstCount = entry->fieldReadings().size();
    int exchanges = 0;
    bool ok = true;
    for (auto _ : state) {
        Samples::repeat(5.0, 20, 1500, [&](int) {
            device.withMeter([](VirtualMeter* m) {
                m->advanceLiveTime(1);
                return 0;
            });
            const int before = exchangesOf(device);
            measured.time([&] { ok = reload() && ok; });
            exchanges += exchangesOf(device) - before;
            reference.time([&] { ok = bareRead() && ok; });
            return ok;
        });
    }
    const int ticks = int(measured.size());
    const int grown = entry->fieldReadings().size() - firstCount;
    if (!ok || ticks == 0) {
        state.SkipWithError("a reload failed");
        return;
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= GoalSeconds;
    state.counters["readings"] = entry->fieldReadings().size();
    state.counters["new_readings_per_tick"] = double(grown) / ticks;
    state.counters["exchanges_per_tick"] = double(exchanges) / ticks;
    state.counters["vertices_match"] =
        exposure.vertices().size() == 2 * (entry->fieldReadings().size() - 1);
    state.counters["rounds"] = ticks;
}

const bool described = TableReporter::describe(
    "live",
    {"live reload tick: 1 new reading, forced load + decode + 3 series", "ms", "≤ 2 ms", 3});
const auto* registered = benchmark::RegisterBenchmark("live", liveTick) -> Iterations(1);

} // namespace
