// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a small screen (the run's X server is 1024x600): it opens whole on the screen
// with every control of the header and footer in reach, its edges and corner resize it, a double
// click on the header maximises and restores it, and the next start finds it where it was left
// (KORVANE_GUI_PLACEMENT_FILE carries the geometry from the first run to the second).

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

class WindowTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void fitsTheScreen();
    void resizesByTheEdges_data();
    void resizesByTheEdges();
    void keepsTheMinimum();
    void maximisesByDoubleClick();
    void remembersPlacement();
    void closeEndsProgram() { closeWindow(); }

private:
    QRect available() const { return m_driver->window()->screen()->availableGeometry(); }
    // The item's rectangle on the screen.
    QRect onScreen(const QQuickItem* item) const;
    // Drags the window's resize grip by delta, as a person does with the mouse.
    bool dragGrip(const QString& grip, const QPoint& delta);
    // Every control of the header and footer, and the field pane's PDF button, lies on the
    // screen and inside the window.
    void everyControlInReach();
};

QRect WindowTest::onScreen(const QQuickItem* item) const
{
    const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
    return QRect(topLeft.toPoint(), QSize(int(item->width()), int(item->height())));
}

bool WindowTest::dragGrip(const QString& grip, const QPoint& delta)
{
    QQuickItem* area = m_driver->item(QStringLiteral("resize_") + grip);
    if (!area || !area->isVisible())
        return false;
    QQuickWindow* window = m_driver->window();
    const QPoint from = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
    QTest::mouseMove(window, from);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    // In two steps: the window follows each movement from where the press was.
    const QPoint globalFrom = window->mapToGlobal(from);
    for (const QPoint& step : {delta / 2, delta}) {
        QTest::mouseMove(window, window->mapFromGlobal(globalFrom + step));
        QTest::qWait(50);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier,
                        window->mapFromGlobal(globalFrom + delta));
    return true;
}

void WindowTest::everyControlInReach()
{
    const QRect screen = m_driver->window()->screen()->geometry();
    const QRect window = m_driver->window()->geometry();
    for (const QString& name :
         {QStringLiteral("globeButton"), QStringLiteral("exportButton"),
          QStringLiteral("resetButton"), QStringLiteral("clearButton"),
          QStringLiteral("settingsButton"), QStringLiteral("minimiseButton"),
          QStringLiteral("closeButton"), QStringLiteral("versionLabel"),
          QStringLiteral("connectionLabel"), QStringLiteral("savePdfButton")}) {
        QQuickItem* item = name == QStringLiteral("savePdfButton") ? m_driver->viewItem(name)
                                                                   : m_driver->item(name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        const QRect rect = onScreen(item);
        QVERIFY2(screen.contains(rect) && window.contains(rect),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                .arg(name)
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())));
    }
}

void WindowTest::fitsTheScreen()
{
    // The run's screen is the small one; nothing takes space from it.
    QCOMPARE(m_driver->window()->screen()->geometry().size(), QSize(1024, 600));
    QVERIFY(showStoredFieldRecording() > 0);
    QCOMPARE(m_driver->window()->geometry(), available());
    // The layout follows the window: the bars span its width, the footer ends at its bottom.
    QQuickItem* header = m_driver->item(QStringLiteral("rowHeader"));
    QQuickItem* footer = m_driver->item(QStringLiteral("rowFooter"));
    QCOMPARE(int(header->width()), m_driver->window()->width());
    QCOMPARE(int(footer->y() + footer->height()), m_driver->window()->height());
    everyControlInReach();
    m_driver->screenshot(QStringLiteral("window-1024x600"));

    // The round window buttons say what they do.
    QCOMPARE(m_driver->item(QStringLiteral("minimiseButton"))->property("tooltip").toString(),
             QStringLiteral("Minimise"));
    QCOMPARE(m_driver->item(QStringLiteral("closeButton"))->property("tooltip").toString(),
             QStringLiteral("Close"));
}

