// SPDX-License-Identifier: GPL-3.0-or-later
// Exposure analysis of a 260 000-reading recording:
//
// - statistics: the entry adds up its statistics while it decodes, handing the accumulator each
//   reading's values (time, E, H, six-minute average, alarm state) as a FieldStatistics::Sample
//   the moment the reading is decoded. Measured: that adding up, as FieldStatistics::ofSamples
//   over the recording's samples; against a plain loop that adds up the same figures from a
//   struct array of the same values, the least any implementation has to read. Goal: at most
//   1.5 times the reference. Taking the samples from the freshly decoded readings is part of
//   the decode row. Adding up the finished readings instead (FieldStatistics::of over the
//   entry's QObjects, the note of_readings) is bound by walking a quarter of a million
//   scattered objects; the program's callers take the entry's figures, which cost nothing more.
// - report: the whole PDF report (text, tables, chart) against painting the same chart alone
//   into a PDF of the same page. Goal: at most 3 times the reference.

#include "BenchRecording.h"
#include "DeliveredEntry.h"
#include "Samples.h"
#include "TableReporter.h"

#include "FieldReading.h"
#include "FieldReport.h"
#include "FieldStatistics.h"
#include "ReportChart.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

struct PlainReading
{
    qint64 msecs;
    double e, h, sixMinAvg;
    int alarmState;
};

struct PlainFigures
{
    double peak = 0, peakE = 0, peakH = 0, maxSix = 0, mean = 0;
    qint64 peakAt = 0, peakEAt = 0, peakHAt = 0, maxSixAt = 0, duration = 0, above = 0;
    std::array<qint64, 4> inAlarm{};
};

PlainFigures plainStatistics(const std::vector<PlainReading>& readings)
{
    PlainFigures f;
    if (readings.empty())
        return f;
    double weighted = 0, plain = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const PlainReading& r = readings[i];
        const double m = r.h > r.e ? r.h : r.e;
        if (i == 0 || m > f.peak) {
            f.peak = m;
            f.peakAt = r.msecs;
        }
        if (i == 0 || r.e > f.peakE) {
            f.peakE = r.e;
            f.peakEAt = r.msecs;
        }
        if (i == 0 || r.h > f.peakH) {
            f.peakH = r.h;
            f.peakHAt = r.msecs;
        }
        if (i == 0 || r.sixMinAvg > f.maxSix) {
            f.maxSix = r.sixMinAvg;
            f.maxSixAt = r.msecs;
        }
        plain += m;
        if (i + 1 < readings.size()) {
            const qint64 seconds = (readings[i + 1].msecs - r.msecs) / 1000;
            weighted += double(seconds) * m;
            if (m >= 100)
                f.above += seconds;
            f.inAlarm[size_t(r.alarmState)] += seconds;
        }
    }
    f.duration = (readings.back().msecs - readings.front().msecs) / 1000;
    f.mean = f.duration > 0 ? weighted / double(f.duration) : plain / double(readings.size());
    return f;
}

bool sameTime(const FieldStatistics::Extreme& extreme, qint64 msecs)
{
    return extreme.time.toMSecsSinceEpoch() == msecs;
}

bool sameFigures(const FieldStatistics& s, const PlainFigures& f)
{
    return s.peak.value == f.peak && sameTime(s.peak, f.peakAt) && s.peakE.value == f.peakE &&
           sameTime(s.peakE, f.peakEAt) && s.peakH.value == f.peakH &&
           sameTime(s.peakH, f.peakHAt) && s.maxSixMinAvg.value == f.maxSix &&
           sameTime(s.maxSixMinAvg, f.maxSixAt) && s.mean == f.mean &&
           s.durationSeconds == f.duration && s.secondsAboveLimit == f.above &&
           s.secondsInAlarm == f.inAlarm;
}

bool sameFigures(const FieldStatistics& a, const FieldStatistics& b)
{
    return a.readings == b.readings && a.peak.value == b.peak.value && a.peak.time == b.peak.time &&
           a.peakE.value == b.peakE.value && a.peakE.time == b.peakE.time &&
           a.peakH.value == b.peakH.value && a.peakH.time == b.peakH.time &&
           a.maxSixMinAvg.value == b.maxSixMinAvg.value &&
           a.maxSixMinAvg.time == b.maxSixMinAvg.time && a.mean == b.mean &&
           a.durationSeconds == b.durationSeconds && a.secondsAboveLimit == b.secondsAboveLimit &&
           a.secondsInAlarm == b.secondsInAlarm;
}

