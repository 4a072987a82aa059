#include "ScreenTest.h"

#include "ScreenDriver.h"

#include "BulkFileExporter.h"
#include "FieldDataEntry.h"
#include "GraphSeries.h"
#include "KorvaneApplication.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <memory>

const QString ScreenTest::DemoBarcode = QStringLiteral("4711023");
const QString ScreenTest::DemoDatabaseId = QStringLiteral("1000042");
const QString ScreenTest::DemoBootloader = QStringLiteral("v1.2.0");
const QString ScreenTest::DemoFirmware = QStringLiteral("v3.1.0");

namespace {

// The first item under root (root included) that passes the test.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
{
    if (!root)
        return nullptr;
    if (test(root))
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, test))
            return found;
    }
    return nullptr;
}

bool isA(const QObject* object, const char* type)
{
    return QString::fromLatin1(object->metaObject()->className()).startsWith(QLatin1String(type));
}

} // namespace

QString ScreenTest::simulatorSetting()
{
    return QString::fromLocal8Bit(qgetenv("KORVANE_SIMULATOR"));
}

QString ScreenTest::simulatorPath(const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& item : simulatorSetting().split(QLatin1Char(',')))
        if (item.trimmed().startsWith(prefix))
            return item.trimmed().mid(prefix.size());
    return QString();
}

void ScreenTest::initTestCase()
{
    // QtTest installs its own message handler when the run starts; this one goes in front of it.
    ScreenDriver::installMessageHandler();
    QVERIFY(m_folder.isValid());
    QVERIFY2(m_driver->window(), "the main document made no window");
    QVERIFY(m_driver->viewStack());
    // Loading the window (its dialogs too) warned of nothing.
    const QStringList warnings = m_driver->takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    QVERIFY(QTest::qWaitForWindowExposed(m_driver->window(), UiTimeout));
    QCOMPARE(m_driver->window()->size(), QSize(1140, 667));
    QVERIFY(m_driver->window()->flags() & Qt::FramelessWindowHint);
    QCOMPARE(m_driver->window()->title(), QStringLiteral("Korvane"));
    QVERIFY(device());
    QVERIFY(presenter());
    QVERIFY(flow());
}

void ScreenTest::cleanup()
{
    const QStringList warnings = m_driver->takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QObject* ScreenTest::device() const
{
    return m_driver->find(QStringLiteral("device"));
}

QObject* ScreenTest::presenter() const
{
    return m_driver->find(QStringLiteral("presenter"));
}

QObject* ScreenTest::flow() const
{
    return m_driver->find(QStringLiteral("screenFlow"));
}

QObject* ScreenTest::player() const
{
    return m_driver->find(QStringLiteral("player"));
}

QObject* ScreenTest::notification() const
{
    return m_driver->find(QStringLiteral("notification"));
}

QList<QObject*> ScreenTest::entries() const
{
    QObject* session = device();
    return session ? session->property("dataEntries").value<QList<QObject*>>() : QList<QObject*>();
}

int ScreenTest::findEntry(DataEntry::EntryType type, int from) const
{
    const QList<QObject*> list = entries();
    for (int i = from; i < list.size(); ++i) {
        const auto* entry = qobject_cast<DataEntry*>(list.at(i));
        if (entry && entry->type() == type)
            return i;
    }
    return -1;
}

bool ScreenTest::waitForIndex()
{
    return waitForView(QStringLiteral("dataView"), ConnectTimeout);
}

bool ScreenTest::selectRow(int index)
{
    QQuickItem* list = m_driver->viewItem(QStringLiteral("indexList"));
    if (!list)
        return false;
    // ListView.Contain: scroll just enough to show the row whole.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem* row = m_driver->item(QStringLiteral("indexRow%1").arg(index), list);
    return m_driver->click(row);
}

int ScreenTest::showStoredFieldRecording()
{
    if (!waitForIndex())
        return -1;
    const int row = findEntry(DataEntry::Field, 1);
    auto* entry = row > 0 ? qobject_cast<FieldDataEntry*>(entries().at(row)) : nullptr;
    if (!entry || !selectRow(row) ||
        !QTest::qWaitFor([&] { return m_driver->isViewItemVisible(QStringLiteral("fieldPane")); },
                         UiTimeout) ||
        !QTest::qWaitFor([entry] { return entry->isLoaded(); }, LoadTimeout))
        return -1;
    return row;
}

bool ScreenTest::waitForView(const QString& name, int timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        if (m_driver->currentViewName() == name && !m_driver->stackBusy())
            return true;
        QTest::qWait(20);
    }
    qWarning("Waited for the view %s; the stack shows %s (depth %d)", qPrintable(name),
             qPrintable(m_driver->currentViewName()), m_driver->stackDepth());
    return false;
}

bool ScreenTest::waitForNotification(const QString& text)
{
    QObject* banner = notification();
    QDeadlineTimer deadline(UiTimeout);
    while (!deadline.hasExpired()) {
        if (banner->property("text").toString() == text && banner->property("showing").toBool())
            return true;
        QTest::qWait(20);
    }
    qWarning("The notification reads '%s'", qPrintable(banner->property("text").toString()));
    return false;
}

