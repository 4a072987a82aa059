// SPDX-License-Identifier: GPL-3.0-or-later
// The link engine: the whole 4 MiB external memory read through Device and ReadBlockMemory from
// the virtual meter with no link delay, against the same exchanges made straight on a virtual
// meter (the transport's own cost, which no engine can undercut). The engine should add well
// under 2 % to the 1-2 ms an exchange takes on a real link: 50 000 exchanges a second or more.

#include "PlainBlockRead.h"
#include "Samples.h"
#include "SignalWait.h"
#include "SimulatedTransport.h"
#include "TableReporter.h"

#include "KorvaneDevice.h"
#include "LinkLogging.h"
#include "ReadBlockMemory.h"

#include "MeterImage.h"
#include "VirtualMeter.h"

#include <benchmark/benchmark.h>

namespace {

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

// Inclusive: 70 000 exchanges in 1.4 s make exactly 50 000 a second and meet it.
constexpr double GoalExchangesPerSecond = 50000;

// Each round times the engine's read, then plainBlockRead over the same address range on a second
// meter, and compares the bytes. The device has to connect first, as the memory block is looked up
// only after hasAllHeadersChanged. A setup step that fails reports an error and returns before a
// sample is taken.
void linkEngine(benchmark::State& state)
{
    SimulatorOptions options;
    options.live = false;
    const MeterImage image;
    SimulatedDevice device(std::make_unique<VirtualMeter>(image, options));
    if (!SignalWait::run(&device, &KorvaneDevice::hasAllHeadersChanged, [&] { device.start(); })) {
        state.SkipWithError("the virtual meter did not connect");
        return;
    }
    const MemoryBlock* block = device.memoryBlock(ExternalMemory);
    // Separate from the device's meter, so the bare exchanges stay out of the count taken there;
    // the same image and options make the two results comparable.
    VirtualMeter plainMeter(image, options);
    if (!block || !plainMeter.open()) {
        state.SkipWithError("no external memory block");
        return;
    }
    // A local copy, so the block that each round's read points to lives as long as the rounds do.
    const MemoryBlock external = *block;

    Samples engine, plain;
    int exchanges = 0;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(4.0, 3, 10, [&](int) {
            ReadBlockMemory read(&external, Device::FLASH);
            QByteArray engineData;
            QObject::connect(&read, &ReadMemory::dataReceived, &read,
                             [&](Device*, QByteArray data) { engineData = data; });
            // The counter is not reset between rounds, so a round's exchanges are the difference
            // of two readings, both taken outside the timed part.
            const int before = device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); });
            bool arrived = false;
            engine.time([&] {
                arrived =
                    SignalWait::run(&read, &ReadMemory::dataReceived, [&] { device.send(&read); });
            });
            exchanges =
                device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); }) - before;
            // The device was handed a pointer to read, which ends with this round, so the drain
            // comes before that and its failure fails the round.
            arrived = arrived && SignalWait::drain(&device);
            QByteArray plainData;
            int plainExchanges = 0;
            plain.time([&] {
                plainExchanges =
                    plainBlockRead(external.address, external.size, &plainData,
                                   [&](const unsigned char* request, unsigned char* reply) {
                                       // A short write ends the exchange as failed without trying
                                       // to read a reply.
                                       return plainMeter.write(request, 65) == 65 &&
                                              plainMeter.read(reply, 65, 20) > 0;
                                   });
            });
            // One mismatch in any round keeps this false to the end.
            same = same && arrived && plainExchanges > 0 && engineData == plainData;
            return arrived && plainExchanges > 0;
        });
    }
    // Both rates divide the last round's engine count by a median time, so ratio, time over time,
    // is the reference rate over the measured one: above 1 the engine is slower.
    const double engineRate = exchanges / engine.median();
    state.counters["measured"] = engineRate;
    state.counters["reference"] = exchanges / plain.median();
    state.counters["ratio"] = engine.median() / plain.median();
    state.counters["met"] = engineRate >= GoalExchangesPerSecond;
    state.counters["identical"] = same;
    state.counters["exchanges"] = exchanges;
    state.counters["us_per_exchange"] = 1e6 * engine.median() / exchanges;
    // Shows whether debug tracing was enabled, since its cost would be part of the engine's times.
    state.counters["link_debug_on"] = lcLink().isDebugEnabled();
    state.counters["rounds"] = double(engine.size());
}

const bool described = TableReporter::describe(
    "link", {"link engine: 4 MiB external block, no delay", "exch/s", "≥ 50 000 exch/s", 0});
const auto* registered = benchmark::RegisterBenchmark("link", linkEngine) -> Iterations(1);

} // namespace
