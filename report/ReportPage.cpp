// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportPage.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

// Keeps a vertical position on an A4 page and writes report content downwards from it. Text, row
// and heading calls paint at that position only if there is a painter, but move it by the same
// amount either way, so a measuring pass breaks pages where the painting pass will. The
// coordinates are points: a writer prepared by setUp needs its painter scaled once by
// scaleToPoints before anything is painted.
constexpr int Resolution = 300; // dpi of the PDF's coordinates
constexpr double LogoWidth = 150.0;
constexpr double LogoHeight = 60.0;

} // namespace

const QColor ReportPage::TextColor(0x22, 0x22, 0x22);
const QColor ReportPage::QuietColor(0x77, 0x77, 0x77);
const QColor ReportPage::RuleColor(0xcc, 0xcc, 0xcc);

void ReportPage::text(const QString& text, double size, bool bold, const QColor& color,
                      double width)
{
    if (m_painter) {
        setFont(size, bold);
        m_painter->setPen(color);
        // The line is 1.6 times the font size high, and a width of 0 stands for the space between
        // the margins, 595 - 2 * 42 = 511.
        const QRectF box(Margin, m_y, width > 0 ? width : Width - 2 * Margin, size * 1.6);
        m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                            QFontMetricsF(m_painter->font(), m_painter->device())
                                .elidedText(text, Qt::ElideRight, box.width()));
    }
    m_y += size * 1.6;
}

void ReportPage::row(const QStringList& cells, const QVector<double>& columns, bool bold)
{
    if (m_painter) {
        setFont(BodySize, bold);
        m_painter->setPen(TextColor);
        const QFontMetricsF metrics(m_painter->font(), m_painter->device());
        for (int i = 0; i < cells.size() && i < columns.size(); ++i) {
            // A cell reaches to the next column less a 6 pt gap, the last one to the right margin;
            // cells beyond the last column are dropped.
            const double right = i + 1 < columns.size() ? columns.at(i + 1) : Width - Margin;
            const QRectF box(columns.at(i), m_y, right - columns.at(i) - 6, RowHeight);
            m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                                metrics.elidedText(cells.at(i), Qt::ElideRight, box.width()));
        }
    }
    m_y += RowHeight;
    if (m_painter) {
        m_painter->setPen(QPen(RuleColor, 0.5));
        m_painter->drawLine(QPointF(Margin, m_y), QPointF(Width - Margin, m_y));
    }
}

void ReportPage::heading(const QString& title, const QString& organisation, const QImage& logo)
{
    if (!logo.isNull() && m_painter) {
        const QSizeF size = QSizeF(logo.size()).scaled(LogoWidth, LogoHeight, Qt::KeepAspectRatio);
        m_painter->drawImage(
            QRectF(Width - Margin - size.width(), m_y, size.width(), size.height()), logo);
    }
    const double top = m_y;
    // The headings beside the logo, the rest under it.
    const double besideLogo = logo.isNull() ? 0.0 : Width - 2 * Margin - LogoWidth - 12;
    if (!organisation.isEmpty())
        text(organisation, 18, true, TextColor, besideLogo);
    text(title, organisation.isEmpty() ? 18 : 13, true, TextColor, besideLogo);
    // Takes the logo's full box even without a painter: from y = 42 the page goes on at 106 or
    // lower.
    if (!logo.isNull())
        m_y = std::max(m_y, top + LogoHeight + 4);
}

void ReportPage::pageNumber(int page, int pages)
{
    if (!m_painter)
        return;
    setFont(9, false);
    m_painter->setPen(QuietColor);
    // A fixed place below Bottom, so the number can be painted whatever the current position is.
    const QRectF box(Margin, Bottom + 10, Width - 2 * Margin, 14);
    m_painter->drawText(box, Qt::AlignHCenter | Qt::AlignVCenter,
                        QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

void ReportPage::setUp(QPdfWriter* writer)
{
    writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer->setResolution(Resolution);
    writer->setCreator(QStringLiteral("Korvane"));
}

void ReportPage::scaleToPoints(QPainter* painter)
{
    painter->scale(Resolution / 72.0, Resolution / 72.0);
}

void ReportPage::setFont(double size, bool bold)
{
    QFont font = m_painter->font();
    // Pixel sizes follow the painter's scale, so a pixel is a point here; setPointSize would apply
    // the resolution a second time. Fractions of the size are cut off.
    font.setPixelSize(int(size));
    font.setBold(bold);
    m_painter->setFont(font);
}