void statistics(benchmark::State& state)
{
    DeliveredEntry entry(BenchRecording::start(), 0xF0000008ul, false);
    entry.onDataAvailable(BenchRecording::bytes(BenchRecording::readings(
                              BenchRecording::Readings, BenchRecording::Values::Realistic)),
                          true);
    const QList<FieldReading*> readings = entry.fieldReadings();
    std::vector<FieldStatistics::Sample> samples;
    std::vector<PlainReading> plain;
    samples.reserve(size_t(readings.size()));
    plain.reserve(size_t(readings.size()));
    for (const FieldReading* r : readings) {
        samples.push_back(FieldStatistics::Sample::of(*r));
        plain.push_back(
            {r->msecsSinceEpoch(), r->EField(), r->HField(), r->SixMinAvg(), r->AlarmState()});
    }

    Samples measured, reference, ofReadings;
    double sink = 0;
    for (auto _ : state) {
        Samples::repeat(3.0, 20, 2000, [&](int) {
            measured.time([&] { sink += FieldStatistics::ofSamples(samples, false).mean; });
            reference.time([&] { sink += plainStatistics(plain).mean; });
            ofReadings.time([&] { sink += FieldStatistics::of(readings, false).mean; });
            return true;
        });
    }
    benchmark::DoNotOptimize(sink);
    // The figures of the samples are the plain loop's and the entry's own.
    const FieldStatistics figures = FieldStatistics::ofSamples(samples, false);
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= 1.5 * reference.median();
    state.counters["identical"] = sameFigures(figures, plainStatistics(plain)) &&
                                  sameFigures(figures, entry.statistics()) &&
                                  figures.readings == BenchRecording::Readings;
    state.counters["of_readings"] = ofReadings.median() * 1e3;
    state.counters["rounds"] = double(measured.size());
}

void report(benchmark::State& state)
{
    DeliveredEntry entry(BenchRecording::start(), 0xF0000008ul, false);
    entry.onDataAvailable(BenchRecording::bytes(BenchRecording::readings(
                              BenchRecording::Readings, BenchRecording::Values::Realistic)),
                          true);
    FieldReport::Meter meter;
    meter.barcode = QStringLiteral("4711023");
    meter.firmwareVersion = QStringLiteral("3.1.0");

    // The chart alone, in the place and size the report gives it, on a page of its own.
    auto chartAlone = [&] {
        QByteArray document;
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(300);
        QPainter painter(&writer);
        painter.scale(300 / 72.0, 300 / 72.0);
        ReportChart::paint(&painter, QRectF(42, 520, 511, 260), entry.fieldReadings(), false);
        painter.end();
        return document.size();
    };

    Samples measured, reference;
    qint64 bytes = 0;
    for (auto _ : state) {
        Samples::repeat(5.0, 5, 200, [&](int) {
            measured.time([&] { bytes = FieldReport::render(entry, meter).size(); });
            reference.time([&] { chartAlone(); });
            return true;
        });
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = reference.median() * 1e3;
    state.counters["ratio"] = measured.median() / reference.median();
    state.counters["met"] = measured.median() <= 3.0 * reference.median();
    state.counters["pdf_bytes"] = double(bytes);
    state.counters["rounds"] = double(measured.size());
}

const bool describedStatistics = TableReporter::describe(
    "analysis/statistics",
    {"statistics of 260 000 decoded readings' samples vs plain loop over a struct array", "ms",
     "ratio ≤ 1.5", 2});
const bool describedReport = TableReporter::describe(
    "analysis/report", {"PDF report of 260 000 readings vs its chart alone", "ms", "ratio ≤ 3", 1});
const auto* statisticsRow =
    benchmark::RegisterBenchmark("analysis/statistics", statistics) -> Iterations(1);
const auto* reportRow = benchmark::RegisterBenchmark("analysis/report", report) -> Iterations(1);

} // namespace
