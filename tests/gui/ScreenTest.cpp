// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenTest.h"

#include "ScreenDriver.h"

#include "BulkFileExporter.h"
#include "FieldDataEntry.h"
#include "GraphSeries.h"
#include "KorvaneApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <memory>

// Starts the application, runs a test object inside its event loop and gives that object helpers
// to find, click and wait on what the window shows. run() prepares the simulator's files and the
// archive setting before the window loads, then makes the ScreenDriver that the helpers reach
// through m_driver. The waits poll while events are handled and report failure as false, -1, null
// or an empty string, so a test function has to check what it gets. closeWindow() sets
// m_closedWindow, which decides whether run() ends the loop or expects it to end by itself.
const QString ScreenTest::DemoBarcode = QStringLiteral("4711023");
const QString ScreenTest::DemoDatabaseId = QStringLiteral("1000042");
const QString ScreenTest::DemoBootloader = QStringLiteral("v1.2.0");
const QString ScreenTest::DemoFirmware = QStringLiteral("v3.1.0");

QString ScreenTest::simulatorSetting()
{
    // The environment is read anew at each call; an unset variable gives an empty string, in which
    // simulatorPath() finds no option.
    return QString::fromLocal8Bit(qgetenv("KORVANE_SIMULATOR"));
}

QString ScreenTest::simulatorPath(const QString& name)
{
    // With the equals sign in the prefix, an option matches by its whole name: in
    // "demo,plug-file=/tmp/p" the name plug-file gives /tmp/p, while plug gives nothing.
    const QString prefix = name + QLatin1Char('=');
    // The split comes first, so a path must not hold a comma. Spaces around an item are dropped
    // and the first match wins.
    for (const QString& item : simulatorSetting().split(QLatin1Char(',')))
        if (item.trimmed().startsWith(prefix))
            return item.trimmed().mid(prefix.size());
    return QString();
}

// QtTest calls this once before the test functions; when a check in it fails, none of them runs.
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
    // The window's own size where the screen holds it; on a smaller screen, all of it on the
    // screen.
    const QRect area = m_driver->window()->screen()->availableGeometry();
    // Both dimensions have to fit: a screen area of 1280 by 720 demands exactly 1140 by 667, while
    // 1024 by 768 is too narrow and is checked for containment instead.
    if (area.width() >= 1140 && area.height() >= 667)
        QCOMPARE(m_driver->window()->size(), QSize(1140, 667));
    else
        QVERIFY(area.contains(m_driver->window()->geometry()));
    QVERIFY(m_driver->window()->flags() & Qt::FramelessWindowHint);
    QCOMPARE(m_driver->window()->title(), QStringLiteral("Korvane"));
    QVERIFY(device());
    QVERIFY(presenter());
    QVERIFY(flow());
}

// QtTest calls this after each test function, also after a failed one, and a failure here counts
// against that function.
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
    // Without a session the list is empty, so the searches over it find nothing rather than reach
    // through null.
    return session ? session->property("dataEntries").value<QList<QObject*>>() : QList<QObject*>();
}

int ScreenTest::findEntry(DataEntry::EntryType type, int from) const
{
    const QList<QObject*> list = entries();
    for (int i = from; i < list.size(); ++i) {
        const auto* entry = qobject_cast<DataEntry*>(list.at(i));
        // An item that is no DataEntry is passed over but still counts as a position, so the
        // result fits both entries() and the row numbers of the index.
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
    // A ListView makes its row items during layout; forcing the layout now lets the next line find
    // the row's item by name.
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem* row = m_driver->item(QStringLiteral("indexRow%1").arg(index), list);
    return m_driver->click(row);
}

int ScreenTest::showStoredFieldRecording()
{
    if (!waitForIndex())
        return -1;
    // The search leaves out position 0: field, audio, field gives 2. No match gives -1, and the
    // test row > 0 then keeps at() from being called with it.
    const int row = findEntry(DataEntry::Field, 1);
    auto* entry = row > 0 ? qobject_cast<FieldDataEntry*>(entries().at(row)) : nullptr;
    // The steps build on each other, and the first that fails skips the rest. Loading has the
    // longer limit because the recording is read from the meter.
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
        // The name alone is not enough: while stackBusy() holds, the loop goes on, so that the
        // caller gets a stack at rest to click in.
        if (m_driver->currentViewName() == name && !m_driver->stackBusy())
            return true;
        // qWait() handles events while it waits; a plain sleep would keep the window from reaching
        // the view at all.
        QTest::qWait(20);
    }
    qWarning("Waited for the view %s; the stack shows %s (depth %d)", qPrintable(name),
             qPrintable(m_driver->currentViewName()), m_driver->stackDepth());
    return false;
}

