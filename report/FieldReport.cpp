// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldReport.h"

#include "ReportChart.h"
#include "ReportPage.h"

#include "DeviceID.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "KorvaneDevice.h"
#include "LimitBasis.h"
#include "RecordingFileName.h"
#include "Version.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

using Format = FieldStatisticsFormat;
constexpr double Margin = ReportPage::Margin;
constexpr double PageWidth = ReportPage::Width;
constexpr double BodySize = ReportPage::BodySize;
const QColor& QuietColor = ReportPage::QuietColor;

// Fills the third column of the statistics table, beside the value that was reached at that time.
QString extremeTime(const FieldStatistics::Extreme& extreme)
{
    return Format::localTime(extreme.time);
}

} // namespace

// A null device, or one without an ID or code version yet, leaves the field empty, and paint()
// then prints "unknown". Only these two fields are filled; name, calibration, site, operator and
// note are left to the caller.
FieldReport::Meter FieldReport::Meter::of(KorvaneDevice* device)
{
    Meter meter;
    if (device && device->deviceID())
        meter.barcode = device->deviceID()->barcodeText();
    if (device && device->codeVersion())
        meter.firmwareVersion = device->codeVersion()->humanize();
    return meter;
}

QString FieldReport::fileName(const DataEntry& entry)
{
    return RecordingFileName::stem(entry) + QStringLiteral("_report.pdf");
}

// The overloads without a part pass a default Part to the full versions, so there is a single
// layout to maintain.
QByteArray FieldReport::render(const FieldDataEntry& entry, const Meter& meter,
                               const Organisation& organisation)
{
    return render(entry, meter, organisation, Part());
}

void FieldReport::paint(QPainter* painter, const FieldDataEntry& entry, const Meter& meter,
                        const Organisation& organisation)
{
    paint(painter, entry, meter, organisation, Part());
}

QByteArray FieldReport::render(const FieldDataEntry& entry, const Meter& meter,
                               const Organisation& organisation, const Part& part)
{
    const QDateTime start = entry.dateTime();
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The page has to be set up before the painter begins on the writer, because the first page
    // starts with the painter.
    ReportPage::setUp(&writer);
    writer.setTitle(start.isValid() ? tr("Field recording of %1").arg(Format::localTime(start))
                                    : tr("Field recording without a time stamp"));
    QPainter painter(&writer);
    ReportPage::scaleToPoints(&painter);
    paint(&painter, entry, meter, organisation, part);
    // Ending the painter makes the writer finish the PDF, so this must come before the buffer is
    // closed and the bytes are returned; otherwise the document would be cut short.
    painter.end();
    buffer.close();
    return document;
}

