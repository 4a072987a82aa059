// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chart.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace {
// Assumed when the card cannot be asked (no OpenGL, or another graphics interface): every
// card of the last decade takes this, and a software image of it is still modest.
constexpr int AssumedMaximumTextureSide = 8192;
} // namespace

Chart::Chart(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Painting into an image, not a framebuffer, gives the raster engine's antialiasing.
    setRenderTarget(QQuickPaintedItem::Image);
}

Chart::~Chart() = default;

void Chart::setChart(ChartBase* chart)
{
    if (chart == m_chart)
        return;
    if (m_chart)
        disconnect(m_chart, nullptr, this, nullptr);
    m_chart = chart;
    if (chart) {
        connect(chart, &ChartBase::changed, this, &Chart::onChartChanged);
        connect(chart, &QObject::destroyed, this, &Chart::onChartChanged);
    }
    emit chartChanged();
    update();
}

void Chart::onChartChanged()
{
    update();
}

void Chart::paint(QPainter* painter)
{
    if (!m_chart)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    m_chart->paint(painter, QRectF(0, 0, width(), height()));
}

QSize Chart::limitedTextureSize(const QSizeF& itemSize, qreal pixelRatio, int maximumSide)
{
    if (maximumSide <= 0 || pixelRatio <= 0)
        return QSize();
    const double deviceWidth = itemSize.width() * pixelRatio;
    const double deviceHeight = itemSize.height() * pixelRatio;
    if (deviceWidth <= maximumSide && deviceHeight <= maximumSide)
        return QSize();
    // Qt multiplies the texture size by the pixel ratio again.
    const double width = std::min(deviceWidth, double(maximumSide)) / pixelRatio;
    const double height = std::min(deviceHeight, double(maximumSide)) / pixelRatio;
    return QSize(std::max(1, int(std::floor(width))), std::max(1, int(std::floor(height))));
}

QSGNode* Chart::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    // Runs on the render thread while the item's thread waits, so the item may be changed.
    if (m_maximumTextureSide == 0) {
        GLint side = 0;
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            context->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        m_maximumTextureSide = side > 0 ? side : AssumedMaximumTextureSide;
    }
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    setTextureSize(limitedTextureSize(size(), ratio, m_maximumTextureSide));
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
}
