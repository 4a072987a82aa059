// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-bench: runs the benchmarks and prints one table on standard output; the machine, its
// load and the progress go to standard error. Usage:
//   korvane-bench [--benchmark_filter=REGEX]
// The time zone is Europe/Berlin whatever the machine's, so that the recordings cross a
// daylight-saving change; the log goes through the desktop program's Logger at its own level, so
// that the link's debug tracing is compiled in and filtered out as in the program.

#include "Logger.h"
#include "MemoryProbe.h"
#include "TableReporter.h"

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <iostream>

int main(int argc, char** argv)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // A child that measures the peak memory of one way of showing a recording (bench_memory).
    if (argc == 2 && std::strncmp(argv[1], "--rss=", 6) == 0)
        return MemoryProbe::runChild(QString::fromLatin1(argv[1] + 6));

    Logger::instance(QDir::temp().filePath(QStringLiteral("korvane-bench.log")), &app);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter(std::cout);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
