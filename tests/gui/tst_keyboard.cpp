// SPDX-License-Identifier: GPL-3.0-or-later
// The program from the keyboard, as a person works it: the index walked with the arrow and page
// keys (the recording shown follows), Tab through the header, the index and the pane with the
// focus in sight, the shortcuts that the buttons' tooltips name, and Escape out of the views
// and dialogs that have a way back.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "DataEntry.h"
#include "FieldDataEntry.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QToolTip>

namespace {

// A step of the walk that stands for a whole page of the index, or its whole length.
constexpr int PageUp = -1000;
// PageUp and PageDown are recognised by comparing for equality and never added as they stand, so
// they only have to differ from every real step.
constexpr int PageDown = 1000;
// ToStart and ToEnd are added to the starting row and then limited to the index, so they must be
// larger than any index is long: 3 - 100000 ends at row 0.
constexpr int ToStart = -100000;
constexpr int ToEnd = 100000;

} // namespace

// The slots run in the order declared, and one with a partner ending in _data runs once for each
// row of that table. Slots that change the zoom set it back to 1.0 at their end, as later ones
// start from that state. The helpers are private but not slots, so Qt Test does not take them for
// tests.
class KeyboardTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void indexHasTheFocus();
    void walksIndexWithKeys_data();
    void walksIndexWithKeys();
    void tabWalksHeaderIndexAndPane();
    void zoomShortcuts_data();
    void zoomShortcuts();
    void copyShortcuts_data();
    void copyShortcuts();
    void savesPdfThroughDialog();
    void exportShortcutOpensFolderDialog();
    void escapeLeavesViews_data();
    void escapeLeavesViews();
    void tooltipsNameShortcuts_data();
    void tooltipsNameShortcuts();
    // Stays behind the other slots, which need the window open.
    void closeEndsProgram() { closeWindow(); }

private:
    // The window has the keyboard (after a dialog, say), as when a person clicks into it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The control that has the keyboard's focus: the index for any of its rows.
    QQuickItem* focusedControl() const;
    QString focusName() const;
    // Shows a stored (finished) field recording, selected with the mouse, loaded; its row.
    int showStoredField();
};

void KeyboardTest::press(int key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to the window and not to a chosen item, so it takes the way of a real one: to a
    // shortcut or to whatever has the focus. The tables hold keys as int, hence the cast.
    QTest::keyClick(m_driver->window(), Qt::Key(key), modifiers);
}

QQuickItem* KeyboardTest::focusedControl() const
{
    QQuickItem* focused = m_driver->window()->activeFocusItem();
    // A focused row lies inside the list, so the parents are searched upwards for it. If the list
    // is not among them, the focused item itself is the answer; with no focus the loop does not
    // run and the result is null.
    for (QQuickItem* item = focused; item; item = item->parentItem())
        if (item->objectName() == QLatin1String("indexList"))
            return item;
    return focused;
}

QString KeyboardTest::focusName() const
{
    const QQuickItem* focused = focusedControl();
    // Without any focus the name is empty, so a comparison with an expected name fails instead of
    // reading through null.
    return focused ? focused->objectName() : QString();
}

// Reports failure as -1 because QVERIFY returns without a value and cannot be used in a function
// that returns one. Callers check for a row above 0 before they use it.
int KeyboardTest::showStoredField()
{
    if (!waitForIndex())
        return -1;
    const int row = findEntry(DataEntry::Field, 1);
    if (row < 0 || !selectRow(row))
        return -1;
    auto* entry = qobject_cast<DataEntry*>(entries().at(row));
    // The entry has to be loaded first and the pane visible next, each with its own time limit. If
    // loading times out, the pane is not waited for.
    if (!QTest::qWaitFor([entry] { return entry->isLoaded(); }, LoadTimeout) ||
        !QTest::qWaitFor(
            [this] { return m_driver->isViewItemVisible(QStringLiteral("fieldPane")); }, UiTimeout))
        return -1;
    return row;
}

