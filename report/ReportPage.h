// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QVector>

class QPainter;
class QPdfWriter;

// Lines of text and table rows written down an A4 page of a report, in points (1/72 inch:
// the page is 595 x 842, with 42 pt margins), and the page furniture the reports share.
//
// A page without a painter only measures: it moves down as if it painted, so that a report can
// lay out its pages (and count them) before it paints any.
class ReportPage
{
public:
    static constexpr double Width = 595.0;
    static constexpr double Height = 842.0;
    static constexpr double Margin = 42.0;
    static constexpr double BodySize = 10.0;
    static constexpr double RowHeight = 15.0;
    // Where the body of a page ends: above the bottom margin, which holds the page number.
    static constexpr double Bottom = Height - Margin;
    static const QColor TextColor;
    static const QColor QuietColor;
    static const QColor RuleColor;

    explicit ReportPage(QPainter* painter) : m_painter(painter) {}

    double y() const { return m_y; }
    void skip(double points) { m_y += points; }
    // Back to the top, for the next page.
    void restart() { m_y = Margin; }

    // A line of text, cut short with "..." where it is wider than width (0: the page's).
    void text(const QString& text, double size, bool bold = false, const QColor& color = TextColor,
              double width = 0);
    // A row of cells starting at the given x positions, each cut short with "..." where it
    // does not fit, and a rule under it.
    void row(const QStringList& cells, const QVector<double>& columns, bool bold = false);

    // The first lines of a report: the organisation's name (empty: none) over the title, and its
    // logo (null: none) in the top right corner, scaled into 150 x 60 pt; the page goes on
    // under both.
    void heading(const QString& title, const QString& organisation, const QImage& logo);

    // "Page i of n", centred in the bottom margin.
    void pageNumber(int page, int pages);

    // Sets the writer up as every report is: A4 portrait, no margins of its own, 300 dpi.
    static void setUp(QPdfWriter* writer);
    // Makes the painter (on a writer set up by setUp) paint in points.
    static void scaleToPoints(QPainter* painter);

private:
    void setFont(double size, bool bold);

    QPainter* m_painter;
    double m_y = Margin;
};
