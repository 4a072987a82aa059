// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryProbe.h"

#include "BenchRecording.h"
#include "DeliveredEntry.h"
#include "PlainDecode.h"

#include "EFieldGraphSeries.h"
#include "ExposureGraphSeries.h"
#include "HFieldGraphSeries.h"

#include "DateAxis.h"
#include "LineGraph.h"
#include "PercentAxis.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Runs one way of showing a recording in a child process and reports its peak memory. measure()
// starts the program again; there runChild() notes the resident size, makes the recording's bytes,
// takes them through one of the two decode-and-paint functions and prints both figures, which
// measure() parses. Both functions paint on an image of the size set here, so the picture costs
// the same in each.
constexpr int Width = 1140;
constexpr int Height = 550;

void showWithKorvane(const QByteArray& bytes)
{
    DeliveredEntry entry(BenchRecording::start(), 0xF0000008ul, false);
    entry.onDataAvailable(bytes, true);
    EFieldGraphSeries eField;
    HFieldGraphSeries hField;
    ExposureGraphSeries exposure;
    exposure.setStrokeWeight(2);
    eField.setFieldEntry(&entry);
    hField.setFieldEntry(&entry);
    exposure.setFieldEntry(&entry);
    DateAxis xAxis;
    PercentAxis yAxis;
    yAxis.setMaximum(2);
    LineGraph chart;
    chart.setXAxis(&xAxis);
    chart.setYAxis(&yAxis);
    chart.setDrawAxes(false);
    chart.setDrawGridLines(false);
    chart.addSeries(&exposure);
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    chart.paint(&painter, QRectF(0, 0, Width, Height));
}

void showPlainly(const QByteArray& bytes)
{
    const std::vector<PlainDecode::Reading> readings =
        PlainDecode::decode(bytes, BenchRecording::start().toSecsSinceEpoch(), false);
    // All three arrays are built though only the third is painted, since the other way builds
    // three series too.
    QVector<QPointF> vertices[3];
    for (QVector<QPointF>& v : vertices)
        v.reserve(2 * int(readings.size()));
    // Each reading from the second on adds two points at its time, the old value and the new, so
    // the curve is a staircase: 260 000 readings give 519 998 points an array.
    for (size_t i = 1; i < readings.size(); ++i) {
        const double x = double(readings[i].seconds) * 1000;
        const PlainDecode::Reading& a = readings[i - 1];
        const PlainDecode::Reading& b = readings[i];
        const double before[3] = {a.eField, a.hField, a.maxField()};
        const double after[3] = {b.eField, b.hField, b.maxField()};
        for (int k = 0; k < 3; ++k) {
            vertices[k].append(QPointF(x, before[k] / 100));
            vertices[k].append(QPointF(x, after[k] / 100));
        }
    }
    const QVector<QPointF>& exposure = vertices[2];
    std::vector<double> low(Width, 1e300), high(Width, -1e300);
    const double minX = exposure.first().x(), maxX = exposure.last().x();
    for (const QPointF& p : exposure) {
        // The last point works out at exactly Width and is clamped into column 1139. The division
        // needs two different times, so at least three readings, as the first adds no points.
        const int c = qBound(0, int((p.x() - minX) / (maxX - minX) * Width), Width - 1);
        low[size_t(c)] = std::min(low[size_t(c)], p.y());
        high[size_t(c)] = std::max(high[size_t(c)], p.y());
    }
    QVector<QPointF> line;
    for (int c = 0; c < Width; ++c) {
        // Values are fractions of the limit and the top of the picture is 2, so a value of 1 lands
        // at 550 - 1 / 2 * 550 = 275. A column without points would draw its starting 1e300; here
        // about 228 readings fall in each.
        line.append(QPointF(c + 0.5, Height - low[size_t(c)] / 2 * Height));
        line.append(QPointF(c + 0.5, Height - high[size_t(c)] / 2 * Height));
    }
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0xf6, 0x86, 0x1f), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line.constData(), line.size());
}

} // namespace

qint64 MemoryProbe::statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const size_t length = std::strlen(field);
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // The colon check keeps a longer name that merely begins with field from matching.
        if (line.startsWith(field) && line.size() > int(length) && line[int(length)] == ':')
            return line.mid(int(length) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int MemoryProbe::runChild(const QString& way)
{
    // Taken before the recording is made, so its bytes count towards the growth in both ways.
    const qint64 base = statusKiB("VmRSS");
    const QByteArray bytes = BenchRecording::bytes(
        BenchRecording::readings(BenchRecording::Readings, BenchRecording::Values::Realistic));
    if (way == QLatin1String("korvane"))
        showWithKorvane(bytes);
    else if (way == QLatin1String("plain"))
        showPlainly(bytes);
    else
        return 2;
    // VmHWM is the highest resident size the process has had, so it still covers what the
    // functions above have freed.
    std::printf("base_kib=%lld peak_kib=%lld\n", base, statusKiB("VmHWM"));
    return 0;
}

MemoryProbe::Result MemoryProbe::measure(const QString& way)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss=") + way});
    Result result;
    // A child that does not start, takes over ten minutes or returns non-zero, as for an unknown
    // way, leaves both figures at -1.
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return result;
    const QString output = QString::fromLatin1(child.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("base_kib=(\\d+) peak_kib=(\\d+)")).match(output);
    // The pattern takes digits only, so a -1 printed for either figure also leaves both at -1.
    if (m.hasMatch()) {
        result.baseKiB = m.captured(1).toLongLong();
        result.peakKiB = m.captured(2).toLongLong();
    }
    return result;
}