void KeyboardTest::indexHasTheFocus()
{
    QVERIFY(waitForIndex());
    // An item gets the active focus only in an active window, and keys are meant for that window.
    QVERIFY(activateWindow());
    // The index takes the keys as soon as it shows, with nothing selected yet.
    QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("indexList"), UiTimeout);
    // Nothing is selected only as long as no test has picked a recording, which is why this slot
    // stands first.
    QCOMPARE(presenter()->property("mode").toInt(), 0);
    // With no row chosen, Down must go to the first one and not to the second.
    press(Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(presenter()->property("dataEntry").value<QObject*>(),
                              entries().value(0), UiTimeout);
    m_driver->screenshot(QStringLiteral("index-focused"));
}

// Supplies the rows for walksIndexWithKeys, which works out the expected row itself, since the
// length of a page depends on the window's height.
void KeyboardTest::walksIndexWithKeys_data()
{
    // start and the step: rows, or one of the page and end markers; rows from the end are
    // negative starts (-1 the last).
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("step");
    QTest::newRow("Down") << 1 << int(Qt::Key_Down) << 1;
    QTest::newRow("Up") << 2 << int(Qt::Key_Up) << -1;
    // A step of 0 means the key must do nothing: at either end of the index the walk stops and
    // does not wrap round.
    QTest::newRow("Up at the first row") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("Down at the last row") << -1 << int(Qt::Key_Down) << 0;
    QTest::newRow("Page Down") << 0 << int(Qt::Key_PageDown) << PageDown;
    QTest::newRow("Page Up") << -1 << int(Qt::Key_PageUp) << PageUp;
    QTest::newRow("Home") << 3 << int(Qt::Key_Home) << ToStart;
    QTest::newRow("End") << 1 << int(Qt::Key_End) << ToEnd;
}

void KeyboardTest::walksIndexWithKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, step);
    QVERIFY(waitForIndex());
    QVERIFY(activateWindow());
    QQuickItem* list = m_driver->viewItem(QStringLiteral("indexList"));
    QVERIFY(list);
    const int count = entries().size();
    QVERIFY2(count > 8, "too few recordings to walk a page");
    // With 20 recordings a start of -1 becomes row 19.
    const int from = start < 0 ? count + start : start;
    QVERIFY(selectRow(from));
    if (!list->hasActiveFocus())
        list->forceActiveFocus(); // a click on a row leaves the focus where it was
    // Makes sure that the click has set the list's own index, from which the keys count.
    QCOMPARE(list->property("currentIndex").toInt(), from);

    // A page: from the first row in sight to the last, as a person sees them.
    int firstSeen = count;
    // The two limits start the wrong way round, at count and -1, so the first row found in sight
    // replaces both.
    int lastSeen = -1;
    for (int i = 0; i < count; ++i) {
        // A list view creates items only for the rows near its visible part, so a missing item
        // means a row out of sight and is passed over.
        const QQuickItem* row = m_driver->item(QStringLiteral("indexRow%1").arg(i), list);
        if (!row || !row->isVisible())
            continue;
        const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        // The row is measured in the list's coordinates, which takes the scrolling into account. A
        // row cut off at an edge still counts as seen; one that merely touches the edge does not.
        if (r.bottom() > 0 && r.top() < list->height()) {
            firstSeen = qMin(firstSeen, i);
            lastSeen = qMax(lastSeen, i);
        }
    }
    // If every row were in sight, a page would reach as far as Home or End and the test could not
    // tell them apart.
    QVERIFY2(firstSeen > 0 || lastSeen < count - 1, "the whole index is in sight: no page");
    int expected = from + step;
    // The first press goes to the edge of what is in sight, a press at the edge one page further.
    // With rows 0 to 7 in sight, Page Down leads from 0 to 7, and from 7 to 14. Page Up mirrors
    // this: with 12 to 19 in sight it leads from 19 to 12, and from 12 to 5.
    if (step == PageDown)
        expected = from < lastSeen ? lastSeen : from + (lastSeen - firstSeen);
    else if (step == PageUp)
        expected = from > firstSeen ? firstSeen : from - (lastSeen - firstSeen);
    // Brings every step back into the index. With 20 rows, End from row 1 gives 100001 and becomes
    // 19.
    expected = qBound(0, expected, count - 1);
    press(key);
    // Compared without waiting: the list must have moved by the time the key click returns.
    QCOMPARE(list->property("currentIndex").toInt(), expected);
    // The recording shown follows the row, and the row is in sight.
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), entries().at(expected));
    const auto* entry = qobject_cast<DataEntry*>(entries().at(expected));
    const QString pane = entry->type() == DataEntry::Field ? QStringLiteral("fieldPane")
                                                           : QStringLiteral("audioPane");
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(pane), UiTimeout);
    // Looked up again after the key, because the item of a row that was out of sight may not have
    // existed before.
    QQuickItem* row = m_driver->item(QStringLiteral("indexRow%1").arg(expected), list);
    QVERIFY(row);
    const QRectF inList = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    // Stricter than the search above: the row must lie in the list completely, with half a pixel
    // allowed for rounding.
    QVERIFY2(inList.top() >= -0.5 && inList.bottom() <= list->height() + 0.5,
             qPrintable(QStringLiteral("row %1 lies at %2..%3 of %4")
                            .arg(expected)
                            .arg(inList.top())
                            .arg(inList.bottom())
                            .arg(list->height())));
}