// First narrows readings, statistics, start and seconds to the part, then writes the page from top
// to bottom, so the order of the calls is the order on paper. Positions are in points: render()
// scales the painter before calling this, and another caller's painter needs the same units.
void FieldReport::paint(QPainter* painter, const FieldDataEntry& entry, const Meter& meter,
                        const Organisation& organisation, const Part& part)
{
    ReportPage page(painter);
    QList<FieldReading*> readings = entry.fieldReadings();
    FieldStatistics s = entry.statistics();
    QDateTime start = entry.dateTime();
    // Filled only for a recording without a valid start; for a timed one it stays empty.
    std::vector<qint64> seconds =
        start.isValid() ? std::vector<qint64>() : entry.secondsSinceStart();
    const bool whole = part.isWhole();
    if (!whole) {
        // Both ends are inclusive indices, and a negative last means up to the final reading. With
        // 10 readings, first 4 and last 20 give last 9 and count 6; with no readings, first is 0,
        // last is -1 and count is 0.
        const int first = std::clamp(part.first, 0, int(readings.size()));
        const int last = part.last < 0 ? int(readings.size()) - 1
                                       : std::min(part.last, int(readings.size()) - 1);
        // The floor of 0 matters: first 5 and last 3 would give -1, which mid() takes as
        // "everything from first on" instead of nothing.
        const int count = std::max(0, last - first + 1);
        readings = readings.mid(first, count);
        // Peaks, averages and alarm times are computed anew from the selected readings, against
        // the same limit basis as the whole recording.
        s = FieldStatistics::of(readings, entry.isFieldDataPublic());
        // The span starts at its own first reading; an empty span keeps the recording's start.
        if (start.isValid() && !readings.isEmpty())
            start = readings.first()->dateTime();
        // Cut to the same indices as the readings, so that each offset still belongs to its
        // reading. The values are not shifted to zero: they go on counting from the start of the
        // recording, as the chart's caption says.
        if (!seconds.empty() && size_t(first + count) <= seconds.size())
            seconds = std::vector<qint64>(seconds.begin() + first, seconds.begin() + first + count);
    }
    const QDateTime end = readings.isEmpty() ? QDateTime() : readings.last()->dateTime();
    // A recording whose stamp could not be read has no times of day: its start and end say so,
    // and its chart runs over the time since it began.
    const bool timed = start.isValid();
    const QString noStamp = tr("no time stamp");

    page.heading(tr("Field recording report"), organisation.name, organisation.logo);
    if (whole)
        page.text(timed ? Format::localTime(start) : noStamp, 11, false, QuietColor);
    else
        page.text(timed ? tr("Span of the recording of %1").arg(Format::localTime(entry.dateTime()))
                        : tr("Span of a recording without a time stamp"),
                  11, false, QuietColor);
    page.skip(8);

    const QVector<double> pair{Margin, Margin + 140};
    // Barcode and firmware version are always printed, if need be as "unknown"; the optional rows
    // below appear only when they have a value.
    page.row({tr("Meter barcode"), meter.barcode.isEmpty() ? tr("unknown") : meter.barcode}, pair);
    page.row({tr("Firmware version"),
              meter.firmwareVersion.isEmpty() ? tr("unknown") : meter.firmwareVersion},
             pair);
    if (!meter.name.isEmpty())
        page.row({tr("Meter name"), meter.name}, pair);
    if (meter.calibrated.isValid())
        page.row({tr("Calibrated"), meter.calibrated.toString(Qt::ISODate)}, pair);
    // No date is compared here: a valid calibrationDue is printed as overdue, so the caller sets
    // it only when that is meant.
    if (meter.calibrationDue.isValid())
        page.text(tr("Calibration due since %1").arg(meter.calibrationDue.toString(Qt::ISODate)),
                  11, true);
    if (!meter.site.isEmpty())
        page.row({tr("Site"), meter.site}, pair);
    if (!meter.operatorName.isEmpty())
        page.row({tr("Operator"), meter.operatorName}, pair);
    if (!meter.note.isEmpty())
        page.row({tr("Note"), meter.note}, pair);
    page.row({tr("Limit basis"),
              s.isPublic ? tr("Public exposure limit") : tr("Occupational exposure limit")},
             pair);
    page.row({tr("Start"), timed ? Format::localTimeWithOffset(start) : noStamp}, pair);
    page.row({tr("End"), timed ? Format::localTimeWithOffset(end) : noStamp}, pair);
    page.skip(14);

    page.text(tr("Statistics"), 13, true);
    page.text(timed ? tr("Values in percent of the limit; times in local time.")
                    : tr("Values in percent of the limit."),
              9, false, QuietColor);
    const QVector<double> table{Margin, Margin + 190, Margin + 290};
    // The count is printed even when it is 0; everything that needs at least one reading is inside
    // the branch below.
    page.row({tr("Readings"), QString::number(s.readings)}, table);
    if (s.hasReadings()) {
        page.row({tr("Duration"), Format::duration(s.durationSeconds)}, table);
        page.row({tr("Peak exposure"), Format::percent(s.peak.value), extremeTime(s.peak)}, table);
        page.row({tr("Peak E-Field"), Format::percent(s.peakE.value), extremeTime(s.peakE)}, table);
        page.row({tr("Peak H-Field"), Format::percent(s.peakH.value), extremeTime(s.peakH)}, table);
        page.row({tr("Mean exposure (time-weighted)"), Format::percent(s.mean)}, table);
        page.row({tr("Highest six-minute average"), Format::percent(s.maxSixMinAvg.value),
                  extremeTime(s.maxSixMinAvg)},
                 table);
        page.row({tr("Time above the limit"), Format::duration(s.secondsAboveLimit)}, table);
        page.skip(14);

        page.text(tr("Time per alarm state"), 13, true);
        for (int state = 0; state < FieldStatistics::AlarmStates; ++state) {
            // Hides the vector of the same name within this loop only; the chart further down gets
            // the vector.
            const qint64 seconds = s.secondsInAlarm[size_t(state)];
            // 90 s of a 3600 s recording give "2.5 % of the time". When the duration is 0 the
            // share stays blank, which avoids a division by zero.
            const QString share =
                s.durationSeconds > 0
                    ? tr("%1 % of the time")
                          .arg(100.0 * double(seconds) / double(s.durationSeconds), 0, 'f', 1)
                    : QString();
            page.row({tr("State %1 (%2)").arg(state).arg(LimitBasis::alarmRange(state, s.isPublic)),
                      Format::duration(seconds), share},
                     table);
        }
        page.skip(18);

        page.text(whole ? tr("Exposure over the whole recording") : tr("Exposure over the span"),
                  13, true);
        page.text(tr("Percent of the limit against %1; the red line is the limit "
                     "(100 %).")
                      .arg(timed ? tr("local time") : tr("the seconds since the recording began")),
                  9, false, QuietColor);
        // As tall as the page leaves room for, up to 260 pt.
        const double top = page.y() + 4;
        // With 180 pt left the chart is 180 pt tall, with 400 pt it stops at 260, and it never
        // gets lower than 120.
        const QRectF chart(Margin, top, PageWidth - 2 * Margin,
                           qBound(120.0, ReportPage::Bottom - top, 260.0));
        painter->setPen(ReportPage::TextColor);
        // Takes the narrowed readings and the basis used in the tables, so the chart and the
        // figures describe the same span.
        ReportChart::paint(painter, chart, readings, s.isPublic, seconds);
    } else {
        page.text(tr("The recording holds no readings."), BodySize);
    }
}
