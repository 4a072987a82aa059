// SPDX-License-Identifier: GPL-3.0-or-later
// Where the frameless window opens and how its edges resize it, as geometry alone: the first
// place fits the screen's available area, and a drag never makes it smaller than its minimum.

#include "WindowPlacement.h"

#include <QTest>

class WindowPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void resized_data();
    void resized();
};

void WindowPlacementTest::fit_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    const QRect none;
    // The default size, in the middle of a screen that holds it.
    QTest::newRow("default on a large screen")
        << none << QRect(0, 0, 1920, 1040) << QRect(390, 186, 1140, 667);
    // A 1024x600 screen: the whole available area, nothing off-screen.
    QTest::newRow("default on a small screen")
        << none << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600);
    // A panel on the left and at the top: the area starts there.
    QTest::newRow("default beside panels")
        << none << QRect(64, 32, 960, 568) << QRect(64, 32, 960, 568);
    QTest::newRow("saved place kept")
        << QRect(100, 50, 900, 500) << QRect(0, 0, 1920, 1040) << QRect(100, 50, 900, 500);
    // Saved on a larger screen: shrunk to the area and moved into it.
    QTest::newRow("saved larger than the screen")
        << QRect(300, 200, 1600, 900) << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600);
    QTest::newRow("saved off the right and bottom")
        << QRect(900, 500, 800, 500) << QRect(0, 0, 1024, 600) << QRect(224, 100, 800, 500);
    QTest::newRow("saved off the left and top")
        << QRect(-300, -40, 800, 500) << QRect(0, 0, 1024, 600) << QRect(0, 0, 800, 500);
    // A saved size below the minimum (an older version's) grows to it.
    QTest::newRow("saved below the minimum")
        << QRect(10, 10, 300, 200) << QRect(0, 0, 1920, 1040) << QRect(10, 10, 760, 480);
    // A screen smaller than the minimum: the area wins, the window stays whole on it.
    QTest::newRow("screen below the minimum")
        << QRect(0, 0, 800, 500) << QRect(0, 0, 640, 400) << QRect(0, 0, 640, 400);
}

void WindowPlacementTest::fit()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::fit(saved, WindowPlacement::DefaultSize, WindowPlacement::MinimumSize,
                                  available),
             expected);
}

void WindowPlacementTest::resized_data()
{
    QTest::addColumn<int>("edges");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    // From QRect(100, 100, 1000, 600), minimum 760x480.
    QTest::newRow("right wider") << int(Qt::RightEdge) << QPoint(50, 30)
                                 << QRect(100, 100, 1050, 600);
    QTest::newRow("bottom shorter")
        << int(Qt::BottomEdge) << QPoint(10, -60) << QRect(100, 100, 1000, 540);
    // The left and top edges move; the right and bottom stay.
    QTest::newRow("left narrower")
        << int(Qt::LeftEdge) << QPoint(40, 0) << QRect(140, 100, 960, 600);
    QTest::newRow("top taller") << int(Qt::TopEdge) << QPoint(0, -20) << QRect(100, 80, 1000, 620);
    QTest::newRow("bottom right corner")
        << int(Qt::BottomEdge | Qt::RightEdge) << QPoint(-100, -50) << QRect(100, 100, 900, 550);
    QTest::newRow("top left corner")
        << int(Qt::TopEdge | Qt::LeftEdge) << QPoint(-30, 40) << QRect(70, 140, 1030, 560);
    // Dragged past the minimum: stops at it, the opposite edges where they were.
    QTest::newRow("right past the minimum")
        << int(Qt::RightEdge) << QPoint(-900, 0) << QRect(100, 100, 760, 600);
    QTest::newRow("left past the minimum")
        << int(Qt::LeftEdge) << QPoint(900, 0) << QRect(340, 100, 760, 600);
    QTest::newRow("top past the minimum")
        << int(Qt::TopEdge) << QPoint(0, 500) << QRect(100, 220, 1000, 480);
}

void WindowPlacementTest::resized()
{
    QFETCH(int, edges);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::resized(QRect(100, 100, 1000, 600), edges, delta,
                                      WindowPlacement::MinimumSize),
             expected);
}

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "tst_windowplacement.moc"
