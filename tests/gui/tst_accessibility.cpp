// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told, read from Qt's accessibility tree of the real window with
// accessibility switched on in the process (as an assistive technology does): every control has
// a role and a name, the index rows read as sentences, the statistics line and the read-out are
// text.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"

#include <QAccessible>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

namespace {

// Every node of the tree below node, node included.
void collect(QAccessibleInterface* node, QList<QAccessibleInterface*>* nodes)
{
    // A child can be null, and an interface turns invalid when its object is gone; either ends
    // this branch of the walk.
    if (!node || !node->isValid())
        return;
    // A node is added before its children, so the list is in tree order and node() finds the
    // outermost match of a branch first.
    nodes->append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), nodes);
}

// Every item below root, root included.
void collectItems(QQuickItem* root, QList<QQuickItem*>* items)
{
    // These are the visual children, which is what a user can reach; an item's QObject children
    // may differ. The root must not be null.
    items->append(root);
    for (QQuickItem* child : root->childItems())
        collectItems(child, items);
}

// Picks the roles that must carry a name: what a user operates, and lists with their rows. Other
// roles, such as static text or plain groupings, fall to the default and may stay unnamed.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

QString describe(const QQuickItem* item)
{
    // Gives for example "QQuickMouseArea 'closeArea'" for a failure message; an item without an
    // object name shows empty quotes, and the class is then the only hint.
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(item->metaObject()->className()),
                                         item->objectName());
}

} // namespace

// The test functions share one window and run in the order declared, so closeEndsProgram() has to
// stay last. Those before it start from the index and must leave the window where waitForIndex()
// succeeds again.
class AccessibilityTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void indexRowsReadAsSentences();
    void statisticsAndReadoutAreText();
    void closeEndsProgram() { closeWindow(); }

private:
    QList<QAccessibleInterface*> tree() const;
    // The text of the node with this role and name pattern, or of the first with the role.
    QAccessibleInterface* node(QAccessible::Role role, const QString& name) const;
    bool showEntry(int row);
};

QList<QAccessibleInterface*> AccessibilityTest::tree() const
{
    QAccessible::setActive(true);
    QList<QAccessibleInterface*> nodes;
    // The tree is walked anew at each call, because views and list rows come and go. The
    // interfaces belong to Qt's accessibility cache: callers neither delete them nor keep them
    // beyond the step at hand.
    collect(QAccessible::queryAccessibleInterface(m_driver->window()), &nodes);
    return nodes;
}

QAccessibleInterface* AccessibilityTest::node(QAccessible::Role role, const QString& name) const
{
    // Role and whole name must match exactly; there is no pattern, and no falling back to another
    // node of the role. Null means that no node reads so.
    for (QAccessibleInterface* candidate : tree())
        if (candidate->role() == role && candidate->text(QAccessible::Name) == name)
            return candidate;
    return nullptr;
}

bool AccessibilityTest::showEntry(int row)
{
    // A negative row is turned away here, so callers can pass the result of findEntry() unchecked.
    if (row < 0 || !selectRow(row))
        return false;
    // Reading from the meter goes on after the click, hence the wait. A recording that was read
    // before passes at once.
    auto* entry = qobject_cast<DataEntry*>(entries().at(row));
    return QTest::qWaitFor([entry] { return entry->isLoaded(); }, LoadTimeout);
}

void AccessibilityTest::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("shown");
    // "index" has no branch in the test function and checks the window as it stands after
    // waitForIndex(). The last two values are also the view names that waitForView() expects.
    QTest::newRow("index") << "index";
    QTest::newRow("field pane") << "field";
    QTest::newRow("voice note pane") << "audio";
    QTest::newRow("Diagnostics") << "diagnosticsView";
    QTest::newRow("erase confirmation") << "clearDeviceView";
}