void KeyboardTest::tabWalksHeaderIndexAndPane()
{
    // The round below fits a pane at zoom 1, where the zoom-out button is off and therefore no
    // stop.
    QVERIFY(showStoredField() > 0);
    QVERIFY(activateWindow());
    QQuickItem* list = m_driver->viewItem(QStringLiteral("indexList"));
    list->forceActiveFocus();
    QQuickWindow* window = m_driver->window();
    // Takes the pointer off the row that was clicked, so that a hover effect there does not get
    // into the pictures.
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 80));

    // One round of Tab from the index, each stop photographed: the stop's place must look
    // different while it has the focus than once the focus has moved on.
    const QStringList round{QStringLiteral("indexList"),      QStringLiteral("advancedButton"),
                            QStringLiteral("zoomInButton"),   QStringLiteral("scalesButton"),
                            QStringLiteral("fitButton"),      QStringLiteral("copyTsvButton"),
                            QStringLiteral("copyCsvButton"),  QStringLiteral("savePdfButton"),
                            QStringLiteral("versionArea"),    QStringLiteral("deviceStatusArea"),
                            QStringLiteral("globeButton"),    QStringLiteral("archiveButton"),
                            QStringLiteral("exportButton"),   QStringLiteral("resetButton"),
                            QStringLiteral("clearButton"),    QStringLiteral("settingsButton"),
                            QStringLiteral("minimiseButton"), QStringLiteral("closeButton")};
    QStringList visited;
    QList<QImage> pictures;
    QList<QRect> places;
    // One pass more than there are stops: 19 for 18 names. The extra one shows that Tab returns to
    // the index, and gives the last stop a later picture to be compared with.
    for (int i = 0; i <= round.size(); ++i) {
        QQuickItem* focused = focusedControl();
        QVERIFY(focused);
        visited << focused->objectName();
        // Gives the window time to draw the new focus before the picture is taken.
        QTest::qWait(50);
        pictures << window->grabWindow();
        // Four pixels are added on every side for a focus frame drawn outside the control: 100 by
        // 30 becomes 108 by 38. The result is cut to the window, so no place reaches beyond its
        // picture.
        places << focused
                      ->mapRectToScene(QRectF(-4, -4, focused->width() + 8, focused->height() + 8))
                      .toAlignedRect()
                      .intersected(QRect(QPoint(0, 0), window->size()));
        if (focused->objectName() == QLatin1String("copyCsvButton"))
            m_driver->screenshot(QStringLiteral("focus-on-csv-button"));
        // Pressed after the picture, also in the last pass. 19 presses over 18 stops leave the
        // focus on the second stop, from which the way back below starts.
        press(Qt::Key_Tab);
    }
    // The order is settled first, since the pictures can be matched to names only if every stop
    // was the expected one.
    QCOMPARE(visited, round + QStringList{round.first()});
    // The same piece of the window is cut from two pictures in a row, one with the focus on the
    // stop and one after it moved on. Equal pieces mean that the focus left no mark.
    for (int i = 0; i < round.size(); ++i)
        QVERIFY2(pictures.at(i).copy(places.at(i)) != pictures.at(i + 1).copy(places.at(i)),
                 qPrintable(QStringLiteral("the focus on %1 cannot be seen").arg(round.at(i))));

    // Shift+Tab goes back.
    QCOMPARE(focusName(), round.at(1));
    // Qt reports Shift+Tab as the key Backtab with Shift held, so both are sent.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), round.first());
    // From the first stop the way back leads round to the last.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), round.last());
}

