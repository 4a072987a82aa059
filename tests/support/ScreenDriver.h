// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QString>
#include <QStringList>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QWidget;

// Drives the program's real main window the way a person would: it finds items by objectName,
// clicks them with the mouse, reads their texts and saves screenshots. It also watches for QML
// warnings (binding loops, undefined references, failed loads) so that a test can fail on them.
//
// Every view the stack shows is photographed once it has settled, as NN-objectName.png in the
// screenshot folder, so that a person can look at the run afterwards. With no folder (an empty
// name) no pictures are taken at all: for long runs that change views thousands of times.
class ScreenDriver : public QObject
{
    Q_OBJECT

public:
    ScreenDriver(QQmlApplicationEngine* engine, const QString& screenshotFolder,
                 QObject* parent = nullptr);

    QQuickWindow* window() const { return m_window; }
    QObject* viewStack() const { return m_viewStack; }

    // The first object with this objectName under the given one (default: the whole window),
    // searching visual children and plain QObject children alike; visible items win over hidden
    // ones. Null when there is none.
    QObject* find(const QString& name, QObject* under = nullptr) const;
    QQuickItem* item(const QString& name, QObject* under = nullptr) const;
    // Every object with this objectName under the given one, hidden ones included.
    QList<QObject*> findAll(const QString& name, QObject* under = nullptr) const;
    // Same, under the view on top of the stack.
    QQuickItem* viewItem(const QString& name) const;

    QQuickItem* currentView() const;
    QString currentViewName() const;
    int stackDepth() const;
    // True while the stack moves between views; clicks then may land in the wrong one.
    bool stackBusy() const;
    // The names of the views in the order the stack showed them.
    QStringList viewHistory() const { return m_viewHistory; }

    // Clicks the middle of the item with the left button. False (and no click) when the item is
    // missing, hidden or disabled.
    bool click(QQuickItem* item);
    bool clickViewItem(const QString& name) { return click(viewItem(name)); }
    bool clickWindowItem(const QString& name) { return click(item(name)); }

    // Whether the item takes clicks.
    static bool isEnabled(const QQuickItem* item);

    // A property of an item under the current view, or of any object of the window.
    QVariant viewProperty(const QString& name, const char* property) const;
    bool isViewItemVisible(const QString& name) const;

    // Saves the window's picture as name.png in the screenshot folder.
    void screenshot(const QString& name);
    // Saves a widget window's picture (a file dialog's) as name.png in the screenshot folder.
    void screenshot(QWidget* widget, const QString& name);

    // QML warnings seen since the last takeWarnings().
    QStringList takeWarnings();

    // Starts forwarding Qt's messages through the driver's filter, which records QML warnings
    // and then hands every message to the handler that was installed before.
    static void installMessageHandler();
    // Records the engine's QML warnings, for takeWarnings(), until the connection is dropped:
    // for what loading the main window warns of, before there is a driver.
    static QMetaObject::Connection watchLoading(QQmlEngine* engine);

private slots:
    void onCurrentViewChanged();
    void onStackSettled();
    void onEngineWarnings(const QList<QQmlError>& warnings);

private:
    QQuickWindow* m_window = nullptr;
    QObject* m_viewStack = nullptr;
    QString m_screenshotFolder;
    QStringList m_viewHistory;
    QString m_pendingScreenshot; // the name of the next view picture, taken once it settles
};
