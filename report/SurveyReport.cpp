// SPDX-License-Identifier: GPL-3.0-or-later
#include "SurveyReport.h"

#include "ReportPage.h"

#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

using Format = FieldStatisticsFormat;
// Builds the PDF in two passes over the same layout code: summaryPages() runs paintSummary()
// without a painter to learn how many pages the summary fills, then write() runs it again with
// one, now knowing the total that each page number and the table's page column need. The
// recordings' pages follow the summary, one each, painted by a callback. render() wraps write()
// for recordings held in memory, reducing each to a Line and painting through FieldReport. Both
// passes must move down the page alike, or the numbers would no longer match the pages.
constexpr double Margin = ReportPage::Margin;

// The values of a field of the recordings, each once, in the order they first come; empty
// ones left out.
QStringList distinct(const QVector<SurveyReport::Line>& recordings,
                     QString (*field)(const SurveyReport::Line&))
{
    // For example, the sites North, empty, South, North give North, South. The summary relies on
    // empty values not counting: one named site among recordings without a site still counts as a
    // single site.
    QStringList values;
    for (const SurveyReport::Line& recording : recordings) {
        const QString value = field(recording);
        if (!value.isEmpty() && !values.contains(value))
            values << value;
    }
    return values;
}

// This accessor and the next two are plain functions so that distinct() can take them as its field
// argument.
QString siteOf(const SurveyReport::Line& r)
{
    return r.meter.site;
}
QString operatorOf(const SurveyReport::Line& r)
{
    return r.meter.operatorName;
}
QString barcodeOf(const SurveyReport::Line& r)
{
    return r.meter.barcode;
}

QString listed(const QStringList& values)
{
    return values.isEmpty() ? QStringLiteral("not set") : values.join(QStringLiteral("; "));
}

QString limitsOf(const QVector<SurveyReport::Line>& recordings)
{
    const auto isPublic = [](const SurveyReport::Line& r) { return r.statistics.isPublic; };
    // With five recordings of which two are public, the text names 2 public and 3 occupational;
    // the counts appear only when both kinds occur.
    const int publicCount = int(std::count_if(recordings.begin(), recordings.end(), isPublic));
    const int occupationalCount = recordings.size() - publicCount;
    if (occupationalCount == 0)
        return QStringLiteral("Public exposure limit");
    if (publicCount == 0)
        return QStringLiteral("Occupational exposure limit");
    return QStringLiteral("Public exposure limit (%1 recordings); occupational exposure limit "
                          "(%2 recordings)")
        .arg(publicCount)
        .arg(occupationalCount);
}

QString spanOf(const QVector<SurveyReport::Line>& recordings)
{
    QDateTime first;
    QDateTime last;
    for (const SurveyReport::Line& recording : recordings) {
        const QDateTime start = recording.start;
        // A recording without a valid start still counts in the number of recordings but takes no
        // part in the span.
        if (!start.isValid())
            continue;
        // The recordings need not be in time order, so the earliest and latest starts are both
        // searched for. The span is between starts; how long the last recording runs is not in it.
        if (!first.isValid() || start < first)
            first = start;
        if (!last.isValid() || start > last)
            last = start;
    }
    const QString count = recordings.size() == 1
                              ? QStringLiteral("1 field recording")
                              : QStringLiteral("%1 field recordings").arg(recordings.size());
    if (!first.isValid())
        return count;
    // True for a single recording, and also when only one has a valid start or all valid starts
    // are equal.
    if (first == last)
        return QStringLiteral("%1, started %2").arg(count, Format::localTimeWithOffset(first));
    return QStringLiteral("%1, started %2 to %3")
        .arg(count, Format::localTime(first), Format::localTimeWithOffset(last));
}