// A press changes the zoom by 1 within 1 to 10: 1 goes to 2, 3 goes to 2, and at either limit the
// value stays as it is.
void KeyboardTest::zoomShortcuts_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("expected");
    QTest::newRow("Ctrl++ zooms in") << 1.0 << int(Qt::Key_Plus) << 2.0;
    QTest::newRow("Ctrl++ stops at 10") << 10.0 << int(Qt::Key_Plus) << 10.0;
    QTest::newRow("Ctrl+- zooms out") << 3.0 << int(Qt::Key_Minus) << 2.0;
    QTest::newRow("Ctrl+- stops at 1") << 1.0 << int(Qt::Key_Minus) << 1.0;
    QTest::newRow("Ctrl+0 resets") << 6.0 << int(Qt::Key_0) << 1.0;
}

void KeyboardTest::zoomShortcuts()
{
    QFETCH(double, from);
    QFETCH(int, key);
    QFETCH(double, expected);
    QVERIFY(showStoredField() > 0);
    QVERIFY(activateWindow());
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chart = m_driver->viewItem(QStringLiteral("chartArea"));
    QVERIFY(pane && chart);
    // Set directly, so that a row such as the one starting at 10 does not depend on earlier key
    // presses having worked.
    pane->setProperty("zoom", from);
    press(key, Qt::ControlModifier);
    QCOMPARE(pane->property("zoom").toDouble(), expected);
    // At zoom 1 the chart must be scrolled back to its left edge. This is waited for, while the
    // zoom itself must be right at once.
    if (expected == 1.0)
        QTRY_COMPARE_WITH_TIMEOUT(chart->property("contentX").toDouble(), 0.0, UiTimeout);
    // The pane goes back to zoom 1 for the next row and the slots that follow.
    pane->setProperty("zoom", 1.0);
}

// The heading tells the two formats apart: the same names, separated by commas or by tabs.
void KeyboardTest::copyShortcuts_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("heading");
    QTest::newRow("Ctrl+C, CSV") << int(Qt::ControlModifier)
                                 << "# Timestamp,Exposure [Occ %],EField [Occ %],HField [Occ %],"
                                    "Alarm State,6min Avg";
    QTest::newRow("Ctrl+Shift+C, TSV")
        << int(Qt::ControlModifier | Qt::ShiftModifier)
        << "# Timestamp\tExposure [Occ %]\tEField [Occ %]\tHField [Occ %]\tAlarm State\t6min Avg";
}