void WindowTest::resizesByTheEdges_data()
{
    QTest::addColumn<QString>("grip");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("change"); // added to x, y, width, height

    QTest::newRow("bottom right corner")
        << "bottomRight" << QPoint(-160, -80) << QRect(0, 0, -160, -80);
    QTest::newRow("left edge") << "left" << QPoint(40, 0) << QRect(40, 0, -40, 0);
    QTest::newRow("top edge") << "top" << QPoint(0, 20) << QRect(0, 20, 0, -20);
    QTest::newRow("right edge back") << "right" << QPoint(60, 0) << QRect(0, 0, 60, 0);
}

void WindowTest::resizesByTheEdges()
{
    QFETCH(QString, grip);
    QFETCH(QPoint, delta);
    QFETCH(QRect, change);

    QQuickWindow* window = m_driver->window();
    const QRect before = window->geometry();
    QVERIFY(dragGrip(grip, delta));
    const QRect expected(before.x() + change.x(), before.y() + change.y(),
                         before.width() + change.width(), before.height() + change.height());
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), expected, UiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(int(m_driver->item(QStringLiteral("rowHeader"))->width()),
                              window->width(), UiTimeout);
    everyControlInReach();
}

void WindowTest::keepsTheMinimum()
{
    QQuickWindow* window = m_driver->window();
    const QRect before = window->geometry();
    QVERIFY(dragGrip(QStringLiteral("bottomRight"), QPoint(-600, -400)));
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(760, 480), UiTimeout);
    QCOMPARE(window->position(), before.topLeft());
    everyControlInReach();
    m_driver->screenshot(QStringLiteral("window-smallest"));
    QVERIFY(dragGrip(QStringLiteral("bottomRight"), QPoint(120, 40)));
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(880, 520), UiTimeout);
}

void WindowTest::maximisesByDoubleClick()
{
    QQuickWindow* window = m_driver->window();
    const QRect normal = window->geometry();
    QQuickItem* header = m_driver->item(QStringLiteral("headerArea"));
    QVERIFY(header);
    // Between the title and the meter's buttons: the header itself, no button.
    const QPoint free = header->mapToScene(QPointF(header->width() * 0.4, 8)).toPoint();
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, free);
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), available(), UiTimeout);
    QVERIFY(m_driver->find(QStringLiteral("windowPlacement"))->property("maximised").toBool());
    // Maximised, the edges do not resize it.
    QVERIFY(!m_driver->item(QStringLiteral("resize_right"))->isVisible());
    everyControlInReach();

    const QPoint again = header->mapToScene(QPointF(header->width() * 0.4, 8)).toPoint();
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, again);
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), normal, UiTimeout);
    QVERIFY(!m_driver->find(QStringLiteral("windowPlacement"))->property("maximised").toBool());
}

void WindowTest::remembersPlacement()
{
    const QString file = qEnvironmentVariable("KORVANE_GUI_PLACEMENT_FILE");
    QVERIFY(!file.isEmpty());
    QFile placement(file);
    QQuickWindow* window = m_driver->window();
    if (!placement.exists()) {
        // The first run: the place it leaves, for the second.
        QVERIFY(window->geometry() != available());
        QVERIFY(placement.open(QIODevice::WriteOnly));
        const QRect g = window->geometry();
        placement.write(QStringLiteral("%1 %2 %3 %4")
                            .arg(g.x())
                            .arg(g.y())
                            .arg(g.width())
                            .arg(g.height())
                            .toUtf8());
        return;
    }
    QVERIFY(placement.open(QIODevice::ReadOnly));
    const QStringList parts = QString::fromUtf8(placement.readAll()).split(QLatin1Char(' '));
    QCOMPARE(parts.size(), 4);
    const QRect left(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    QCOMPARE(window->geometry(), left);
    QVERIFY(showStoredFieldRecording() > 0);
    everyControlInReach();
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv, [](ScreenDriver* driver) { return new WindowTest(driver); });
}

#include "tst_window.moc"