bool ScreenTest::activateWindow()
{
    QQuickWindow* window = m_driver->window();
    return QTest::qWaitFor(
        [window] {
            if (QGuiApplication::focusWindow() == window)
                return true;
            // The request is asynchronous and the window system may leave it unanswered, so it is
            // made again at each poll until the focus arrives or the time is up.
            window->requestActivate();
            QTest::qWait(50);
            return QGuiApplication::focusWindow() == window;
        },
        UiTimeout);
}

QString ScreenTest::savedReportText(const QString& path, const QString& saved)
{
    // The banner is waited for before the file is read, since pdftotext started earlier could meet
    // an unfinished file.
    if (!QMetaObject::invokeMethod(m_driver->window(), "saveReportFile",
                                   Q_ARG(QVariant, QUrl::fromLocalFile(path))) ||
        !waitForNotification(saved))
        return QString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A tool that cannot be started ends here too, because waitForFinished() returns false for it.
    if (!text.waitForFinished(LoadTimeout) || text.exitCode() != 0)
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

bool ScreenTest::replugMeter()
{
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    // remove() fails for a file that does not exist, so the meter has to be plugged in when this
    // is called.
    if (plugFile.isEmpty() || !QFile::remove(plugFile) ||
        !waitForView(QStringLiteral("notConnectedView"), ConnectTimeout))
        return false;
    QFile plug(plugFile);
    // Opening for writing creates the file, and its existence is the cable; nothing needs to be
    // written into it.
    if (!plug.open(QIODevice::WriteOnly))
        return false;
    plug.close();
    return waitForIndex();
}

bool ScreenTest::waitForNotification(const QString& text)
{
    QObject* banner = notification();
    QDeadlineTimer deadline(UiTimeout);
    while (!deadline.hasExpired()) {
        // A text held by a hidden banner does not count. A banner still showing the same text from
        // an earlier action does, and ends the wait at once.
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

QFileDialog* ScreenTest::waitForFileDialog() const
{
    QFileDialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&found] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // With several dialogs visible the last one in the list is returned, so a test
                // should have one open at a time.
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        },
        UiTimeout);
    return found;
}

bool ScreenTest::acceptFileDialog(const QString& folder, const QString& name)
{
    QFileDialog* dialog = waitForFileDialog();
    if (!dialog)
        return false;
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QAbstractButton* accept = nullptr;
    // The button is found by its role because its text varies with the dialog's mode and language.
    // Without a button box the loop runs over an empty list and accept stays null.
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            accept = button;
    if (!nameField || !accept) {
        qWarning("The file dialog has no name field or no accept button");
        return false;
    }
    // The dialog lists its folder in the background and may settle its own field meanwhile
    // (after it shows, after the folder changes): like a person, look again and type again
    // until the field says what it should.
    const QString path = QDir(folder).absoluteFilePath(name);
    const bool ready = QTest::qWaitFor(
        [&] {
            if (QDir(dialog->directory()) != QDir(folder))
                dialog->setDirectory(folder);
            if (nameField->text() != name) {
                // Key clicks insert into what the field holds, so a remainder from an earlier poll
                // has to go first.
                nameField->clear();
                QTest::keyClicks(nameField, name);
            }
            QTest::qWait(100);
            // The field's text is not proof enough: the dialog itself must resolve it to the full
            // path, as /tmp/a and x.pdf to /tmp/a/x.pdf. With nothing selected, value(0) is an
            // empty string and the poll goes on.
            return nameField->text() == name && accept->isEnabled() &&
                   dialog->selectedFiles().value(0) == path;
        },
        UiTimeout);
    if (!ready) {
        qWarning("The file dialog selects %s, not %s",
                 qPrintable(dialog->selectedFiles().join(QLatin1Char(' '))), qPrintable(path));
        return false;
    }
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
}

