// SPDX-License-Identifier: GPL-3.0-or-later
// The link engine over the real USB path: HIDDevice (hidapi, hidraw) reading a block of the
// external memory from a virtual meter on an emulated bus (umockdev), against a bare hidapi loop
// that writes and reads the same reports through the same node. Both pay the emulation's cost
// per exchange (a socket round trip per write, a pseudo-terminal per reply); what is left is the
// engine's own: its worker thread, queue, lock and message objects. Goal: at least 0.9 of the
// bare loop's exchanges per second.
//
// The program must run under libumockdev-preload (scripts/bench sets LD_PRELOAD), which hands
// hidapi's calls to the emulated meter while the bus exists and passes everything else through.

#include "PlainBlockRead.h"
#include "Samples.h"
#include "SignalWait.h"
#include "TableReporter.h"

#include "EmulatedHidrawMeter.h"
#include "HIDDevice.h"
#include "ReadBlockMemory.h"
#include "korvane_build.h"

#include "MeterImage.h"
#include "VirtualMeter.h"

#include <benchmark/benchmark.h>
#include <hidapi.h>

namespace {

constexpr double GoalShare = 0.9; // of the bare loop's exchanges per second
// A quarter of a MiB: about 4500 exchanges a round.
constexpr quint32 BlockBytes = 256 * 1024;

void hidrawLink(benchmark::State& state)
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("libumockdev-preload"))) {
        state.SkipWithError("needs LD_PRELOAD=libumockdev-preload.so.0 (scripts/bench sets it)");
        return;
    }
    qunsetenv("KORVANE_SIMULATOR");
    qunsetenv("KORVANE_USB_VID");
    qunsetenv("KORVANE_USB_PID");
    SimulatorOptions options;
    options.live = false;
    EmulatedHidrawMeter bus(std::make_unique<VirtualMeter>(MeterImage(), options), KORVANE_USB_VID,
                            KORVANE_USB_PID);
    QString error;
    if (!bus.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    HIDDevice device;
    if (!SignalWait::run(&device, &KorvaneDevice::hasAllHeadersChanged, [&] { device.start(); })) {
        state.SkipWithError("the emulated meter did not connect");
        return;
    }
    const MemoryBlock* external = device.memoryBlock(ExternalMemory);
    if (!external) {
        state.SkipWithError("no external memory block");
        return;
    }
    MemoryBlock part = *external;
    part.size = BlockBytes / part.bytesPerAddress;

    // The same node, opened a second time; the session idles meanwhile and reads nothing.
    hid_device* bare = hid_open_path(bus.nodePath().toUtf8().constData());
    if (!bare) {
        state.SkipWithError("the bare loop cannot open the node");
        return;
    }

    Samples engine, plain;
    int exchanges = 0;
    bool same = true;
    for (auto _ : state) {
        Samples::repeat(4.0, 3, 10, [&](int) {
            ReadBlockMemory read(&part, Device::FLASH);
            QByteArray engineData;
            QObject::connect(&read, &ReadMemory::dataReceived, &read,
                             [&](Device*, QByteArray data) { engineData = data; });
            const int before = bus.meter()->exchangeCount();
            bool arrived = false;
            engine.time([&] {
                arrived =
                    SignalWait::run(&read, &ReadMemory::dataReceived, [&] { device.send(&read); });
            });
            exchanges = bus.meter()->exchangeCount() - before;
            arrived = arrived && SignalWait::drain(&device);
            QByteArray plainData;
            int plainExchanges = 0;
            plain.time([&] {
                plainExchanges =
                    plainBlockRead(part.address, part.size * part.bytesPerAddress, &plainData,
                                   [&](const unsigned char* request, unsigned char* reply) {
                                       return hid_write(bare, request, 65) > 0 &&
                                              hid_read_timeout(bare, reply, 64, 1000) > 0;
                                   });
            });
            same = same && arrived && plainExchanges == exchanges && engineData == plainData;
            return arrived && plainExchanges > 0;
        });
    }
    hid_close(bare);

    const double engineRate = exchanges / engine.median();
    const double plainRate = exchanges / plain.median();
    state.counters["measured"] = engineRate;
    state.counters["reference"] = plainRate;
    state.counters["ratio"] = engine.median() / plain.median();
    state.counters["met"] = engineRate >= GoalShare * plainRate;
    state.counters["identical"] = same;
    state.counters["exchanges"] = exchanges;
    state.counters["us_per_exchange"] = 1e6 * engine.median() / exchanges;
    state.counters["rounds"] = double(engine.size());
}

const bool described =
    TableReporter::describe("hidraw", {"link engine over hidraw (emulated): 256 KiB block",
                                       "exch/s", "≥ 0.9 × bare hidapi (ratio ≤ 1.11)", 0});
const auto* registered = benchmark::RegisterBenchmark("hidraw", hidrawLink) -> Iterations(1);

} // namespace
