// SPDX-License-Identifier: GPL-3.0-or-later
// The Not Connected view's line for a meter that is attached but cannot be opened: hidden while
// the session's openProblem is empty, showing it word for word under the view's text otherwise.
// (tests/hid checks that an unprivileged program's HIDDevice sets openProblem.)

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <memory>

class NotConnectedTest : public QObject
{
    Q_OBJECT

private slots:
    void showsWhyTheMeterCannotBeOpened();
};

void NotConnectedTest::showsWhyTheMeterCannotBeOpened()
{
    // The view as the stack makes it: in a context that holds the icon font and the session.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.5\n"
                      "import \"qrc:/FontAwesome\" as FontAwesome\n"
                      "Item {\n"
                      "    property alias session: device\n"
                      "    property alias view: loader.item\n"
                      "    FontAwesome.FontAwesome { id: awesome }\n"
                      "    QtObject { id: device; property string openProblem: \"\" }\n"
                      "    Loader { id: loader; source: \"qrc:/Views/NotConnected.qml\" }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* view = root->property("view").value<QQuickItem*>();
    QVERIFY(view);
    auto* line = view->findChild<QQuickItem*>(QStringLiteral("openProblem"));
    QVERIFY(line);
    QVERIFY(!line->isVisible());

    QObject* session = root->property("session").value<QObject*>();
    const QString problem =
        QStringLiteral("A meter is attached, but Korvane may not open it yet: unplug it and plug "
                       "it in again (see korvane(1)).");
    session->setProperty("openProblem", problem);
    QVERIFY(line->isVisible());
    QCOMPARE(line->property("text").toString(), problem);
    auto* title = view->findChild<QQuickItem*>(QStringLiteral("title"));
    QVERIFY(title);
    // Under the view's text, in its column.
    const QList<QQuickItem*> column = title->parentItem()->childItems();
    QVERIFY(column.indexOf(line) > column.indexOf(title));

    session->setProperty("openProblem", QString());
    QVERIFY(!line->isVisible());
}

QTEST_MAIN(NotConnectedTest)
#include "tst_notconnected.moc"