void AccessibilityTest::everyControlIsNamed()
{
    QFETCH(QString, shown);
    // The first half of the check queries items directly, without tree(), so accessibility has to
    // be on before it.
    QAccessible::setActive(true);
    QVERIFY(waitForIndex());
    if (shown == QLatin1String("field")) {
        QVERIFY(showEntry(findEntry(DataEntry::Field, 1)));
    } else if (shown == QLatin1String("audio")) {
        QVERIFY(showEntry(findEntry(DataEntry::Audio, 0)));
    } else if (shown == QLatin1String("diagnosticsView")) {
        QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
        QVERIFY(waitForView(shown, UiTimeout));
    } else if (shown == QLatin1String("clearDeviceView")) {
        QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
        QVERIFY(waitForView(shown, UiTimeout));
    }

    // The window's side: every item that takes a click or the focus is, or sits directly in, an
    // accessible control with a role and a name.
    QList<QQuickItem*> items;
    collectItems(m_driver->window()->contentItem(), &items);
    int controls = 0;
    for (QQuickItem* item : items) {
        if (!item->isVisible() || !ScreenDriver::isEnabled(item))
            continue;
        // The class of a MouseArea is private to Qt Quick, so it is recognised by name and read
        // through its property. One that accepts no button merely follows the pointer and is no
        // control.
        const bool clickable = item->inherits("QQuickMouseArea") &&
                               item->property("acceptedButtons").toInt() != int(Qt::NoButton);
        const bool focusable = item->activeFocusOnTab();
        if (!clickable && !focusable)
            continue;
        ++controls;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(item);
        // A mouse area inside a button has no role of its own; its direct parent then answers for
        // it. The step is taken once, and an item that has a role but lacks a name gets no such
        // help.
        if ((!control || control->role() == QAccessible::NoRole) && item->parentItem())
            control = QAccessible::queryAccessibleInterface(item->parentItem());
        QVERIFY2(control && control->role() != QAccessible::NoRole,
                 qPrintable(describe(item) + QStringLiteral(" has no accessible role")));
        QVERIFY2(!control->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(describe(item) + QStringLiteral(" has no accessible name")));
    }
    // Without a lower bound the loop would also pass on a window in which it found nothing to
    // check.
    QVERIFY(controls >= 8);

    // The tree's side: every control a screen reader finds there has a name.
    int interactive = 0;
    for (QAccessibleInterface* node : tree()) {
        // The tree also lists nodes that are not shown, and those need no name.
        if (node->state().invisible || !isInteractive(node->role()))
            continue;
        ++interactive;
        QVERIFY2(!node->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(QStringLiteral("a node of role %1 has no name").arg(node->role())));
    }
    QVERIFY(interactive >= 8);

    // The next data row starts with waitForIndex(), which needs the data view back on top. The two
    // panes are part of that view and need no way back.
    if (shown == QLatin1String("diagnosticsView") || shown == QLatin1String("clearDeviceView")) {
        QVERIFY(m_driver->clickViewItem(shown == QLatin1String("diagnosticsView")
                                            ? QStringLiteral("backButton")
                                            : QStringLiteral("cancelButton")));
        QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    }
}

