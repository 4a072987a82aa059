// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenDriver.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// Finds items in a running QML window, sends them mouse clicks, and records which views the stack
// showed and what QML warned of. Warnings arrive by two routes, Qt's message handler and the
// engine's warnings signal, and meet in one list that the whole process shares under a lock until
// takeWarnings() empties it. A view change adds to the history and names a pending picture; a
// short timer then takes it once the stack is at rest. The main window must be loaded before a
// driver is constructed, since the window and its stack are looked up just once.
QMutex warningLock;
QStringList recordedWarnings;
QtMessageHandler forwardTo = nullptr;

// A message that comes from the QML engine or names a QML document.
bool isQmlMessage(const QMessageLogContext& context, const QString& message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml")) ||
           message.startsWith(QLatin1String("QML ")) ||
           message.startsWith(QLatin1String("QQmlComponent")) ||
           message.startsWith(QLatin1String("QQuick"));
}

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context, message)) {
        QMutexLocker locker(&warningLock);
        recordedWarnings.append(message);
    }
    // Forwarded after the lock is released: the mutex is not recursive, so a handler that logs a
    // QML warning itself would otherwise deadlock here.
    if (forwardTo)
        forwardTo(type, context, message);
}

// Walks two trees at once, because an item's visual parent can differ from its QObject parent.
// Most items are reachable both ways, so the seen set keeps them from being reported twice and
// ends any cycle. Matches are appended parent before child.
void collectItems(QObject* object, const QString& name, QList<QObject*>* found,
                  QSet<QObject*>* seen)
{
    if (!object || seen->contains(object))
        return;
    seen->insert(object);
    if (object->objectName() == name)
        found->append(object);
    for (QObject* child : object->children())
        collectItems(child, name, found, seen);
    if (auto* quickItem = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : quickItem->childItems())
            collectItems(child, name, found, seen);
    }
}

} // namespace

ScreenDriver::ScreenDriver(QQmlApplicationEngine* engine, const QString& screenshotFolder,
                           QObject* parent)
    : QObject(parent), m_screenshotFolder(screenshotFolder)
{
    // Only this run's pictures.
    if (!m_screenshotFolder.isEmpty()) {
        QDir folder(m_screenshotFolder);
        // The folder goes with everything in it, so it must be one that holds nothing but
        // screenshots.
        if (folder.exists())
            folder.removeRecursively();
        QDir().mkpath(m_screenshotFolder);
    }
    const QList<QObject*> roots = engine->rootObjects();
    if (!roots.isEmpty())
        m_window = qobject_cast<QQuickWindow*>(roots.first());
    // Connected before the window check, so warnings are recorded even when no window was loaded.
    connect(engine, &QQmlEngine::warnings, this, &ScreenDriver::onEngineWarnings);
    if (!m_window)
        return;
    m_viewStack = find(QStringLiteral("viewStack"));
    if (m_viewStack) {
        // The stack is held as a plain QObject, so its signals are named as text and matched at
        // run time; a renamed signal or slot still compiles but no longer connects.
        connect(m_viewStack, SIGNAL(currentItemChanged()), this, SLOT(onCurrentViewChanged()));
        connect(m_viewStack, SIGNAL(busyChanged()), this, SLOT(onStackSettled()));
        // The first view was on the stack before the connection existed, so it is entered by hand.
        onCurrentViewChanged();
    }
}

QList<QObject*> ScreenDriver::findAll(const QString& name, QObject* under) const
{
    QObject* start = under;
    if (!start && m_window)
        start = m_window->contentItem();
    QList<QObject*> found;
    QSet<QObject*> seen;
    collectItems(start, name, &found, &seen);
    // The seen set is shared with the first walk, so objects already found are not added again.
    if (!under && m_window) {
        // Objects declared in the window but outside its content item.
        for (QObject* child : m_window->children())
            collectItems(child, name, &found, &seen);
    }
    return found;
}

QObject* ScreenDriver::find(const QString& name, QObject* under) const
{
    const QList<QObject*> found = findAll(name, under);
    for (QObject* object : found) {
        auto* quickItem = qobject_cast<QQuickItem*>(object);
        if (quickItem && quickItem->isVisible())
            return object;
    }
    // Reached when no match is a visible item: a hidden item or a non-visual object is still
    // returned.
    return found.isEmpty() ? nullptr : found.first();
}

QQuickItem* ScreenDriver::item(const QString& name, QObject* under) const
{
    return qobject_cast<QQuickItem*>(find(name, under));
}

QQuickItem* ScreenDriver::viewItem(const QString& name) const
{
    QQuickItem* view = currentView();
    // Without this check a null view would make item() search the whole window.
    return view ? item(name, view) : nullptr;
}

QQuickItem* ScreenDriver::currentView() const
{
    return m_viewStack ? m_viewStack->property("currentItem").value<QQuickItem*>() : nullptr;
}

