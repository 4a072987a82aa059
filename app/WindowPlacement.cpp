// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <algorithm>

namespace {

// Restores a window's place, resizes and maximises it, and stores where it ends up. setWindow()
// has place() apply the saved geometry and then connects the window's geometry signals to
// scheduleSave(), which notes the normal geometry and restarts a timer; save() runs when that
// expires, or in the destructor. m_maximised decides whether a change counts as the normal
// geometry, so the order in which it is set matters. fit() and resized() only calculate
// rectangles.
const QString GeometryKey = QStringLiteral("window/geometry");
const QString MaximisedKey = QStringLiteral("window/maximised");
// A move or resize is saved once the window has stood still this long.
constexpr int SaveDelayMs = 500;

// A size of 700 x 900 with the minimum 760 x 480 and the maximum 1024 x 768 becomes 760 x 768.
QSize bounded(const QSize& size, const QSize& minimum, const QSize& maximum)
{
    // The area wins over the minimum: a screen smaller than the minimum still shows the whole
    // window.
    return QSize(std::min(std::max(size.width(), minimum.width()), maximum.width()),
                 std::min(std::max(size.height(), minimum.height()), maximum.height()));
}

} // namespace

// Before C++17 these members need a definition outside the class once they are bound to a
// reference, as when passed to fit().
constexpr QSize WindowPlacement::DefaultSize;
constexpr QSize WindowPlacement::MinimumSize;

WindowPlacement::WindowPlacement(QObject* parent) : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowPlacement::save);
}

WindowPlacement::~WindowPlacement()
{
    // A change younger than the delay would otherwise be lost on closing.
    if (m_saveTimer.isActive())
        save();
}

QObject* WindowPlacement::window() const
{
    return m_window;
}

void WindowPlacement::setWindow(QObject* window)
{
    auto* w = qobject_cast<QWindow*>(window);
    if (w == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = w;
    if (m_window) {
        // Comes before the connections, so that the geometry set in there does not arrive in
        // scheduleSave() as a move.
        place();
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                            &QWindow::heightChanged})
            connect(m_window, signal, this, &WindowPlacement::scheduleSave);
    }
    emit windowChanged();
}

QRect WindowPlacement::fit(const QRect& saved, const QSize& preferred, const QSize& minimum,
                           const QRect& available)
{
    if (!available.isValid())
        return saved.isValid() ? saved : QRect(QPoint(0, 0), preferred);
    if (!saved.isValid()) {
        // No minimum here, the preferred size is only shrunk: 1140 x 667 on an area of 1024 x 768
        // becomes 1024 x 667.
        const QSize size = bounded(preferred, QSize(0, 0), available.size());
        QRect placed(QPoint(0, 0), size);
        placed.moveCenter(available.center());
        return placed;
    }
    // The size is settled first, as the moves rely on a rectangle no larger than the area. QRect's
    // right() is left + width - 1, hence the + 1 below: on an area from 0 to 1919, a window 1140
    // wide saved at 1500 moves to 780.
    QRect placed(saved.topLeft(), bounded(saved.size(), minimum, available.size()));
    // Moved in from every side it sticks out of (a screen taken away, a smaller one).
    placed.moveLeft(std::max(available.left(),
                             std::min(placed.left(), available.right() - placed.width() + 1)));
    placed.moveTop(std::max(available.top(),
                            std::min(placed.top(), available.bottom() - placed.height() + 1)));
    return placed;
}

QRect WindowPlacement::resized(const QRect& start, int edges, const QPoint& delta,
                               const QSize& minimum)
{
    QRect r = start;
    // Each edge stops where the opposite one leaves the minimum: from left 100 and right 899 with
    // a minimum width of 760, a drag by 100 stops at 140 instead of 200.
    if (edges & Qt::LeftEdge)
        r.setLeft(std::min(start.left() + delta.x(), start.right() - minimum.width() + 1));
    if (edges & Qt::RightEdge)
        r.setRight(std::max(start.right() + delta.x(), start.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        r.setTop(std::min(start.top() + delta.y(), start.bottom() - minimum.height() + 1));
    if (edges & Qt::BottomEdge)
        r.setBottom(std::max(start.bottom() + delta.y(), start.top() + minimum.height() - 1));
    return r;
}

QRect WindowPlacement::availableArea() const
{
    QScreen* screen = m_window ? m_window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowPlacement::place()
{
    // Uses the application's organisation and name, which must be set before a window is given to
    // this object.
    QSettings settings;
    const QRect saved = settings.value(GeometryKey).toRect();
    // The screen the saved place lies on, when it is still there.
    if (saved.isValid())
        if (QScreen* screen = QGuiApplication::screenAt(saved.center()))
            m_window->setScreen(screen);
    // Asked after setScreen(), so that it is the area of the screen the window goes to.
    const QRect area = availableArea();
    m_normal = fit(saved, DefaultSize, MinimumSize, area);
    // Shrinks with the screen, or the limit would push the window out of the area: 700 x 900 gives
    // 700 x 480.
    m_minimum = QSize(std::min(MinimumSize.width(), area.width()),
                      std::min(MinimumSize.height(), area.height()));
    m_window->setMinimumSize(m_minimum);
    m_window->setGeometry(m_normal);
    if (settings.value(MaximisedKey, false).toBool())
        toggleMaximised();
}

bool WindowPlacement::startSystemResize(int edges)
{
    if (!m_window || m_maximised)
        return false;
    return m_window->startSystemResize(Qt::Edges(edges));
}

void WindowPlacement::beginResize()
{
    // resizeTo() measures from this rectangle and not from the last step, so a drag past the
    // minimum and back brings the edge back under the pointer.
    if (m_window)
        m_resizeStart = m_window->geometry();
}

void WindowPlacement::resizeTo(int edges, const QPoint& delta)
{
    if (!m_window || m_maximised || !m_resizeStart.isValid())
        return;
    m_window->setGeometry(resized(m_resizeStart, edges, delta, m_minimum));
}

void WindowPlacement::toggleMaximised()
{
    if (!m_window)
        return;
    if (m_maximised) {
        // Cleared before setGeometry(), so that scheduleSave() takes the restored geometry for the
        // normal one. fit() is applied again because the screen may have changed meanwhile.
        m_maximised = false;
        m_window->setGeometry(fit(m_normal, DefaultSize, MinimumSize, availableArea()));
    } else {
        // Kept, and the flag set, before the window fills the area; otherwise its signals would
        // overwrite m_normal with the area and leave nothing to restore.
        m_normal = m_window->geometry();
        m_maximised = true;
        m_window->setGeometry(availableArea());
    }
    emit maximisedChanged();
    scheduleSave();
}

void WindowPlacement::scheduleSave()
{
    if (m_window && !m_maximised)
        m_normal = m_window->geometry();
    // Starting a running timer begins the delay again, so a whole drag ends in one save.
    m_saveTimer.start();
}

void WindowPlacement::save() const
{
    QSettings settings;
    // The normal geometry is stored even while maximised, so the next start can place the window
    // there first, then maximise it, and still restore it.
    settings.setValue(GeometryKey, m_normal);
    settings.setValue(MaximisedKey, m_maximised);
}
