// The link engine: the whole 4 MiB external memory read through Device and ReadBlockMemory from
// the virtual meter with no link delay, against the same exchanges made straight on a virtual
// meter (the transport's own cost, which no engine can undercut). The engine should add well
// under 2 % to the 1-2 ms an exchange takes on a real link: 50 000 exchanges a second or more.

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

#include <cstring>

namespace {

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

constexpr double GoalExchangesPerSecond = 50000;

// Reads size bytes from address on the meter, 58 bytes a request, as plainly as it can be done.
int plainBlockRead(VirtualMeter& meter, quint32 address, quint32 size, QByteArray* data)
{
    constexpr int Field = 58;
    data->clear();
    data->reserve(int(size));
    int exchanges = 0;
    unsigned char request[65];
    unsigned char reply[65];
    for (quint32 done = 0; done < size;) {
        const quint32 length = qMin<quint32>(Field, size - done);
        const quint32 at = address + done;
        std::memset(request, 0, sizeof request);
        request[1] = 7;
        request[2] = uchar(at);
        request[3] = uchar(at >> 8);
        request[4] = uchar(at >> 16);
        request[5] = uchar(at >> 24);
        request[6] = uchar(length);
        if (meter.write(request, 65) != 65 || meter.read(reply, 65, 20) <= 0)
            return -1;
        const int got = reply[5];
        data->append(reinterpret_cast<const char*>(reply + 6 + Field - got), got);
        done += quint32(got);
        ++exchanges;
    }
    return exchanges;
}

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
    VirtualMeter plainMeter(image, options);
    if (!block || !plainMeter.open()) {
        state.SkipWithError("no external memory block");
        return;
    }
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
            const int before = device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); });
            bool arrived = false;
            engine.time([&] {
                arrived =
                    SignalWait::run(&read, &ReadMemory::dataReceived, [&] { device.send(&read); });
            });
            exchanges =
                device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); }) - before;
            QByteArray plainData;
            int plainExchanges = 0;
            plain.time([&] {
                plainExchanges =
                    plainBlockRead(plainMeter, external.address, external.size, &plainData);
            });
            same = same && arrived && plainExchanges > 0 && engineData == plainData;
            return arrived && plainExchanges > 0;
        });
    }
    const double engineRate = exchanges / engine.median();
    state.counters["measured"] = engineRate;
    state.counters["reference"] = exchanges / plain.median();
    state.counters["ratio"] = engine.median() / plain.median();
    state.counters["met"] = engineRate >= GoalExchangesPerSecond;
    state.counters["identical"] = same;
    state.counters["exchanges"] = exchanges;
    state.counters["us_per_exchange"] = 1e6 * engine.median() / exchanges;
    state.counters["link_debug_on"] = lcLink().isDebugEnabled();
    state.counters["rounds"] = double(engine.size());
}

const bool described = TableReporter::describe(
    "link", {"link engine: 4 MiB external block, no delay", "exch/s", "≥ 50 000 exch/s", 0});
const auto* registered = benchmark::RegisterBenchmark("link", linkEngine) -> Iterations(1);

} // namespace