QString ScreenDriver::currentViewName() const
{
    const QQuickItem* view = currentView();
    return view ? view->objectName() : QString();
}

int ScreenDriver::stackDepth() const
{
    // -1 means there is no stack, as distinct from the 0 of an empty one.
    return m_viewStack ? m_viewStack->property("depth").toInt() : -1;
}

bool ScreenDriver::stackBusy() const
{
    return m_viewStack && m_viewStack->property("busy").toBool();
}

bool ScreenDriver::click(QQuickItem* target)
{
    if (!target || !m_window || !isEnabled(target) || !target->isVisible())
        return false;
    // Scene coordinates are what the window's mouse events use. An unscaled 100 by 40 item at (20,
    // 10) is clicked at (70, 30). True means that the click was sent, not that this item handled
    // it: another item may lie on top.
    const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseMove(m_window, middle.toPoint());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    return true;
}

bool ScreenDriver::isEnabled(const QQuickItem* target)
{
    // A MouseArea's own enabled property hides the item's: both must be on.
    return target && target->isEnabled() && target->property("enabled").toBool();
}

QVariant ScreenDriver::viewProperty(const QString& name, const char* property) const
{
    // The current view wins over the rest of the window when both hold the name. An invalid
    // QVariant means that no object was found or that it lacks the property.
    QObject* object = viewItem(name);
    if (!object)
        object = find(name);
    return object ? object->property(property) : QVariant();
}

bool ScreenDriver::isViewItemVisible(const QString& name) const
{
    const QQuickItem* found = viewItem(name);
    return found && found->isVisible();
}

void ScreenDriver::screenshot(const QString& name)
{
    if (!m_window || m_screenshotFolder.isEmpty())
        return;
    const QImage picture = m_window->grabWindow();
    const QString path = QDir(m_screenshotFolder).filePath(name + QStringLiteral(".png"));
    // A failed save is just logged, so a missing picture does not stop the test.
    if (picture.isNull() || !picture.save(path))
        qWarning("Could not save the screenshot %s", qPrintable(path));
}

void ScreenDriver::screenshot(QWidget* widget, const QString& name)
{
    if (!widget || m_screenshotFolder.isEmpty())
        return;
    const QString path = QDir(m_screenshotFolder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path))
        qWarning("Could not save the screenshot %s", qPrintable(path));
}

QStringList ScreenDriver::takeWarnings()
{
    QMutexLocker locker(&warningLock);
    QStringList taken;
    // The swap hands over the list and empties the shared one under a single lock, so a warning
    // arriving meanwhile is neither lost nor returned twice.
    taken.swap(recordedWarnings);
    return taken;
}

void ScreenDriver::installMessageHandler()
{
    // Call this once: a second call would get filterMessage back as the former handler, and it
    // would then forward to itself without end.
    forwardTo = qInstallMessageHandler(filterMessage);
}

QMetaObject::Connection ScreenDriver::watchLoading(QQmlEngine* engine)
{
    // Drop the returned connection once a driver exists for the same engine, or both will record
    // the same warning.
    return QObject::connect(engine, &QQmlEngine::warnings, engine,
                            [](const QList<QQmlError>& warnings) {
                                QMutexLocker locker(&warningLock);
                                for (const QQmlError& warning : warnings)
                                    recordedWarnings.append(warning.toString());
                            });
}

void ScreenDriver::onCurrentViewChanged()
{
    const QString name = currentViewName();
    // An empty stack or a view without an objectName enters neither the history nor the pictures.
    if (name.isEmpty())
        return;
    m_viewHistory.append(name);
    if (m_screenshotFolder.isEmpty())
        return;
    // The number is the view's place in the history, so a third view named settings gives
    // 03-settings. A view replaced before its picture was taken loses it to the next name, which
    // leaves a gap in the numbers.
    m_pendingScreenshot =
        QStringLiteral("%1-%2").arg(m_viewHistory.size(), 2, 10, QLatin1Char('0')).arg(name);
    // Needed for a change without a transition, where busyChanged() may never come.
    onStackSettled();
}

void ScreenDriver::onStackSettled()
{
    // A moment later, when the stack's transition (if any) has begun or ended; busyChanged()
    // brings the driver back here once it has ended.
    QPointer<QQuickItem> view = currentView();
    // Several of these timers can be waiting for one view; the first to pass the checks takes the
    // picture and clears the name, and the others then return. The QPointer turns null if the view
    // is destroyed meanwhile, and a timer whose view is no longer current leaves the name for a
    // later one.
    QTimer::singleShot(50, this, [this, view] {
        if (m_pendingScreenshot.isEmpty() || stackBusy() || !view || view != currentView())
            return;
        screenshot(m_pendingScreenshot);
        m_pendingScreenshot.clear();
    });
}

void ScreenDriver::onEngineWarnings(const QList<QQmlError>& warnings)
{
    QMutexLocker locker(&warningLock);
    for (const QQmlError& warning : warnings)
        recordedWarnings.append(warning.toString());
}
