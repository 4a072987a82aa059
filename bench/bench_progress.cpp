// SPDX-License-Identifier: GPL-3.0-or-later
// What progress costs and what a whole save takes.
//
// link_progress: the link engine reading the whole 4 MiB external memory with the read's progress
// reports on (the default interval, a receiver on the main thread) against the same read with
// them off. Goal: at least 0.98 of the exchanges per second.
//
// cli_save: korvane-cli saving every recording of the demo meter over a 2 ms link, as a user
// runs it, against the floor that the link sets: one exchange per 58 bytes of the recordings,
// 2 ms each. Goal: within 1.15 of the floor. KORVANE_BENCH_CLI names another korvane-cli to time
// (an older build, for a before and after).

#include "LinkFloor.h"
#include "Samples.h"
#include "SignalWait.h"
#include "SimulatedTransport.h"
#include "TableReporter.h"

#include "KorvaneDevice.h"
#include "ReadBlockMemory.h"

#include "DemoMeter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

constexpr double ProgressGoal = 0.98; // exchanges per second, on over off
constexpr double SaveGoal = 1.15;     // the save's time over the link's floor
constexpr int LinkDelayMs = 2;

void linkProgress(benchmark::State& state)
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
    if (!block) {
        state.SkipWithError("no external memory block");
        return;
    }
    const MemoryBlock external = *block;

    Samples on, off;
    int exchanges = 0;
    int reports = 0;
    bool same = true;
    auto readAll = [&](Samples& samples, bool reporting, QByteArray* data) {
        ReadBlockMemory read(&external, Device::FLASH);
        read.setProgressInterval(reporting ? ReadMemory::DefaultProgressIntervalMs : -1);
        QObject receiver;
        QObject::connect(&read, &ReadMemory::progress, &receiver, [&] { ++reports; });
        QObject::connect(&read, &ReadMemory::dataReceived, &receiver,
                         [data](Device*, QByteArray bytes) { *data = bytes; });
        const int before = device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); });
        bool arrived = false;
        samples.time([&] {
            arrived =
                SignalWait::run(&read, &ReadMemory::dataReceived, [&] { device.send(&read); });
        });
        QCoreApplication::processEvents(); // the last reports
        exchanges = device.withMeter([](VirtualMeter* m) { return m->exchangeCount(); }) - before;
        arrived = arrived && SignalWait::drain(&device);
        return arrived;
    };
    for (auto _ : state) {
        Samples::repeat(8.0, 4, 12, [&](int round) {
            QByteArray withReports, without;
            // Taking turns, each first every other round.
            const bool ok = round % 2
                                ? readAll(off, false, &without) && readAll(on, true, &withReports)
                                : readAll(on, true, &withReports) && readAll(off, false, &without);
            same = same && ok && withReports == without && withReports.size() == int(external.size);
            return ok;
        });
    }
    const double rateOn = exchanges / on.median();
    const double rateOff = exchanges / off.median();
    state.counters["measured"] = rateOn;
    state.counters["reference"] = rateOff;
    state.counters["ratio"] = on.median() / off.median();
    state.counters["met"] = rateOn >= ProgressGoal * rateOff;
    state.counters["identical"] = same;
    state.counters["exchanges"] = exchanges;
    state.counters["reports_per_read"] = double(reports) / double(on.size());
    state.counters["rounds"] = double(on.size());
}

void cliSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("demo.bin"));
    const MeterImage image = DemoMeter::build(QDateTime::currentDateTimeUtc());
    QString error;
    if (!dir.isValid() || !image.save(imagePath, &error)) {
        state.SkipWithError("cannot write the demo image");
        return;
    }
    const LinkFloor floor = LinkFloor::of(image, LinkDelayMs);
    const double floorSeconds = floor.seconds;
    const int recordings = floor.recordings;

    const QString cli = qEnvironmentVariableIsSet("KORVANE_BENCH_CLI")
                            ? qEnvironmentVariable("KORVANE_BENCH_CLI")
                            : QStringLiteral(KORVANE_BENCH_CLI);
    Samples runs;
    bool ok = true;
    for (auto _ : state) {
        Samples::repeat(0, 3, 3, [&](int round) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KORVANE_SIMULATOR"),
                       imagePath + QStringLiteral(",frozen,delay=%1").arg(LinkDelayMs));
            process.setProcessEnvironment(env);
            const QString target = dir.filePath(QStringLiteral("save%1").arg(round));
            runs.time([&] {
                process.start(cli, {QStringLiteral("save"), target});
                ok = ok && process.waitForFinished(600000) && process.exitCode() == 0;
            });
            ok = ok && QDir(target).entryList(QDir::Files).size() >= recordings;
            return ok;
        });
    }
    if (!ok) {
        state.SkipWithError("korvane-cli save failed");
        return;
    }
    state.counters["measured"] = runs.median();
    state.counters["reference"] = floorSeconds;
    state.counters["ratio"] = runs.median() / floorSeconds;
    state.counters["met"] = runs.median() <= SaveGoal * floorSeconds;
    state.counters["recording_bytes"] = double(floor.bytes);
    state.counters["recordings"] = recordings;
    state.counters["rounds"] = double(runs.size());
}

const bool describedProgress =
    TableReporter::describe("link_progress", {"link engine: 4 MiB block, progress on (ref.: off)",
                                              "exch/s", "≥ 0.98× exch/s", 0});
const auto* registeredProgress =
    benchmark::RegisterBenchmark("link_progress", linkProgress) -> Iterations(1);
const bool describedSave = TableReporter::describe(
    "cli_save", {"korvane-cli save, demo meter, 2 ms link (ref.: floor)", "s", "≤ 1.15× floor", 2});
const auto* registeredSave = benchmark::RegisterBenchmark("cli_save", cliSave) -> Iterations(1);

} // namespace
