// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads where a line of one colour lies in a rendered image. Images are painted on a
// transparent background, so a pixel's alpha is how much of it the line covers and its
// un-premultiplied colour is the line's colour.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cmath>
#include <limits>

class ImageProbe
{
public:
    explicit ImageProbe(const QImage& image) : m_image(image.convertToFormat(QImage::Format_ARGB32))
    {
    }

    const QImage& image() const { return m_image; }

    // How much of pixel (x, y) the colour covers, 0 to 255; 0 for another colour.
    int coverage(int x, int y, const QColor& colour) const
    {
        if (!m_image.rect().contains(x, y))
            return 0;
        const QRgb pixel = m_image.pixel(x, y);
        if (qAlpha(pixel) < 24)
            return 0;
        const int distance = std::abs(qRed(pixel) - colour.red()) +
                             std::abs(qGreen(pixel) - colour.green()) +
                             std::abs(qBlue(pixel) - colour.blue());
        return distance <= 60 ? qAlpha(pixel) : 0;
    }

    // The coverage-weighted centre (pixel centres at .5) of the colour in column x; NaN when
    // the colour is not there.
    double centreInColumn(int x, const QColor& colour) const
    {
        double weight = 0, sum = 0;
        for (int y = 0; y < m_image.height(); ++y) {
            const int c = coverage(x, y, colour);
            weight += c;
            sum += c * (y + 0.5);
        }
        return weight > 0 ? sum / weight : std::numeric_limits<double>::quiet_NaN();
    }

    // The rows of column x that the colour touches.
    int rowsInColumn(int x, const QColor& colour) const
    {
        int rows = 0;
        for (int y = 0; y < m_image.height(); ++y)
            rows += coverage(x, y, colour) > 0;
        return rows;
    }

    // The topmost and bottommost row of column x that the colour covers at least half; -1
    // when there is none.
    int topInColumn(int x, const QColor& colour) const
    {
        for (int y = 0; y < m_image.height(); ++y) {
            if (coverage(x, y, colour) >= 128)
                return y;
        }
        return -1;
    }
    int bottomInColumn(int x, const QColor& colour) const
    {
        for (int y = m_image.height() - 1; y >= 0; --y) {
            if (coverage(x, y, colour) >= 128)
                return y;
        }
        return -1;
    }

    // Pixels of the colour within rect.
    int count(const QRect& rect, const QColor& colour) const
    {
        int n = 0;
        const QRect r = rect & m_image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x)
                n += coverage(x, y, colour) > 0;
        }
        return n;
    }

    // Pixels of any colour outside rect.
    int paintedOutside(const QRect& rect) const
    {
        int n = 0;
        for (int y = 0; y < m_image.height(); ++y) {
            for (int x = 0; x < m_image.width(); ++x)
                n += !rect.contains(x, y) && qAlpha(m_image.pixel(x, y)) > 0;
        }
        return n;
    }

private:
    QImage m_image;
};