void KeyboardTest::copyShortcuts()
{
    QFETCH(int, modifiers);
    QFETCH(QString, heading);
    const int row = showStoredField();
    QVERIFY(row > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(row));
    QVERIFY(activateWindow());
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard outlives a row of the table: without clearing, the TSV row could take the text
    // of the CSV row for its own.
    clipboard->clear();
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), UiTimeout);
    // The table holds the modifiers as a plain int, which is turned back into flags here.
    press(Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY_WITH_TIMEOUT(!clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Copied to clipboard")));
    const QString copied = clipboard->text();
    QCOMPARE(copied.section(QLatin1Char('\n'), 0, 0), heading);
    // One line end for the heading and two for each reading, the last line included: 10 readings
    // give 21.
    QCOMPARE(copied.count(QLatin1Char('\n')), 1 + 2 * entry->fieldReadings().size());
}

void KeyboardTest::savesPdfThroughDialog()
{
    QVERIFY(showStoredField() > 0);
    QVERIFY(activateWindow());
    QObject* dialog = m_driver->find(QStringLiteral("reportSave"), m_driver->currentView());
    QVERIFY(dialog);

    // Ctrl+P opens the save dialog: Qt's own file dialog, a window of its own. Escape leaves it
    // and writes nothing.
    press(Qt::Key_P, Qt::ControlModifier);
    QFileDialog* files = waitForFileDialog();
    QVERIFY(files);
    QCOMPARE(files->windowTitle(), QStringLiteral("Save PDF Report"));
    QCOMPARE(files->acceptMode(), QFileDialog::AcceptSave);
    // The file dialog on the screen and the view's own dialog object are two things, and both must
    // be open. After Escape both are awaited as closed, so that the next Ctrl+P starts afresh.
    QVERIFY(dialog->property("visible").toBool());
    m_driver->screenshot(files, QStringLiteral("pdf-dialog"));
    QTest::keyClick(files, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!files->isVisible(), UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    // The file dialog had the keyboard, so the window has to be active again before it can receive
    // the shortcut.
    QVERIFY(activateWindow());
    press(Qt::Key_P, Qt::ControlModifier);
    QVERIFY(acceptFileDialog(m_folder.path(), QStringLiteral("from-keys.pdf")));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    QFile report(m_folder.filePath(QStringLiteral("from-keys.pdf")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The first five bytes mark a PDF. An empty or cut-off file gives fewer and fails too.
    QCOMPARE(report.read(5), QByteArray("%PDF-"));
}

void KeyboardTest::exportShortcutOpensFolderDialog()
{
    QVERIFY(waitForIndex());
    QVERIFY(activateWindow());
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(dialog);
    press(Qt::Key_E, Qt::ControlModifier);
    QFileDialog* files = waitForFileDialog();
    QVERIFY(files);
    QCOMPARE(files->windowTitle(), QStringLiteral("Export All Recordings"));
    // An export writes many files, so the dialog must ask for a folder and not for a file name.
    QCOMPARE(files->fileMode(), QFileDialog::Directory);
    m_driver->screenshot(files, QStringLiteral("folder-dialog"));
    QTest::keyClick(files, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);
    // Escape must not start an export: nothing runs, and the data view is still on top at its
    // usual depth of 2, with no further view pushed.
    QVERIFY(!m_driver->find(QStringLiteral("bulkFileExport"))->property("running").toBool());
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("dataView"));
    QCOMPARE(m_driver->stackDepth(), 2);
}

void KeyboardTest::escapeLeavesViews_data()
{
    // How the view is opened: a key, or a click on a header button.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("view");
    // The view's way back, whose tooltip names Escape.
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("tooltip");
    // A row has either a key or a button; a key of 0 tells the test to click the button named
    // next.
    QTest::newRow("Diagnostics by F2") << int(Qt::Key_F2) << QString() << "diagnosticsView"
                                       << "backButton"
                                       << "Back (Esc)";
    QTest::newRow("erase confirmation") << 0 << "clearButton"
                                        << "clearDeviceView"
                                        << "cancelButton"
                                        << "Cancel (Esc)";
}

void KeyboardTest::escapeLeavesViews()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(QString, view);
    QFETCH(QString, back);
    QFETCH(QString, tooltip);
    QVERIFY(waitForIndex());
    QVERIFY(activateWindow());
    // F2 opens Diagnostics only while it is available, so this is checked before the key is
    // blamed.
    QVERIFY(flow()->property("diagnosticsAvailable").toBool());
    if (key != 0)
        press(key);
    else
        QVERIFY(m_driver->clickWindowItem(button));
    QVERIFY(waitForView(view, UiTimeout));
    // The data view lies at depth 2, so one view opened above it makes 3.
    QCOMPARE(m_driver->stackDepth(), 3);
    QCOMPARE(m_driver->viewProperty(back, "tooltip").toString(), tooltip);
    // The keyboard starts on the way back: Space would take it too.
    QTRY_COMPARE_WITH_TIMEOUT(focusName(), back, UiTimeout);
    // F2 on a view above the index opens nothing more.
    press(Qt::Key_F2);
    // Nothing happening gives no signal to wait for, so a short fixed time is allowed for a
    // wrongly opened view to appear.
    QTest::qWait(100);
    QCOMPARE(m_driver->stackDepth(), 3);
    press(Qt::Key_Escape);
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    // Back at 2, the view was taken off the stack and not covered by a second data view.
    QCOMPARE(m_driver->stackDepth(), 2);
    // Back in the index, the keys walk it again.
    QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("indexList"), UiTimeout);
    // Escape on the index has nowhere to go.
    press(Qt::Key_Escape);
    // Again a fixed time, in which a view closed by mistake would show.
    QTest::qWait(100);
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("dataView"));
}