GraphSeries* ScreenTest::series(const QString& name) const
{
    return qobject_cast<GraphSeries*>(m_driver->find(name, m_driver->currentView()));
}

bool ScreenTest::chooseExportFolder(const QString& parent, const QString& chosen,
                                    const QList<QObject*>& only,
                                    const std::function<bool()>& meanwhile)
{
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    if (!dialog || !m_driver->clickWindowItem(QStringLiteral("exportButton")))
        return false;
    if (!QTest::qWaitFor([dialog] { return dialog->property("visible").toBool(); }, UiTimeout))
        return false;
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    QQuickItem* table = findItem(content, [](QQuickItem* i) { return isA(i, "TableView"); });
    QQuickItem* pathField = findItem(content, [](QQuickItem* i) { return isA(i, "TextField"); });
    QQuickItem* choose = findItem(content, [](QQuickItem* i) {
        return isA(i, "Button") && i->property("text").toString() == QLatin1String("Choose");
    });
    if (!table || !pathField || !choose || !choose->window())
        return false;
    if (!only.isEmpty()) {
        auto* exporter =
            qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
        if (!exporter || !exporter->setDataEntries(only))
            return false;
    }
    if (meanwhile && !meanwhile()) {
        QMetaObject::invokeMethod(dialog, "close");
        return false;
    }
    // The dialog sets up its folder list once it is shown; browse only after that.
    if (!QTest::qWaitFor([table] { return table->property("model").value<QObject*>(); }, UiTimeout))
        return false;
    dialog->setProperty("folder", QUrl::fromLocalFile(parent));
    // The folder is listed in the background; the chosen one's row appears when it is done.
    QObject* model = table->property("model").value<QObject*>();
    int row = -1;
    const bool listed = QTest::qWaitFor(
        [&] {
            QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, row),
                                      Q_ARG(QUrl, QUrl::fromLocalFile(chosen)));
            return row >= 0;
        },
        UiTimeout);
    QObject* selection = table->property("selection").value<QObject*>();
    if (!listed || !selection) {
        qWarning("The folder dialog does not list %s", qPrintable(chosen));
        QMetaObject::invokeMethod(dialog, "close");
        return false;
    }
    // A click on the chosen folder's row selects it and puts its path into the path field.
    table->setProperty("currentRow", row);
    QMetaObject::invokeMethod(selection, "select", Q_ARG(QVariant, row), Q_ARG(QVariant, row));
    pathField->setProperty("text", chosen);
    QTest::qWait(100);
    const QPointF middle = choose->mapToScene(QPointF(choose->width() / 2, choose->height() / 2));
    QTest::mouseClick(choose->window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    return true;
}

int ScreenTest::dataViewCount() const
{
    return m_driver->findAll(QStringLiteral("dataView"), m_driver->viewStack()).size();
}

int ScreenTest::runningLiveReloads() const
{
    int running = 0;
    for (QObject* timer :
         m_driver->findAll(QStringLiteral("liveReloadTimer"), m_driver->viewStack()))
        running += timer->property("running").toBool() ? 1 : 0;
    return running;
}

void ScreenTest::closeWindow()
{
    QSignalSpy finished(device(), SIGNAL(finished()));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("closeButton")));
    // The worker may be gone before the click returns.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->window()->isVisible(), UiTimeout);
    m_closedWindow = true;
}

int ScreenTest::run(int argc, char** argv, const std::function<ScreenTest*(ScreenDriver*)>& make)
{
    // A stall file that an earlier run left behind would hold the meter's first answers.
    const QString stallFile = simulatorPath(QStringLiteral("stall-file"));
    if (!stallFile.isEmpty())
        QFile::remove(stallFile);
    // The meter whose cable is a file starts plugged in.
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    if (!plugFile.isEmpty()) {
        QFile plug(plugFile);
        plug.open(QIODevice::WriteOnly);
    }
    KorvaneApplication application(argc, argv);
    // What loading the window warns of, for the first check.
    const QMetaObject::Connection loading = ScreenDriver::watchLoading(&application.engine());
    application.loadMainWindow();
    QObject::disconnect(loading);
    // Watching from the start, before the event loop lets the meter's session in.
    ScreenDriver driver(&application.engine(), QStringLiteral(KORVANE_SCREENSHOT_DIR "/") +
                                                   qEnvironmentVariable("KORVANE_GUI_RUN", "run"));
    const std::unique_ptr<ScreenTest> test(make(&driver));

    int failures = 0;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &application, [&application] {
        QTextStream(stderr) << "FAIL: the program did not end after its window closed\n";
        application.exit(3);
    });
    QTimer::singleShot(0, &application, [&] {
        failures = QTest::qExec(test.get(), argc, argv);
        if (test->closedWindow())
            guard.start(10000); // the closed window ends the event loop by itself
        else
            application.exit(failures == 0 ? 0 : 1);
    });
    const int exitCode = application.exec();
    if (failures != 0)
        return 1;
    if (exitCode != 0)
        QTextStream(stderr) << "FAIL: the program ended with exit code " << exitCode << "\n";
    return exitCode;
}