void AccessibilityTest::indexRowsReadAsSentences()
{
    QVERIFY(waitForIndex());
    const int field = findEntry(DataEntry::Field, 1);
    const int audio = findEntry(DataEntry::Audio, 0);
    // Both are read before the rows are compared, as the reading count and the duration come from
    // the data. The voice note is shown last and is therefore the selected row below.
    QVERIFY(showEntry(field));
    QVERIFY(showEntry(audio));
    const auto* fieldEntry = qobject_cast<FieldDataEntry*>(entries().at(field));
    const auto* audioEntry = qobject_cast<AudioDataEntry*>(entries().at(audio));
    const QString format = QStringLiteral("d MMMM yyyy hh:mm");
    // A fixed locale keeps the month names English whatever the machine's language is.
    const QLocale english(QLocale::English);

    const QString fieldText = QStringLiteral("Field recording, %1, %2 readings")
                                  .arg(english.toString(fieldEntry->dateTime(), format))
                                  .arg(fieldEntry->fieldReadings().size());
    // Checks the expected text itself: an invalid date would turn into empty text, and a row with
    // the same gap would then match it.
    QVERIFY(QRegularExpression(QStringLiteral("^Field recording, \\d{1,2} [A-Z][a-z]+ \\d{4} "
                                              "\\d\\d:\\d\\d, \\d+ readings$"))
                .match(fieldText)
                .hasMatch());
    // 35000 bytes give 2.5, rounded to "3 seconds"; 14000 bytes give "1 second", without the
    // plural.
    const int seconds = qRound(audioEntry->rawData().size() / 14000.0);
    const QString audioText = QStringLiteral("Voice note, %1, %2")
                                  .arg(english.toString(audioEntry->dateTime(), format),
                                       seconds == 1 ? QStringLiteral("1 second")
                                                    : QStringLiteral("%1 seconds").arg(seconds));
    // Read from the tree, as a screen reader reads the rows.
    for (const QString& text : {fieldText, audioText}) {
        QAccessibleInterface* row = node(QAccessible::ListItem, text);
        QVERIFY2(row, qPrintable(QStringLiteral("no row reads ") + text));
        QVERIFY(row->parent() && row->parent()->role() == QAccessible::List);
        QCOMPARE(row->parent()->text(QAccessible::Name), QStringLiteral("Recordings"));
    }
    // The row shown is the selected one.
    QVERIFY(node(QAccessible::ListItem, audioText)->state().selected);
    QVERIFY(!node(QAccessible::ListItem, fieldText)->state().selected);

    // A recording not read yet says only what the index knows.
    const int unread = findEntry(DataEntry::Field, field + 1);
    // Runs where a later field recording exists that is still unread. The name must match whole,
    // so a row that added a reading count would not be found.
    if (unread > 0 && !qobject_cast<DataEntry*>(entries().at(unread))->isLoaded()) {
        const auto* entry = qobject_cast<DataEntry*>(entries().at(unread));
        QMetaObject::invokeMethod(m_driver->viewItem(QStringLiteral("indexList")),
                                  "positionViewAtIndex", Q_ARG(int, unread), Q_ARG(int, 4));
        // Gives the list a moment to make the row that was just scrolled to.
        QTest::qWait(50);
        const QString text =
            QStringLiteral("Field recording, ") + english.toString(entry->dateTime(), format);
        QVERIFY2(node(QAccessible::ListItem, text),
                 qPrintable(QStringLiteral("no row reads ") + text));
    }
}

void AccessibilityTest::statisticsAndReadoutAreText()
{
    QVERIFY(waitForIndex());
    QVERIFY(showEntry(findEntry(DataEntry::Field, 1)));
    QQuickItem* statistics = m_driver->viewItem(QStringLiteral("statisticsLine"));
    QVERIFY(statistics);
    const QString line = statistics->property("text").toString();
    // Rules out an empty line, with which the comparisons below would say little.
    QVERIFY(line.startsWith(QLatin1String("Peak ")));
    QVERIFY(node(QAccessible::StaticText, line));

    // The read-out while the pointer rests on the chart.
    QQuickItem* chart = m_driver->viewItem(QStringLiteral("chartArea"));
    QVERIFY(chart);
    QAccessibleInterface* chartNode =
        node(QAccessible::Chart, QStringLiteral("Exposure against time"));
    QVERIFY(chartNode);
    QCOMPARE(chartNode->text(QAccessible::Description), line);
    // The mouse functions take window coordinates: a chart of 600 by 300 at (200, 100) has its
    // middle at (500, 250).
    const QPoint middle =
        chart->mapToScene(QPointF(chart->width() / 2, chart->height() / 2)).toPoint();
    QTest::mouseMove(m_driver->window(), middle);
    QQuickItem* box = m_driver->viewItem(QStringLiteral("readoutBox"));
    QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible(), UiTimeout);
    const QString readout = box->property("text").toString();
    QVERIFY(readout.contains(QLatin1String("Exposure")));
    QVERIFY(node(QAccessible::StaticText, readout));
    // Moves the pointer off the chart, to (5, 662) in a window 667 high, so that the read-out does
    // not stay open for the next test function.
    QTest::mouseMove(m_driver->window(), QPoint(5, m_driver->window()->height() - 5));
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new AccessibilityTest(driver); });
}

#include "tst_accessibility.moc"