void KeyboardTest::tooltipsNameShortcuts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("CSV") << "copyCsvButton"
                         << "Copy as CSV (Ctrl+C)";
    QTest::newRow("TSV") << "copyTsvButton"
                         << "Copy as TSV (Ctrl+Shift+C)";
    QTest::newRow("PDF") << "savePdfButton"
                         << "Save as PDF (Ctrl+P)";
    QTest::newRow("zoom in") << "zoomInButton"
                             << "Zoom in (Ctrl++)";
    QTest::newRow("zoom out") << "zoomOutButton"
                              << "Zoom out (Ctrl+-)";
    QTest::newRow("Export") << "exportButton"
                            << "Export all recordings (Ctrl+E)";
}

void KeyboardTest::tooltipsNameShortcuts()
{
    QFETCH(QString, button);
    QFETCH(QString, tooltip);
    QVERIFY(showStoredField() > 0);
    QVERIFY(activateWindow());
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    // At zoom 1 zooming out is at its limit and at 10 zooming in is; 2 lies between them.
    pane->setProperty("zoom", 2.0); // both zoom buttons on
    QQuickItem* target = m_driver->item(button);
    QVERIFY(target);
    // Checks the button's own text first, so a wrong text is told apart from a tooltip that does
    // not appear.
    QCOMPARE(target->property("tooltip").toString(), tooltip);
    // The pointer rests on the button: the tooltip shows.
    QQuickWindow* window = m_driver->window();
    const QPoint middle =
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    // The first move goes one pixel beside the middle, so the second is a real movement even if
    // the pointer already rested there.
    QTest::mouseMove(window, middle + QPoint(1, 0));
    QTest::mouseMove(window, middle);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == tooltip, UiTimeout);
    // The pointer leaves the button and the tooltip must go, so that the next row does not find
    // one still showing.
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 80));
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), UiTimeout);
    pane->setProperty("zoom", 1.0);
}

int main(int argc, char** argv)
{
    // The test is made from the driver that run() hands over, and its result is the program's exit
    // code.
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new KeyboardTest(driver); });
}

#include "tst_keyboard.moc"