// The summary: the first page and, when its table is long, the pages it goes on over. Painted
// with painter, or only measured without one; returns the pages it takes.
int paintSummary(QPainter* painter, QPdfWriter* writer,
                 const SurveyReport::Organisation& organisation,
                 const QVector<SurveyReport::Line>& recordings, int pages)
{
    ReportPage page(painter);
    int used = 1;

    page.heading(QStringLiteral("Survey report"), organisation.name, organisation.logo);
    page.text(spanOf(recordings), 11, false, ReportPage::QuietColor);
    page.skip(8);

    // Label and value columns of the rows above the table: labels start at 42 pt, values at 182
    // pt.
    const QVector<double> pair{Margin, Margin + 140};
    const QStringList sites = distinct(recordings, siteOf);
    const QStringList operators = distinct(recordings, operatorOf);
    const QStringList meters = distinct(recordings, barcodeOf);
    page.row({sites.size() > 1 ? QStringLiteral("Sites") : QStringLiteral("Site"), listed(sites)},
             pair);
    page.row({operators.size() > 1 ? QStringLiteral("Operators") : QStringLiteral("Operator"),
              listed(operators)},
             pair);
    // Meters without a barcode get no row here, since distinct() leaves empty values out.
    for (const QString& barcode : meters) {
        // The search always finds a recording, as the barcode was collected from this same list.
        // The first recording with that barcode supplies the name and calibration shown, even if
        // later ones carry different details.
        const auto recording =
            std::find_if(recordings.begin(), recordings.end(),
                         [&](const SurveyReport::Line& r) { return r.meter.barcode == barcode; });
        const FieldReport::Meter& meter = recording->meter;
        const QString calibrated = meter.calibrated.isValid()
                                       ? meter.calibrated.toString(Qt::ISODate)
                                       : QStringLiteral("not set");
        // A single meter gets a row for each detail. Several meters get one row each, where a
        // calibration that is due replaces the date of the last calibration.
        if (meters.size() == 1) {
            page.row({QStringLiteral("Meter name"),
                      meter.name.isEmpty() ? QStringLiteral("not set") : meter.name},
                     pair);
            page.row({QStringLiteral("Meter barcode"), barcode}, pair);
            page.row({QStringLiteral("Calibrated"), calibrated}, pair);
            if (meter.calibrationDue.isValid())
                page.row({QString(), QStringLiteral("Calibration due since %1")
                                         .arg(meter.calibrationDue.toString(Qt::ISODate))},
                         pair);
        } else {
            page.row(
                {QStringLiteral("Meter %1").arg(barcode),
                 QStringLiteral("%1, %2").arg(
                     meter.name.isEmpty() ? QStringLiteral("no name") : meter.name,
                     meter.calibrationDue.isValid()
                         ? QStringLiteral("calibration due since %1")
                               .arg(meter.calibrationDue.toString(Qt::ISODate))
                     : meter.calibrated.isValid() ? QStringLiteral("calibrated ") + calibrated
                                                  : QStringLiteral("calibration date not set"))},
                pair);
        }
    }
    page.row({QStringLiteral("Limit basis"), limitsOf(recordings)}, pair);
    page.skip(14);

    // The table, with a last column for the meter and the site of each recording where they
    // differ.
    const bool siteColumn = sites.size() > 1;
    // The same lists that fill the rows above decide on the extra column, so it appears only when
    // at least two different non-empty values exist.
    const bool meterColumn = meters.size() > 1;
    QStringList header{QStringLiteral("Page"),      QStringLiteral("Start"),
                       QStringLiteral("Duration"),  QStringLiteral("Peak"),
                       QStringLiteral("6-min avg"), QStringLiteral("Above limit")};
    // These are the widths of the first five columns; the sixth needs none unless another follows
    // it, which is why 74 is added below. The starts then run 42, 76, 192, 248, 304, 366 and, with
    // the extra column, 440.
    QVector<double> widths{34, 116, 56, 56, 62};
    if (siteColumn || meterColumn) {
        widths << 74;
        header << (!siteColumn   ? QStringLiteral("Meter")
                   : meterColumn ? QStringLiteral("Meter, site")
                                 : QStringLiteral("Site"));
    }
    QVector<double> columns{Margin};
    for (double width : qAsConst(widths))
        columns << columns.last() + width;

    const auto heading = [&](bool continued) {
        page.text(continued ? QStringLiteral("Summary (continued)") : QStringLiteral("Summary"), 13,
                  true);
        page.text(QStringLiteral("Peak and highest six-minute average (6-min avg) in percent "
                                 "of the limit; times as h:mm:ss; starts in local time."),
                  9, false, ReportPage::QuietColor);
        page.row(header, columns, true);
    };
    heading(false);
    for (int i = 0; i < recordings.size(); ++i) {
        // The body ends at 800 pt, so a 15 pt row may start at 785 at the latest. A fuller page is
        // numbered before it is left, and the next one repeats the table's header.
        if (page.y() + ReportPage::RowHeight > ReportPage::Bottom) {
            page.pageNumber(used, pages);
            // The measuring pass has no writer either, so only the painting pass may start a real
            // page; both count it in used.
            if (painter)
                writer->newPage();
            ++used;
            page.restart();
            heading(true);
        }
        const SurveyReport::Line& recording = recordings.at(i);
        const FieldStatistics& s = recording.statistics;
        const QDateTime start = recording.start;
        // The recording's own page, after the summary's.
        QStringList cells{QString::number(pages - recordings.size() + i + 1),
                          start.isValid() ? Format::localTime(start)
                                          : QStringLiteral("no time stamp")};
        // Without readings the message stands in the duration column, and three blanks keep a
        // following meter or site cell in its own column.
        if (s.hasReadings())
            cells << Format::duration(s.durationSeconds) << Format::percent(s.peak.value)
                  << Format::percent(s.maxSixMinAvg.value) << Format::duration(s.secondsAboveLimit);
        else
            cells << QStringLiteral("no readings") << QString() << QString() << QString();
        if (siteColumn || meterColumn) {
            QStringList which;
            if (meterColumn)
                which << recording.meter.barcode;
            if (siteColumn && !recording.meter.site.isEmpty())
                which << recording.meter.site;
            cells << which.join(QStringLiteral(", "));
        }
        page.row(cells, columns);
    }
    // The loop numbers only the pages it leaves, so the last one is numbered here.
    page.pageNumber(used, pages);
    return used;
}

} // namespace

