// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

class QWindow;

// Where the frameless main window lies and how large it is: the first size fits the screen's
// available area (the default where it fits, smaller where it does not), the edges and the
// corner resize it, a double click on the header maximises and restores it, and the place is
// remembered for the next start (QSettings "window/geometry", "window/maximised").
//
// Maximising sets the window to the screen's available area itself: a frameless window that the
// system maximises covers the task bar on some desktops, and with no window manager it does not
// change at all.
class WindowPlacement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool maximised READ isMaximised NOTIFY maximisedChanged)
    // The smallest the window may become on its screen.
    Q_PROPERTY(QSize minimumSize READ minimumSize NOTIFY windowChanged)

public:
    // The window's size where the screen has room for it, and the smallest it may become.
    static constexpr QSize DefaultSize{1140, 667};
    static constexpr QSize MinimumSize{760, 480};

    explicit WindowPlacement(QObject* parent = nullptr);
    ~WindowPlacement() override;

    QObject* window() const;
    void setWindow(QObject* window);
    bool isMaximised() const { return m_maximised; }
    QSize minimumSize() const { return m_minimum; }

    // The window's first geometry: the saved one moved and shrunk into the available area, or
    // with none the default size (shrunk to the area) in its middle.
    static QRect fit(const QRect& saved, const QSize& preferred, const QSize& minimum,
                     const QRect& available);
    // The geometry after the edges (Qt::Edges) were dragged by delta from start: never smaller
    // than minimum, the opposite edges staying where they are.
    static QRect resized(const QRect& start, int edges, const QPoint& delta, const QSize& minimum);

    // A press on an edge or the corner (Qt::Edges): the system's own resize where it has one;
    // false when the window follows resizeTo() instead.
    Q_INVOKABLE bool startSystemResize(int edges);
    // The manual resize: the drag's movement in screen coordinates since the press.
    Q_INVOKABLE void beginResize();
    Q_INVOKABLE void resizeTo(int edges, const QPoint& delta);
    // The header's double click.
    Q_INVOKABLE void toggleMaximised();

signals:
    void windowChanged();
    void maximisedChanged();

private:
    void place();
    void scheduleSave();
    void save() const;
    QRect availableArea() const;

    QPointer<QWindow> m_window;
    bool m_maximised = false;
    // The geometry the window returns to when restored.
    QRect m_normal;
    QRect m_resizeStart;
    QSize m_minimum = MinimumSize;
    QTimer m_saveTimer;
};
