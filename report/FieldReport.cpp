#include "FieldReport.h"

#include "ReportChart.h"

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
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

using Format = FieldStatisticsFormat;

// The page is laid out in points (1/72 inch): A4 is 595 x 842, with 42 pt (15 mm) margins.
constexpr double PageWidth = 595.0;
constexpr double Margin = 42.0;
constexpr int Resolution = 300; // dpi of the PDF's coordinates
constexpr double BodySize = 10.0;
constexpr double RowHeight = 15.0;
const QColor TextColor(0x22, 0x22, 0x22);
const QColor QuietColor(0x77, 0x77, 0x77);
const QColor RuleColor(0xcc, 0xcc, 0xcc);

// Writes lines of text and table rows down the page.
class Page
{
public:
    explicit Page(QPainter* painter) : m_painter(painter) {}

    double y() const { return m_y; }
    void skip(double points) { m_y += points; }

    void text(const QString& text, double size, bool bold = false, const QColor& color = TextColor)
    {
        setFont(size, bold);
        m_painter->setPen(color);
        const QRectF box(Margin, m_y, PageWidth - 2 * Margin, size * 1.6);
        m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += size * 1.6;
    }

    // A row of cells starting at the given x positions.
    void row(const QStringList& cells, const QVector<double>& columns, bool bold = false)
    {
        setFont(BodySize, bold);
        m_painter->setPen(TextColor);
        for (int i = 0; i < cells.size() && i < columns.size(); ++i) {
            const double right = i + 1 < columns.size() ? columns.at(i + 1) : PageWidth - Margin;
            const QRectF box(columns.at(i), m_y, right - columns.at(i) - 6, RowHeight);
            m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, cells.at(i));
        }
        m_y += RowHeight;
        m_painter->setPen(QPen(RuleColor, 0.5));
        m_painter->drawLine(QPointF(Margin, m_y), QPointF(PageWidth - Margin, m_y));
    }

private:
    void setFont(double size, bool bold)
    {
        QFont font = m_painter->font();
        font.setPixelSize(int(size));
        font.setBold(bold);
        m_painter->setFont(font);
    }

    QPainter* m_painter;
    double m_y = Margin;
};

QString extremeTime(const FieldStatistics::Extreme& extreme)
{
    return Format::localTime(extreme.time);
}

} // namespace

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

QByteArray FieldReport::render(const FieldDataEntry& entry, const Meter& meter)
{
    const QList<FieldReading*> readings = entry.fieldReadings();
    const FieldStatistics s = entry.statistics();
    const QDateTime start = entry.dateTime();
    const QDateTime end = readings.isEmpty() ? QDateTime() : readings.last()->dateTime();

    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setResolution(Resolution);
    // A recording whose stamp could not be read has no times of day: its start and end say so,
    // and its chart runs over the time since it began.
    const bool timed = start.isValid();
    const QString noStamp = QStringLiteral("no time stamp");
    writer.setTitle(timed ? QStringLiteral("Field recording of %1").arg(Format::localTime(start))
                          : QStringLiteral("Field recording without a time stamp"));
    writer.setCreator(QStringLiteral("Korvane"));

    QPainter painter(&writer);
    painter.scale(Resolution / 72.0, Resolution / 72.0);
    Page page(&painter);

    page.text(QStringLiteral("Field recording report"), 18, true);
    page.text(timed ? Format::localTime(start) : noStamp, 11, false, QuietColor);
    page.skip(8);

    const QVector<double> pair{Margin, Margin + 140};
    page.row({QStringLiteral("Meter barcode"),
              meter.barcode.isEmpty() ? QStringLiteral("unknown") : meter.barcode},
             pair);
    page.row({QStringLiteral("Firmware version"),
              meter.firmwareVersion.isEmpty() ? QStringLiteral("unknown") : meter.firmwareVersion},
             pair);
    if (!meter.name.isEmpty())
        page.row({QStringLiteral("Meter name"), meter.name}, pair);
    if (meter.calibrated.isValid())
        page.row({QStringLiteral("Calibrated"), meter.calibrated.toString(Qt::ISODate)}, pair);
    if (!meter.site.isEmpty())
        page.row({QStringLiteral("Site"), meter.site}, pair);
    if (!meter.operatorName.isEmpty())
        page.row({QStringLiteral("Operator"), meter.operatorName}, pair);
    if (!meter.note.isEmpty())
        page.row({QStringLiteral("Note"), meter.note}, pair);
    page.row({QStringLiteral("Limit basis"), s.isPublic
                                                 ? QStringLiteral("Public exposure limit")
                                                 : QStringLiteral("Occupational exposure limit")},
             pair);
    page.row({QStringLiteral("Start"), timed ? Format::localTimeWithOffset(start) : noStamp}, pair);
    page.row({QStringLiteral("End"), timed ? Format::localTimeWithOffset(end) : noStamp}, pair);
    page.skip(14);

    page.text(QStringLiteral("Statistics"), 13, true);
    page.text(timed ? QStringLiteral("Values in percent of the limit; times in local time.")
                    : QStringLiteral("Values in percent of the limit."),
              9, false, QuietColor);
    const QVector<double> table{Margin, Margin + 190, Margin + 290};
    page.row({QStringLiteral("Readings"), QString::number(s.readings)}, table);
    if (s.hasReadings()) {
        page.row({QStringLiteral("Duration"), Format::duration(s.durationSeconds)}, table);
        page.row(
            {QStringLiteral("Peak exposure"), Format::percent(s.peak.value), extremeTime(s.peak)},
            table);
        page.row(
            {QStringLiteral("Peak E-Field"), Format::percent(s.peakE.value), extremeTime(s.peakE)},
            table);
        page.row(
            {QStringLiteral("Peak H-Field"), Format::percent(s.peakH.value), extremeTime(s.peakH)},
            table);
        page.row({QStringLiteral("Mean exposure (time-weighted)"), Format::percent(s.mean)}, table);
        page.row({QStringLiteral("Highest six-minute average"),
                  Format::percent(s.maxSixMinAvg.value), extremeTime(s.maxSixMinAvg)},
                 table);
        page.row({QStringLiteral("Time above the limit"), Format::duration(s.secondsAboveLimit)},
                 table);
        page.skip(14);

        page.text(QStringLiteral("Time per alarm state"), 13, true);
        for (int state = 0; state < FieldStatistics::AlarmStates; ++state) {
            const qint64 seconds = s.secondsInAlarm[size_t(state)];
            const QString share =
                s.durationSeconds > 0
                    ? QStringLiteral("%1 % of the time")
                          .arg(100.0 * double(seconds) / double(s.durationSeconds), 0, 'f', 1)
                    : QString();
            page.row({QStringLiteral("State %1 (%2)")
                          .arg(state)
                          .arg(LimitBasis::alarmRange(state, s.isPublic)),
                      Format::duration(seconds), share},
                     table);
        }
        page.skip(18);

        page.text(QStringLiteral("Exposure over the whole recording"), 13, true);
        page.text(QStringLiteral("Percent of the limit against %1; the red line is the limit "
                                 "(100 %).")
                      .arg(timed ? QStringLiteral("local time")
                                 : QStringLiteral("the seconds since the recording began")),
                  9, false, QuietColor);
        const QRectF chart(Margin, page.y() + 4, PageWidth - 2 * Margin, 260);
        painter.setPen(TextColor);
        ReportChart::paint(&painter, chart, readings, s.isPublic,
                           timed ? std::vector<qint64>() : entry.secondsSinceStart());
    } else {
        page.text(QStringLiteral("The recording holds no readings."), BodySize);
    }
    painter.end();
    buffer.close();
    return document;
}