SurveyReport::Line SurveyReport::Line::of(const FieldDataEntry& entry,
                                          const FieldReport::Meter& meter)
{
    // The values follow the order in which Line declares its members.
    return {entry.dateTime(), entry.statistics(), meter};
}

int SurveyReport::summaryPages(const Organisation& organisation, const QVector<Line>& lines)
{
    return paintSummary(nullptr, nullptr, organisation, lines, 0);
}

QByteArray SurveyReport::render(const Organisation& organisation,
                                const QVector<Recording>& recordings)
{
    QVector<Line> lines;
    lines.reserve(recordings.size());
    // Each entry must be non-null, as it is dereferenced here and again when its page is painted.
    for (const Recording& recording : recordings)
        lines.append(Line::of(*recording.entry, recording.meter));
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    // Lines and recordings share one order, so the index write() passes finds the matching
    // recording.
    write(&buffer, organisation, lines, [&](int i, QPainter* painter) {
        FieldReport::paint(painter, *recordings.at(i).entry, recordings.at(i).meter);
        return true;
    });
    buffer.close();
    return document;
}

bool SurveyReport::write(QIODevice* device, const Organisation& organisation,
                         const QVector<Line>& lines, const PagePainter& paintPage)
{
    // The total must be known before anything is painted, because the first page already shows it.
    const int pages = summaryPages(organisation, lines) + lines.size();
    QPdfWriter writer(device);
    ReportPage::setUp(&writer);
    writer.setTitle(organisation.name.isEmpty()
                        ? QStringLiteral("Survey report")
                        : QStringLiteral("Survey report of %1").arg(organisation.name));
    // Declared after the writer, so that on an early return the painter is destroyed first, while
    // its device still exists.
    QPainter painter(&writer);
    ReportPage::scaleToPoints(&painter);
    // Holds the number of the last page finished; after a 2-page summary the first recording's
    // page becomes 3.
    int page = paintSummary(&painter, &writer, organisation, lines, pages);
    for (int i = 0; i < lines.size(); ++i) {
        // The new page comes before each recording rather than after it, so the document does not
        // end on a blank page.
        writer.newPage();
        if (!paintPage(i, &painter))
            return false;
        ReportPage(&painter).pageNumber(++page, pages);
    }
    return painter.end();
}