bool ScreenTest::chooseExportFolder(const QString& parent, const QString& chosen,
                                    const QList<QObject*>& only,
                                    const std::function<bool()>& meanwhile)
{
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    if (!dialog || !m_driver->clickWindowItem(QStringLiteral("exportButton")))
        return false;
    if (!QTest::qWaitFor([dialog] { return dialog->property("visible").toBool(); }, UiTimeout) ||
        !waitForFileDialog())
        return false;
    // An empty list means no restriction, not an export of nothing.
    if (!only.isEmpty()) {
        auto* exporter =
            qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
        if (!exporter || !exporter->setDataEntries(only))
            return false;
    }
    // When meanwhile reports failure, the dialog is closed so that it does not stay open for the
    // next test function.
    if (meanwhile && !meanwhile()) {
        QMetaObject::invokeMethod(dialog, "close");
        return false;
    }
    // The name typed is the chosen folder's, relative to the folder browsed.
    return acceptFileDialog(parent, QDir(parent).relativeFilePath(chosen));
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

void ScreenTest::closeWindow(const std::function<bool()>& press)
{
    // The spy has to exist before the click, as it cannot see a signal emitted earlier.
    QSignalSpy finished(device(), SIGNAL(finished()));
    QVERIFY(press ? press() : m_driver->clickWindowItem(QStringLiteral("closeButton")));
    // The worker may be gone before the click returns.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->window()->isVisible(), UiTimeout);
    // A failed check above returns before this line, so run() then ends the loop itself.
    m_closedWindow = true;
}

int ScreenTest::run(int argc, char** argv, const std::function<ScreenTest*(ScreenDriver*)>& make,
                    bool archiving)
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
    // Written in both cases, true and false, and before the window loads, so that a value stored
    // by an earlier run has no effect.
    QSettings().setValue(QStringLiteral("archive/automatic"), archiving);
    // What loading the window warns of, for the first check.
    const QMetaObject::Connection loading = ScreenDriver::watchLoading(&application.engine());
    application.loadMainWindow();
    QObject::disconnect(loading);
    // Watching from the start, before the event loop lets the meter's session in.
    ScreenDriver driver(&application.engine(), QStringLiteral(KORVANE_SCREENSHOT_DIR "/") +
                                                   qEnvironmentVariable("KORVANE_GUI_RUN", "run"));
    // Declared after application and driver, the test object is destroyed before them and can use
    // both to its end.
    const std::unique_ptr<ScreenTest> test(make(&driver));

    int failures = 0;
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 3 keeps a program that hangs apart from 1, the code for failed checks.
    QObject::connect(&guard, &QTimer::timeout, &application, [&application] {
        QTextStream(stderr) << "FAIL: the program did not end after its window closed\n";
        application.exit(3);
    });
    // The zero timer fires once exec() below has started its loop, so the waits inside the tests
    // are nested in a running application.
    QTimer::singleShot(0, &application, [&] {
        failures = QTest::qExec(test.get(), argc, argv);
        // After the window has closed, exit() must not be called here: it would hide a program
        // that does not end by itself.
        if (test->closedWindow())
            guard.start(10000); // the closed window ends the event loop by itself
        else
            application.exit(failures == 0 ? 0 : 1);
    });
    const int exitCode = application.exec();
    // Failed checks outweigh the way the loop ended: two failures and exit code 0 still give 1.
    if (failures != 0)
        return 1;
    if (exitCode != 0)
        QTextStream(stderr) << "FAIL: the program ended with exit code " << exitCode << "\n";
    return exitCode;
}
