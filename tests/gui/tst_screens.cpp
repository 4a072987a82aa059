// The desktop program end to end, in a real window: the program's own KorvaneApplication loads
// the real main document against the virtual meter, and the test works the screens with the
// mouse. The meter is chosen through KORVANE_SIMULATOR (demo, with faults for some runs), and
// KORVANE_GUI_AUDIO says whether a sound server is running ("device") or not ("none").
//
// The program's event loop runs for real: the tests run inside it, and the last one closes the
// window, after which the loop must end by itself with exit code 0.

#include "ScreenDriver.h"

#include "AudioDataEntry.h"
#include "BulkFileExporter.h"
#include "CommaSeparatedExporter.h"
#include "DataEntry.h"
#include "Device.h"
#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "GraphSeries.h"
#include "KorvaneApplication.h"
#include "LineGraph.h"
#include "TabSeparatedExporter.h"
#include "korvane_build.h"
#include "korvane_revision.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// Bounds of the waits, in milliseconds.
constexpr int ConnectTimeout = 30000; // handshake and the whole index walk
constexpr int LoadTimeout = 15000;    // one recording read from the meter
constexpr int ExportTimeout = 120000; // every recording read and saved
constexpr int UiTimeout = 5000;       // a view change, a click's effect

// The virtual meter's identity and versions.
const QString DemoBarcode = QStringLiteral("4711023");
const QString DemoDatabaseId = QStringLiteral("1000042");
const QString DemoBootloader = QStringLiteral("v1.2.0");
const QString DemoFirmware = QStringLiteral("v3.1.0");

QString simulatorSetting()
{
    return QString::fromLocal8Bit(qgetenv("KORVANE_SIMULATOR"));
}

// The path of the virtual meter's option name=PATH, or empty.
QString simulatorPath(const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& item : simulatorSetting().split(QLatin1Char(',')))
        if (item.trimmed().startsWith(prefix))
            return item.trimmed().mid(prefix.size());
    return QString();
}

// The file that stalls the virtual meter while it exists (its option stall-file=PATH), or empty.
QString simulatorStallFile()
{
    return simulatorPath(QStringLiteral("stall-file"));
}

QString simulatorRecordFile()
{
    return simulatorPath(QStringLiteral("record-file"));
}

// The battery voltage as the diagnostics view shows it: the virtual meter's raw reading (its
// option battery=RAW, 990 unless set) is RAW / 1023 * 3.3 * 1.22 volts.
QString expectedBattery()
{
    int raw = 990;
    for (const QString& item : simulatorSetting().split(QLatin1Char(',')))
        if (item.trimmed().startsWith(QLatin1String("battery=")))
            raw = item.trimmed().mid(8).toInt();
    return QString::number(raw / 1023.0 * 3.3 * 122 / 100, 'f', 2) + QLatin1Char('V');
}

// The text that an exporter of the given kind makes of the entry, from an exporter of the test's
// own.
QString referenceText(const QString& kind, FieldDataEntry* entry)
{
    std::unique_ptr<FieldDataExporter> exporter;
    if (kind == QLatin1String("csv"))
        exporter = std::make_unique<CommaSeparatedExporter>();
    else
        exporter = std::make_unique<TabSeparatedExporter>();
    QSignalSpy ready(exporter.get(), &FieldDataExporter::dataReady);
    exporter->format(entry, true);
    const bool answered = ready.wait(UiTimeout);
    exporter->shutdown();
    exporter->wait();
    return answered ? QString::fromLatin1(ready.first().at(1).toByteArray()) : QString();
}

// Answers every GET on the loopback with the vendor's version file.
void serveVersionFile(QTcpServer* server, const QByteArray& content)
{
    QObject::connect(server, &QTcpServer::newConnection, server, [server, content] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, content] {
                if (!socket->peek(4096).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" +
                              content);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace

class ScreensTest : public QObject
{
    Q_OBJECT

public:
    explicit ScreensTest(ScreenDriver* driver) : m_driver(driver) {}

    bool closedWindow() const { return m_closedWindow; }

private slots:
    void initTestCase();
    void cleanup();

    void showsIndexAfterConnecting();
    void footerTellsOfUpdates();
    void fieldRecordingShowsGraph();
    void zoomAndAdvancedView();
    void analysesFieldRecording();
    void newestRecordingGrowsWhileShown();
    void copiesFieldData_data();
    void copiesFieldData();
    void playsVoiceNote();
    void playbackStopsWhenAnotherIsShown();
    void savesVoiceNoteAsWav();
    void showsDiagnostics();
    void diagnosticsSaysWhenTheMeterDoesNotAnswer();
    void closesDiagnosticsWhileTheMeterStalls();
    void refreshKeepsSelectionAndView();
    void failedRefreshKeepsTheIndex();
    void restartsMeter();
    void exportsIntoFolder();
    void exportHoldsOffOtherActions();
    void repeatedExportsKeepOneDataView();
    void unplugDuringExportShowsNotConnected();
    void erasesMeter();
    void returnsToNotConnectedWhenUnplugged();
    void showsMalfunctionWhenIndexStalls();
    void fieldPaneShowsLoadingPercent();
    void exportShowsProgressAndCancels();
    void closeEndsProgram();

private:
    QObject* device() const { return m_driver->find(QStringLiteral("device")); }
    QObject* presenter() const { return m_driver->find(QStringLiteral("presenter")); }
    QObject* flow() const { return m_driver->find(QStringLiteral("screenFlow")); }
    QObject* player() const { return m_driver->find(QStringLiteral("player")); }
    QObject* notification() const { return m_driver->find(QStringLiteral("notification")); }
    QList<QObject*> entries() const;
    // The index of the first entry of the type at or after position from; -1 when there is none.
    int findEntry(DataEntry::EntryType type, int from) const;
    // Clicks the row of the index that lists entry number index; false when it cannot.
    bool selectRow(int index);
    bool waitForView(const QString& name, int timeout);
    bool waitForNotification(const QString& text);
    GraphSeries* series(const QString& name) const;
    // Works the folder dialog as a person would after Export: it browses parent, picks the
    // folder chosen in it and presses Choose, whose acceptance runs the whole export.
    // With only given, the export saves just those recordings (set once the dialog is open).
    bool chooseExportFolder(const QString& parent, const QString& chosen,
                            const QList<QObject*>& only = {});
    // How many data views the stack holds, and how many live reloads run in them.
    int dataViewCount() const;
    int runningLiveReloads() const;

    ScreenDriver* m_driver;
    QTemporaryDir m_folder;
    int m_storedFieldEntry = -1; // a field recording that no longer grows
    bool m_closedWindow = false;
};

QList<QObject*> ScreensTest::entries() const
{
    QObject* session = device();
    return session ? session->property("dataEntries").value<QList<QObject*>>() : QList<QObject*>();
}

int ScreensTest::findEntry(DataEntry::EntryType type, int from) const
{
    const QList<QObject*> list = entries();
    for (int i = from; i < list.size(); ++i) {
        const auto* entry = qobject_cast<DataEntry*>(list.at(i));
        if (entry && entry->type() == type)
            return i;
    }
    return -1;
}

bool ScreensTest::selectRow(int index)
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

bool ScreensTest::waitForView(const QString& name, int timeout)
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

bool ScreensTest::waitForNotification(const QString& text)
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

GraphSeries* ScreensTest::series(const QString& name) const
{
    return qobject_cast<GraphSeries*>(m_driver->find(name, m_driver->currentView()));
}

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

bool ScreensTest::chooseExportFolder(const QString& parent, const QString& chosen,
                                     const QList<QObject*>& only)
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

int ScreensTest::dataViewCount() const
{
    return m_driver->findAll(QStringLiteral("dataView"), m_driver->viewStack()).size();
}

int ScreensTest::runningLiveReloads() const
{
    int running = 0;
    for (QObject* timer :
         m_driver->findAll(QStringLiteral("liveReloadTimer"), m_driver->viewStack()))
        running += timer->property("running").toBool() ? 1 : 0;
    return running;
}

void ScreensTest::initTestCase()
{
    // QtTest installs its own message handler when the run starts; this one goes in front of it.
    ScreenDriver::installMessageHandler();
    QVERIFY(m_folder.isValid());
    QVERIFY2(m_driver->window(), "the main document made no window");
    QVERIFY(m_driver->viewStack());
    QVERIFY(QTest::qWaitForWindowExposed(m_driver->window(), UiTimeout));
    QCOMPARE(m_driver->window()->size(), QSize(1140, 667));
    QVERIFY(m_driver->window()->flags() & Qt::FramelessWindowHint);
    QCOMPARE(m_driver->window()->title(), QStringLiteral("Korvane"));
    QVERIFY(device());
    QVERIFY(presenter());
}

void ScreensTest::cleanup()
{
    const QStringList warnings = m_driver->takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void ScreensTest::showsIndexAfterConnecting()
{
    static const QRegularExpression stalls(
        QStringLiteral("(^|,)\\s*stall(-after=[0-9]+)?\\s*(,|$)"));
    if (stalls.match(simulatorSetting()).hasMatch())
        QSKIP("the meter stalls: its index never completes");
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    const QStringList history = m_driver->viewHistory();
    QCOMPARE(history.value(0), QStringLiteral("notConnectedView"));
    QVERIFY2(history.contains(QStringLiteral("loadingHeadersView")),
             qPrintable(history.join(QLatin1Char(' '))));
    QCOMPARE(m_driver->stackDepth(), 2);

    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("audioPane")));
    QVERIFY(entries().size() > 4);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "count").toInt(),
             entries().size());
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(), -1);
    // The rows are grouped under their dates, the newest first.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("sectionHeader"), "text").toString(),
             entries().first()->property("dateString").toString());

    // The footer names the meter and its state; the header offers the meter's actions.
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Connected"));
    QCOMPARE(m_driver->find(QStringLiteral("barcodeLabel"))->property("text").toString(),
             DemoBarcode);
    QCOMPARE(m_driver->find(QStringLiteral("firmwareLabel"))->property("text").toString(),
             DemoFirmware);
    QCOMPARE(m_driver->find(QStringLiteral("versionLabel"))->property("text").toString(),
             QStringLiteral("v2.4.2"));
    for (const char* name : {"exportButton", "resetButton", "clearButton"})
        QVERIFY2(m_driver->item(QString::fromLatin1(name))->isVisible(), name);
    QVERIFY(ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));
}

void ScreensTest::footerTellsOfUpdates()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    QObject* manager = m_driver->find(QStringLiteral("updateManager"));
    QObject* server = m_driver->find(QStringLiteral("updateServer"));
    QVERIFY(manager && server);
    QCOMPARE(server->property("serverAddress").toUrl().path(),
             QStringLiteral("/installer/VERSION"));
    QCOMPARE(manager->property("releaseTag").toString(), QStringLiteral(KORVANE_SOURCE_REVISION));

    // No update known: a click on the version says so.
    QVERIFY(!manager->property("updateAvailable").toBool());
    QVERIFY(!m_driver->item(QStringLiteral("updateLabel"))->isVisible());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("versionArea")));
    QVERIFY(waitForNotification(QStringLiteral("Version 2.4.2 is up to date")));

    // The vendor names another release. (The check made at the start, against the build's
    // server, ends first: within the fetch's own time limit of 10 s.)
    QTRY_VERIFY_WITH_TIMEOUT(!manager->property("checking").toBool(), 15000);
    QTcpServer vendor;
    QVERIFY(vendor.listen(QHostAddress::LocalHost));
    serveVersionFile(&vendor, "id=3f5c9a0d2b7e4c1a8f6d0e9b2c4a7f1e5d3b8c6a\nname=2.4.3\n");
    server->setProperty(
        "serverAddress",
        QUrl(QStringLiteral("http://127.0.0.1:%1/installer/VERSION").arg(vendor.serverPort())));
    QVERIFY(QMetaObject::invokeMethod(manager, "checkForUpdate"));
    QTRY_VERIFY_WITH_TIMEOUT(manager->property("updateAvailable").toBool(), UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Software update available")));
    QVERIFY(m_driver->item(QStringLiteral("updateLabel"))->isVisible());
    QCOMPARE(m_driver->find(QStringLiteral("updateLabel"))->property("text").toString(),
             QStringLiteral("v2.4.3 Available"));
    m_driver->screenshot(QStringLiteral("update-available"));
}

void ScreensTest::fieldRecordingShowsGraph()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    // The newest recording is still being written; take an older, finished one.
    m_storedFieldEntry = findEntry(DataEntry::Field, 1);
    QVERIFY(m_storedFieldEntry > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(m_storedFieldEntry));
    QVERIFY(selectRow(m_storedFieldEntry));
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), entry);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")), UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(),
             m_storedFieldEntry);

    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    GraphSeries* exposure = series(QStringLiteral("exposureSeries"));
    QVERIFY(exposure);
    const int readings = entry->fieldReadings().size();
    QVERIFY(readings > 1);
    // A staircase: two vertices per reading after the first.
    QTRY_COMPARE_WITH_TIMEOUT(exposure->vertices().size(), 2 * (readings - 1), UiTimeout);
    QCOMPARE(exposure->strokeColor(), QColor(QStringLiteral("#f6861f")));

    QCOMPARE(m_driver->viewProperty(QStringLiteral("limitLabel"), "text").toString(),
             QStringLiteral("Percentage of Occupational exposure limit"));
    // An older recording is not read again while it is shown.
    QVERIFY(!m_driver->viewProperty(QStringLiteral("liveReloadTimer"), "running").toBool());
    QTest::qWait(300);
    m_driver->screenshot(QStringLiteral("field-recording"));
}

void ScreensTest::zoomAndAdvancedView()
{
    if (m_storedFieldEntry < 0)
        QSKIP("no field recording shown in this run");
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QVERIFY(pane);
    QQuickItem* zoomIn = m_driver->viewItem(QStringLiteral("zoomInButton"));
    QQuickItem* zoomOut = m_driver->viewItem(QStringLiteral("zoomOutButton"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    QVERIFY(zoomIn && zoomOut && chartArea);

    QCOMPARE(pane->property("zoom").toDouble(), 1.0);
    QVERIFY(!ScreenDriver::isEnabled(zoomOut));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("chevronRight")));
    for (int zoom = 2; zoom <= 10; ++zoom) {
        QVERIFY(m_driver->click(zoomIn));
        QCOMPARE(pane->property("zoom").toDouble(), double(zoom));
    }
    QVERIFY(!ScreenDriver::isEnabled(zoomIn));
    QVERIFY(ScreenDriver::isEnabled(zoomOut));
    QCOMPARE(chartArea->property("contentWidth").toDouble(), 10 * chartArea->width());
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("chevronLeft")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("chevronRight")));

    // The right chevron moves the chart towards later times, the left one back.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("chevronRight")));
    QTRY_VERIFY_WITH_TIMEOUT(chartArea->property("contentX").toDouble() > chartArea->width(),
                             UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!chartArea->property("moving").toBool(), UiTimeout);
    m_driver->screenshot(QStringLiteral("field-zoomed"));
    const double later = chartArea->property("contentX").toDouble();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("chevronLeft")));
    QTRY_VERIFY_WITH_TIMEOUT(chartArea->property("contentX").toDouble() < later, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!chartArea->property("moving").toBool(), UiTimeout);

    while (ScreenDriver::isEnabled(zoomOut))
        QVERIFY(m_driver->click(zoomOut));
    QCOMPARE(pane->property("zoom").toDouble(), 1.0);
    QCOMPARE(chartArea->property("contentWidth").toDouble(), chartArea->width());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("chevronRight")));

    // The advanced view shows E-field and H-field in place of the exposure.
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendExposure")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("legendEField")));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("advancedButton")));
    QVERIFY(pane->property("showAdvancedData").toBool());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("legendExposure")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("legendEField"), "text").toString(),
             QStringLiteral("E-Field"));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("legendHField"), "text").toString(),
             QStringLiteral("H-Field"));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendHField")));
    QVERIFY(!series(QStringLiteral("eFieldSeries"))->vertices().isEmpty());
    QVERIFY(!series(QStringLiteral("hFieldSeries"))->vertices().isEmpty());
    QTest::qWait(300);
    m_driver->screenshot(QStringLiteral("field-advanced"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("advancedButton")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendExposure")));
}

// The statistics line, the read-out under the pointer, zoom with the wheel about the pointer,
// panning by dragging, the buttons zooming about the middle, and the PDF report.
void ScreensTest::analysesFieldRecording()
{
    if (m_storedFieldEntry < 0)
        QSKIP("no field recording shown in this run");
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(m_storedFieldEntry));
    QVERIFY(entry && entry->isLoaded());
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    auto* chart = qobject_cast<LineGraph*>(m_driver->find(QStringLiteral("lineGraph"), pane));
    QVERIFY(pane && chartArea && chart);
    QCOMPARE(pane->property("zoom").toDouble(), 1.0);
    QQuickWindow* window = m_driver->window();

    using Format = FieldStatisticsFormat;
    const FieldStatistics s = entry->statistics();
    QCOMPARE(m_driver->viewProperty(QStringLiteral("statisticsLine"), "text").toString(),
             QStringLiteral("Peak %1 at %2    Mean %3    Highest 6-min average %4    "
                            "Above the limit %5    Duration %6")
                 .arg(Format::percent(s.peak.value), Format::clockTime(s.peak.time),
                      Format::percent(s.mean), Format::percent(s.maxSixMinAvg.value),
                      Format::duration(s.secondsAboveLimit), Format::duration(s.durationSeconds)));

    // The moment at a point of the visible chart (in its own coordinates), as the chart maps it.
    const double width = chartArea->width();
    auto momentAt = [&](double x) {
        const double contentX = chartArea->property("contentX").toDouble();
        const double contentWidth = chartArea->property("contentWidth").toDouble();
        const QRectF range = chart->range();
        return range.left() + (contentX + x) / contentWidth * range.width();
    };
    auto windowPoint = [&](double x) {
        return chartArea->mapToScene(QPointF(x, chartArea->height() / 2)).toPoint();
    };

    // The read-out follows the pointer: the reading in force there, in local time and percent.
    QQuickItem* box = m_driver->viewItem(QStringLiteral("readoutBox"));
    QVERIFY(box);
    const QList<FieldReading*> readings = entry->fieldReadings();
    for (double fraction : {0.3, 0.7}) {
        const double x = fraction * width;
        QTest::mouseMove(window, windowPoint(x));
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), UiTimeout);
        const double t = momentAt(x);
        int index = -1;
        while (index + 1 < readings.size() && readings[index + 1]->msecsSinceEpoch() <= t)
            ++index;
        QVERIFY(index >= 0);
        const QString expected = QStringLiteral("%1  Exposure %2")
                                     .arg(Format::clockTime(readings[index]->dateTime()),
                                          Format::percent(readings[index]->MaxField()));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_driver->viewProperty(QStringLiteral("readoutText"), "text").toString(), expected,
            UiTimeout);
    }
    QTest::qWait(200);
    m_driver->screenshot(QStringLiteral("field-readout"));
    // Off the chart (over the header) it disappears.
    QTest::mouseMove(window, pane->mapToScene(QPointF(pane->width() / 2, 5)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), UiTimeout);

    // The wheel zooms about the pointer: the moment under it stays under it.
    auto turnWheel = [&](double x, int delta) {
        const QPoint at = windowPoint(x);
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    };
    const double anchor = 0.25 * width;
    const double before = momentAt(anchor);
    turnWheel(anchor, 120);
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 2.0, UiTimeout);
    QVERIFY(chartArea->property("contentX").toDouble() > 0);
    const double tolerance =
        chart->range().width() / chartArea->property("contentWidth").toDouble();
    QVERIFY2(std::abs(momentAt(anchor) - before) <= tolerance,
             qPrintable(QStringLiteral("moved by %1 ms").arg(momentAt(anchor) - before)));
    turnWheel(anchor, 240);
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 4.0, UiTimeout);
    QVERIFY(std::abs(momentAt(anchor) - before) <= tolerance);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("chevronRight")));
    QTest::mouseMove(window, windowPoint(anchor));
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), UiTimeout);
    QTest::qWait(200);
    m_driver->screenshot(QStringLiteral("field-wheel-zoomed"));

    // Dragging pans towards later times.
    const double panned = chartArea->property("contentX").toDouble();
    QPoint at = windowPoint(0.8 * width);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 12; ++step) {
        at.rx() -= 20;
        QTest::mouseMove(window, at, 16);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, 16);
    QTRY_VERIFY_WITH_TIMEOUT(chartArea->property("contentX").toDouble() > panned + 100, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!chartArea->property("moving").toBool(), UiTimeout);

    // The buttons keep the middle of the visible window where it is.
    const double middle = momentAt(width / 2);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomInButton")));
    QCOMPARE(pane->property("zoom").toDouble(), 5.0);
    QVERIFY(std::abs(momentAt(width / 2) - middle) <= tolerance);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomOutButton")));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomOutButton")));
    QCOMPARE(pane->property("zoom").toDouble(), 3.0);
    QVERIFY(std::abs(momentAt(width / 2) - middle) <= tolerance);
    turnWheel(width / 2, -1200);
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 1.0, UiTimeout);
    QCOMPARE(chartArea->property("contentX").toDouble(), 0.0);

    // "PDF": the save dialog for a report, whose acceptance writes it.
    QObject* dialog = m_driver->find(QStringLiteral("fileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("savePdfButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save PDF Report"));
    QCOMPARE(dialog->property("nameFilters").toStringList(),
             QStringList{QStringLiteral("PDF Files (*.pdf)")});
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    const QString path = m_folder.filePath(QStringLiteral("report.pdf"));
    QVERIFY(QMetaObject::invokeMethod(window, "saveReportFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(LoadTimeout));
    const QString report = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const QString& figure :
         {QStringLiteral("Field recording report"), QStringLiteral("Meter barcode ") + DemoBarcode,
          QStringLiteral("Firmware version ") + DemoFirmware.mid(1),
          QStringLiteral("Peak exposure %1 %2")
              .arg(Format::percent(s.peak.value), Format::localTime(s.peak.time)),
          QStringLiteral("Mean exposure (time-weighted) ") + Format::percent(s.mean)})
        QVERIFY2(report.contains(figure), qPrintable(QStringLiteral("lacks: ") + figure));

    const QString unwritable = m_folder.filePath(QStringLiteral("missing/report.pdf"));
    QVERIFY(QMetaObject::invokeMethod(window, "saveReportFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(unwritable))));
    QVERIFY(waitForNotification(QStringLiteral("Failed to save file")));
    QVERIFY(!QFile::exists(unwritable));
}

void ScreensTest::newestRecordingGrowsWhileShown()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    QCOMPARE(findEntry(DataEntry::Field, 0), 0);
    auto* newest = qobject_cast<FieldDataEntry*>(entries().at(0));
    QVERIFY(selectRow(0));
    QTRY_VERIFY_WITH_TIMEOUT(newest->isLoaded(), LoadTimeout);
    GraphSeries* exposure = series(QStringLiteral("exposureSeries"));
    QTRY_VERIFY_WITH_TIMEOUT(!exposure->vertices().isEmpty(), UiTimeout);
    QVERIFY(m_driver->viewProperty(QStringLiteral("liveReloadTimer"), "running").toBool());

    // The virtual meter adds a reading every second; the pane reads the recording every second.
    const int before = exposure->vertices().size();
    QTRY_VERIFY_WITH_TIMEOUT(exposure->vertices().size() > before, UiTimeout);
    const int after = exposure->vertices().size();
    QTRY_VERIFY_WITH_TIMEOUT(exposure->vertices().size() > after, UiTimeout);
    QCOMPARE(exposure->vertices().size(), 2 * (newest->fieldReadings().size() - 1));
    m_driver->screenshot(QStringLiteral("field-newest"));
}

void ScreensTest::copiesFieldData_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("heading");
    QTest::newRow("CSV") << "copyCsvButton"
                         << "csv"
                         << "# Timestamp,Exposure [Occ %],EField [Occ %],HField [Occ %],"
                            "Alarm State,6min Avg";
    QTest::newRow("TSV") << "copyTsvButton"
                         << "tsv"
                         << "# Timestamp\tExposure [Occ %]\tEField [Occ %]\tHField [Occ %]\t"
                            "Alarm State\t6min Avg";
}

void ScreensTest::copiesFieldData()
{
    QFETCH(QString, button);
    QFETCH(QString, kind);
    QFETCH(QString, heading);
    if (m_storedFieldEntry < 0)
        QSKIP("no field recording shown in this run");
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(m_storedFieldEntry));
    QVERIFY(selectRow(m_storedFieldEntry));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")), UiTimeout);
    QVERIFY(entry->isLoaded());

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(m_driver->clickViewItem(button));
    QTRY_VERIFY_WITH_TIMEOUT(!clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Copied to clipboard")));

    const QString copied = clipboard->text();
    QCOMPARE(copied.section(QLatin1Char('\n'), 0, 0), heading);
    // With back-fill every reading gives two lines.
    QCOMPARE(copied.count(QLatin1Char('\n')), 1 + 2 * entry->fieldReadings().size());
    QCOMPARE(copied, referenceText(kind, entry));
}

void ScreensTest::playsVoiceNote()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    // The demo's voice notes last two seconds or more: long enough to be seen playing.
    const int chosen = findEntry(DataEntry::Audio, 0);
    QVERIFY(chosen >= 0);
    auto* entry = qobject_cast<AudioDataEntry*>(entries().at(chosen));
    QVERIFY(selectRow(chosen));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("audioPane")), UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    QVERIFY(!entry->rawData().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("loadingAudioPanel")),
                             UiTimeout);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("saveWavButton")));

    const QString expected = qEnvironmentVariable("KORVANE_GUI_AUDIO");
    const bool available = player()->property("isAvailable").toBool();
    if (!expected.isEmpty())
        QCOMPARE(available, expected == QLatin1String("device"));

    if (!available) {
        QVERIFY(m_driver->isViewItemVisible(QStringLiteral("noAudioPanel")));
        QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playPanel")));
        m_driver->screenshot(QStringLiteral("audio-no-device"));
        // Looking again finds no sound output either.
        QVERIFY(m_driver->clickViewItem(QStringLiteral("retryButton")));
        QVERIFY(!player()->property("isAvailable").toBool());
        QVERIFY(m_driver->isViewItemVisible(QStringLiteral("noAudioPanel")));
        return;
    }

    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playPanel")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
    m_driver->screenshot(QStringLiteral("audio-ready"));
    QSignalSpy started(player(), SIGNAL(started()));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("playButton")));
    QVERIFY(started.count() > 0 || started.wait(UiTimeout));
    QVERIFY(player()->property("isPlaying").toBool());
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("playingStatus"), "text").toString(),
             QStringLiteral("Playing"));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("stopPanel")));
    m_driver->screenshot(QStringLiteral("audio-playing"));

    // Stop suspends the playback; play then starts the clip again.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->property("isPlaying").toBool(), UiTimeout);
    QVERIFY(player()->property("isPaused").toBool());
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playPanel")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
}

// A voice note plays only while it is shown: choosing another voice note (whose pane would
// otherwise show "Playing Audio") or opening another view stops it.
void ScreensTest::playbackStopsWhenAnotherIsShown()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    if (!player()->property("isAvailable").toBool())
        QSKIP("no sound output in this run");
    const int first = findEntry(DataEntry::Audio, 0);
    const int second = findEntry(DataEntry::Audio, first + 1);
    QVERIFY(first >= 0 && second > first);

    auto playRow = [this](int row) {
        if (!selectRow(row))
            return false;
        auto* entry = qobject_cast<AudioDataEntry*>(entries().at(row));
        if (!QTest::qWaitFor([&] { return entry->isLoaded(); }, LoadTimeout) ||
            !QTest::qWaitFor(
                [&] { return m_driver->isViewItemVisible(QStringLiteral("playButton")); },
                UiTimeout))
            return false;
        QSignalSpy started(player(), SIGNAL(started()));
        return m_driver->clickViewItem(QStringLiteral("playButton")) &&
               (started.count() > 0 || started.wait(UiTimeout));
    };

    // At once: a voice note lasts a couple of seconds and could end on its own meanwhile.
    QVERIFY(playRow(first));
    QVERIFY(selectRow(second));
    QVERIFY(!player()->property("isPlaying").toBool());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("stopPanel")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));

    QVERIFY(playRow(second));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(!player()->property("isPlaying").toBool());
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QVERIFY(!player()->property("isPlaying").toBool());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
}

void ScreensTest::savesVoiceNoteAsWav()
{
    auto* entry =
        qobject_cast<AudioDataEntry*>(presenter()->property("audioDataEntry").value<QObject*>());
    if (!entry || !m_driver->isViewItemVisible(QStringLiteral("audioPane")))
        QSKIP("no voice note shown in this run");
    QObject* dialog = m_driver->find(QStringLiteral("fileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("saveWavButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save Audio File"));
    QCOMPARE(dialog->property("nameFilters").toStringList(),
             QStringList{QStringLiteral("WAV Audio Files (*.wav)")});
    QVERIFY(!dialog->property("selectExisting").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    // What the dialog's acceptance does with the chosen file.
    QObject* window = m_driver->window();
    const QString path = m_folder.filePath(QStringLiteral("note.wav"));
    QVERIFY(QMetaObject::invokeMethod(window, "saveAudioFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes, entry->wavData());

    const QString unwritable = m_folder.filePath(QStringLiteral("missing/note.wav"));
    QVERIFY(QMetaObject::invokeMethod(window, "saveAudioFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(unwritable))));
    QVERIFY(waitForNotification(QStringLiteral("Failed to save file")));
    QVERIFY(!QFile::exists(unwritable));
}

void ScreensTest::showsDiagnostics()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 3);
    // The footer's link does nothing while the view is open.
    QVERIFY(!ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));

    auto value = [this](const char* name) {
        return m_driver->viewProperty(QString::fromLatin1(name), "text").toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(value("batteryValue"), expectedBattery(), UiTimeout);
    QCOMPARE(value("barcodeValue"), DemoBarcode);
    QCOMPARE(value("databaseValue"), DemoDatabaseId);
    QCOMPARE(value("bootloaderValue"), DemoBootloader);
    QCOMPARE(value("firmwareValue"), DemoFirmware);
    QCOMPARE(value("memoryValue"), QStringLiteral("Enabled"));
    m_driver->screenshot(QStringLiteral("diagnostics"));

    const QString deviceId =
        device()->property("deviceID").value<QObject*>()->property("id").toString();
    QCOMPARE(deviceId.size(), 16);
    const QString expected = QStringLiteral("Korvane Communicator 2.4.2\n"
                                            "Build ID:    %1\n"
                                            "\n"
                                            "Device ID:   %2\n"
                                            "Database ID: 1000042\n"
                                            "Barcode:     4711023\n"
                                            "Bootloader:  v1.2.0\n"
                                            "Firmware:    v3.1.0")
                                 .arg(QStringLiteral(KORVANE_SOURCE_REVISION), deviceId);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("copyButton")));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), expected, UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Copied to Clipboard")));

    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
}

// Each visit of the Diagnostics view shows only what the meter answers to that visit: after a
// visit that got the battery and memory state, a visit that gets no answer shows no values
// (not the last visit's) and says that the meter did not answer.
void ScreensTest::diagnosticsSaysWhenTheMeterDoesNotAnswer()
{
    const QString stallFile = simulatorStallFile();
    if (stallFile.isEmpty())
        QSKIP("the meter of this run has no stall file");
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    auto text = [this](const char* name) {
        return m_driver->viewProperty(QString::fromLatin1(name), "text").toString();
    };
    const QString none = QStringLiteral("\u2014");

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(text("batteryValue"), expectedBattery(), UiTimeout);
    QCOMPARE(text("memoryValue"), QStringLiteral("Enabled"));
    QCOMPARE(text("statusNote"), QString());
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));

    QFile stall(stallFile);
    QVERIFY(stall.open(QIODevice::WriteOnly));
    stall.close();
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(text("batteryValue"), none);
    QCOMPARE(text("memoryValue"), none);
    QCOMPARE(text("statusNote"), QStringLiteral("Asking the meter\u2026"));
    // Five one-second intervals, and then some.
    QTRY_COMPARE_WITH_TIMEOUT(text("statusNote"), QStringLiteral("No answer from the meter"),
                              15000);
    QCOMPARE(text("batteryValue"), none);
    QCOMPARE(text("memoryValue"), none);
    m_driver->screenshot(QStringLiteral("diagnostics-no-answer"));
    QVERIFY(stall.remove());
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
}

// The meter stops answering while the Diagnostics view asks for its status, and the view is
// closed before the request times out: the link finishes with the request after the view has
// gone, and the program goes on (a request owned by the view was freed under the link).
void ScreensTest::closesDiagnosticsWhileTheMeterStalls()
{
    const QString stallFile = simulatorStallFile();
    if (stallFile.isEmpty())
        QSKIP("the meter of this run has no stall file");
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    auto* link = qobject_cast<Device*>(device());
    QVERIFY(link);
    int failed = 0;
    connect(
        link, &Device::receiveFailed, this, [&failed] { ++failed; }, Qt::QueuedConnection);

    QFile stall(stallFile);
    QVERIFY(stall.open(QIODevice::WriteOnly));
    stall.close();
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    const QPointer<QQuickItem> view = m_driver->currentView();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), UiTimeout); // the view is gone
    QCOMPARE(failed, 0);                                // while the request is still out
    // Five one-second intervals, and then some.
    QTRY_VERIFY_WITH_TIMEOUT(failed > 0, 15000);

    // The meter answers again, and so does the next status request.
    QVERIFY(stall.remove());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->viewProperty(QStringLiteral("batteryValue"), "text"),
                              QVariant(expectedBattery()), LoadTimeout);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
}

// The daily refresh of the index, made to come at once: the index changes in place, the
// selected recording stays selected (and highlighted, where a new recording pushes it down) and
// the view on top (Diagnostics) stays open. Where the run's meter can be made to record, it
// takes a new recording before the refresh, which then joins the index at the top.
void ScreensTest::refreshKeepsSelectionAndView()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    const int row = m_storedFieldEntry > 0 ? m_storedFieldEntry : 1;
    QVERIFY(selectRow(row));
    QObject* selected = entries().at(row);
    QTRY_COMPARE_WITH_TIMEOUT(presenter()->property("dataEntry").value<QObject*>(), selected,
                              UiTimeout);
    const QString recordFile = simulatorRecordFile();
    QFile record(recordFile);
    if (!recordFile.isEmpty()) {
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.close();
    }
    const int added = recordFile.isEmpty() ? 0 : 1;
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    // The meter records on the next request it gets: the view's status request.
    if (added)
        QTRY_VERIFY_WITH_TIMEOUT(!record.exists(), UiTimeout);
    const QList<QObject*> before = entries();

    QSignalSpy headers(device(), SIGNAL(hasAllHeadersChanged(bool)));
    QObject* window = m_driver->window();
    const QVariant daily = window->property("indexRefreshInterval");
    QCOMPARE(daily.toInt(), 86400000);
    QVERIFY(window->setProperty("indexRefreshInterval", 300));
    QTRY_VERIFY_WITH_TIMEOUT(!headers.isEmpty(), ConnectTimeout);
    QVERIFY(window->setProperty("indexRefreshInterval", daily));
    QTest::qWait(500); // what the refresh's signals set off has happened
    for (const QList<QVariant>& arguments : qAsConst(headers))
        QVERIFY2(arguments.first().toBool(), "a refresh announced a fresh index");

    QCOMPARE(m_driver->currentViewName(), QStringLiteral("diagnosticsView"));
    QCOMPARE(m_driver->stackDepth(), 3);
    const QList<QObject*> after = entries();
    QCOMPARE(after.size(), before.size() + added);
    QCOMPARE(after.mid(added), before);
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), selected);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(),
             row + added);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    if (added)
        m_driver->screenshot(QStringLiteral("refresh-new-recording"));
}

// The refresh of the index fails (the meter stops answering in the middle of it): the index
// the user sees stays as it was, and no malfunction notice replaces it.
void ScreensTest::failedRefreshKeepsTheIndex()
{
    const QString stallFile = simulatorStallFile();
    if (stallFile.isEmpty())
        QSKIP("the meter of this run has no stall file");
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    const QList<QObject*> before = entries();
    QVERIFY(!before.isEmpty());

    QSignalSpy failed(device(), SIGNAL(headersFailed(bool)));
    QFile stall(stallFile);
    QVERIFY(stall.open(QIODevice::WriteOnly));
    stall.close();
    QObject* window = m_driver->window();
    const QVariant daily = window->property("indexRefreshInterval");
    QVERIFY(window->setProperty("indexRefreshInterval", 300));
    // Five one-second intervals without an answer, and then some.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 15000);
    QVERIFY(window->setProperty("indexRefreshInterval", daily));
    QVERIFY(stall.remove());
    QCOMPARE(failed.first().first().toBool(), true);
    QTest::qWait(500);

    QCOMPARE(m_driver->currentViewName(), QStringLiteral("dataView"));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(entries(), before);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "count").toInt(), before.size());
    m_driver->screenshot(QStringLiteral("failed-refresh"));
}

void ScreensTest::restartsMeter()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    const int count = entries().size();
    QSignalSpy gone(device(), SIGNAL(disconnected()));
    QSignalSpy back(device(), SIGNAL(connected()));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("resetButton")));
    QVERIFY(waitForNotification(QStringLiteral("Device restarting")));
    // The meter leaves the bus while it restarts (Not Connected shows for as long as that takes,
    // which a busy machine may not see) and comes back with the same recordings.
    QVERIFY(gone.count() > 0 || gone.wait(ConnectTimeout));
    QVERIFY(back.count() > 0 || back.wait(ConnectTimeout));
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(entries().size(), count);
    QCOMPARE(presenter()->property("mode").toInt(), 0); // nothing selected
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
}

void ScreensTest::exportsIntoFolder()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("exportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save Log Files"));
    QVERIFY(dialog->property("selectFolder").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    // The user browses a folder and picks a folder in it: the files go into the one picked,
    // not into the one browsed. The dialog's acceptance runs the export to its end.
    const QDir parent(m_folder.filePath(QStringLiteral("export-parent")));
    const QDir folder(parent.filePath(QStringLiteral("chosen")));
    QVERIFY(QDir().mkpath(folder.path()));
    QPointer<QQuickItem> dataView = m_driver->currentView();
    QVERIFY(chooseExportFolder(parent.path(), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_driver->find(QStringLiteral("bulkFileExport"))->property("running").toBool(),
        ExportTimeout);
    QVERIFY(m_driver->viewHistory().contains(QStringLiteral("savingFilesView")));
    QVERIFY(waitForNotification(QStringLiteral("Saved to folder")));
    QCOMPARE(parent.entryList(QDir::Files), QStringList());
    // Back in the data view the export started from.
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(m_driver->currentView(), dataView.data());

    QStringList expected;
    for (QObject* object : entries()) {
        const auto* entry = qobject_cast<DataEntry*>(object);
        const QString stamp = entry->dateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (entry->type() == DataEntry::Field)
            expected << stamp + QStringLiteral("_data.csv") << stamp + QStringLiteral("_data.tsv");
        else if (entry->type() == DataEntry::Audio)
            expected << stamp + QStringLiteral("_audio.wav");
    }
    expected.sort();
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), expected);

    // The stack is as before the export, and so is the footer's diagnostics link.
    QVERIFY(ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));
    m_driver->screenshot(QStringLiteral("after-export"));

    // A folder that cannot hold files: the export still ends in the data view, and its end
    // reports the failure instead of announcing success.
    QFile blocker(m_folder.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int depth = m_driver->stackDepth();
    QVERIFY(QMetaObject::invokeMethod(
        flow(), "exportToFolder", Qt::QueuedConnection,
        Q_ARG(QUrl, QUrl::fromLocalFile(blocker.fileName() + QStringLiteral("/export")))));
    QTRY_VERIFY_WITH_TIMEOUT(notification()->property("text").toString() ==
                                 QLatin1String("Failed to save to folder"),
                             ExportTimeout);
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), depth);
}

// While a folder export runs, nothing may change it or the meter under it: Export, RST and CLR
// are off, and a second acceptance of the folder dialog neither starts a second export nor
// redirects the running one.
void ScreensTest::exportHoldsOffOtherActions()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(exporter && dialog);
    const QDir folder(m_folder.filePath(QStringLiteral("held")));
    const QDir other(m_folder.filePath(QStringLiteral("redirected")));
    QVERIFY(QDir().mkpath(folder.path()) && QDir().mkpath(other.path()));

    // Seen while the export waits for its second recording.
    QString viewDuring;
    int depthDuring = -1;
    bool runningDuring = false;
    QStringList enabledDuring;
    bool dialogOpened = false;
    bool checked = false;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index != 2 || checked)
                return;
            checked = true;
            viewDuring = m_driver->currentViewName();
            depthDuring = m_driver->stackDepth();
            runningDuring = exporter->property("running").toBool();
            for (const char* name : {"exportButton", "resetButton", "clearButton"}) {
                QQuickItem* button = m_driver->item(QString::fromLatin1(name));
                if (ScreenDriver::isEnabled(button))
                    enabledDuring << QString::fromLatin1(name);
            }
            // A click on Export where it would land, enabled or not.
            QQuickItem* button = m_driver->item(QStringLiteral("exportButton"));
            const QPoint middle =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mouseClick(m_driver->window(), Qt::LeftButton, Qt::NoModifier, middle);
            dialogOpened = dialog->property("visible").toBool();
            QMetaObject::invokeMethod(flow(), "exportToFolder",
                                      Q_ARG(QUrl, QUrl::fromLocalFile(other.path())));
            depthDuring = qMax(depthDuring, m_driver->stackDepth());
        });
    const int depth = m_driver->stackDepth();
    QVERIFY(QMetaObject::invokeMethod(flow(), "exportToFolder", Qt::QueuedConnection,
                                      Q_ARG(QUrl, QUrl::fromLocalFile(folder.path()))));
    QTRY_VERIFY_WITH_TIMEOUT(checked && !exporter->property("running").toBool(), ExportTimeout);
    disconnect(watch);

    QCOMPARE(viewDuring, QStringLiteral("savingFilesView"));
    QCOMPARE(depthDuring, depth + 1);
    QVERIFY(runningDuring);
    QVERIFY2(enabledDuring.isEmpty(), qPrintable(enabledDuring.join(QLatin1Char(' '))));
    QVERIFY(!dialogOpened);
    QVERIFY(waitForNotification(QStringLiteral("Saved to folder")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QVERIFY(other.entryList(QDir::Files).isEmpty());
    QVERIFY(!folder.entryList(QDir::Files).isEmpty());
    for (const char* name : {"exportButton", "resetButton", "clearButton"})
        QVERIFY2(ScreenDriver::isEnabled(m_driver->item(QString::fromLatin1(name))), name);
}

// Over a slow link a large recording takes seconds to read: the field pane tells how far it is.
void ScreensTest::fieldPaneShowsLoadingPercent()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    // The largest finished field recording, as the catalogue bounds them.
    int largest = -1;
    const QList<QObject*> list = entries();
    for (int i = 1; i < list.size(); ++i) {
        const auto* entry = qobject_cast<DataEntry*>(list.at(i));
        if (entry->type() == DataEntry::Field && !entry->isLoaded() &&
            (largest < 0 ||
             entry->expectedBytes() > qobject_cast<DataEntry*>(list.at(largest))->expectedBytes()))
            largest = i;
    }
    if (largest < 0)
        QSKIP("no field recording left to load in this run");
    auto* entry = qobject_cast<DataEntry*>(list.at(largest));
    QVERIFY(selectRow(largest));
    const QRegularExpression text(QStringLiteral("^Loading (\\d+) %$"));
    int shown = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!m_driver->isViewItemVisible(QStringLiteral("loadingPercent")))
                return false;
            const auto match = text.match(
                m_driver->viewProperty(QStringLiteral("loadingPercent"), "text").toString());
            shown = match.hasMatch() ? match.captured(1).toInt() : -1;
            return shown > 0 && shown < 100;
        }(),
        LoadTimeout);
    m_driver->screenshot(QStringLiteral("field-loading"));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), 4 * LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("loadingPercent")),
                             UiTimeout);
    QCOMPARE(entry->loadProgress(), 100);
}

// The Saving Files view tells which recording is being read and how far the export is; Cancel
// ends it at once with "Export cancelled", leaving only whole files.
void ScreensTest::exportShowsProgressAndCancels()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    if (entries().size() < 3)
        QSKIP("too few recordings in this run for an export to be cancelled");
    // Export hands the meter and its recordings to the exporter and opens the folder dialog;
    // the dialog's acceptance is called below.
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("exportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);
    const QDir folder(m_folder.filePath(QStringLiteral("cancelled-export")));
    QVERIFY(QDir().mkpath(folder.path()));
    // The export runs inside the event loop that delivers its start, so what the view shows is
    // looked at, and Cancel clicked, as the export tells of its progress: once the bar has moved
    // and the time left is shown.
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    QString recording, details;
    bool clicked = false;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progressChanged, this, [&] {
            if (clicked || m_driver->currentViewName() != QLatin1String("savingFilesView") ||
                m_driver->stackBusy())
                return;
            if (m_driver->viewProperty(QStringLiteral("progressBar"), "value").toInt() <= 0 ||
                !m_driver->viewProperty(QStringLiteral("progressText"), "text")
                     .toString()
                     .contains(QLatin1String("remaining")))
                return;
            recording = m_driver->viewProperty(QStringLiteral("recordingText"), "text").toString();
            details = m_driver->viewProperty(QStringLiteral("recordingDetails"), "text").toString();
            m_driver->screenshot(QStringLiteral("export-progress"));
            clicked = m_driver->clickViewItem(QStringLiteral("cancelButton"));
        });
    QSignalSpy cancelled(exporter, &BulkFileExporter::cancelled);
    QSignalSpy saved(exporter, &BulkFileExporter::dataSaved);
    QVERIFY(QMetaObject::invokeMethod(flow(), "exportToFolder", Qt::QueuedConnection,
                                      Q_ARG(QUrl, QUrl::fromLocalFile(folder.path()))));
    QTRY_VERIFY_WITH_TIMEOUT(cancelled.size() + saved.size() == 1, ExportTimeout);
    disconnect(watch);
    QVERIFY(clicked);
    QVERIFY(exporter->wasCancelled());
    QVERIFY2(QRegularExpression(QStringLiteral("^Recording \\d+ of %1$").arg(entries().size()))
                 .match(recording)
                 .hasMatch(),
             qPrintable(recording));
    QVERIFY2(QRegularExpression(QStringLiteral("^(Field|Audio) recording of \\d\\d-\\d\\d-\\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d$"))
                 .match(details)
                 .hasMatch(),
             qPrintable(details));
    QVERIFY(waitForNotification(QStringLiteral("Export cancelled")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    m_driver->screenshot(QStringLiteral("export-cancelled"));

    // Only whole files, named as the export names them; not every recording was saved.
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QRegularExpression name(QStringLiteral("^\\d{8}-\\d{6}_(data\\.(csv|tsv)|audio\\.wav)$"));
    int recordingsSaved = 0;
    for (const QString& file : files) {
        QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
        if (file.endsWith(QLatin1String(".csv"))) {
            QVERIFY2(files.contains(file.chopped(4) + QStringLiteral(".tsv")), qPrintable(file));
            ++recordingsSaved;
        } else if (file.endsWith(QLatin1String(".wav"))) {
            ++recordingsSaved;
        }
    }
    QVERIFY(recordingsSaved < entries().size());
}

// Each export returns to the data view it started from: after twenty the stack holds that one
// view, and the newest recording's live reload runs only while its view is on top.
void ScreensTest::repeatedExportsKeepOneDataView()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    QVERIFY(selectRow(0));
    QTRY_VERIFY_WITH_TIMEOUT(runningLiveReloads() == 1, LoadTimeout);

    const QDir parent(m_folder.filePath(QStringLiteral("repeated")));
    const QDir folder(parent.filePath(QStringLiteral("into")));
    QVERIFY(QDir().mkpath(folder.path()));
    QList<int> reloadsDuring;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index == 1)
                reloadsDuring << runningLiveReloads();
        });
    for (int round = 1; round <= 20; ++round) {
        // The newest recording alone keeps the rounds short.
        QVERIFY2(chooseExportFolder(parent.path(), folder.path(), entries().mid(0, 1)),
                 qPrintable(QString::number(round)));
        QTRY_VERIFY_WITH_TIMEOUT(!exporter->property("running").toBool(), ExportTimeout);
        QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
        QCOMPARE(reloadsDuring.size(), round);
        QCOMPARE(reloadsDuring.last(), 0); // Saving Files covers the data view
        QCOMPARE(m_driver->stackDepth(), 2);
        QCOMPARE(dataViewCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(runningLiveReloads(), 1, UiTimeout);
    }
    disconnect(watch);

    // Covered by Diagnostics, the data view reads nothing; back on top, it follows again.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(runningLiveReloads(), 0);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(runningLiveReloads(), 1, UiTimeout);
}

// The meter is unplugged while the export runs: the screens show Not Connected, and the end of
// the export leaves them so.
void ScreensTest::unplugDuringExportShowsNotConnected()
{
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    if (plugFile.isEmpty())
        QSKIP("the meter of this run has no plug file");
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    const QDir parent(m_folder.filePath(QStringLiteral("unplugged")));
    const QDir folder(parent.filePath(QStringLiteral("into")));
    QVERIFY(QDir().mkpath(folder.path()));
    bool pulled = false;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index != 2 || pulled)
                return;
            // Once Saving Files has slid in: the stack cannot take a pop while it moves.
            if (QTest::qWaitFor([this] { return !m_driver->stackBusy(); }, UiTimeout))
                pulled = QFile::remove(plugFile);
        });
    QVERIFY(chooseExportFolder(parent.path(), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->property("running").toBool(), ExportTimeout);
    QVERIFY(pulled);
    disconnect(watch);

    QVERIFY(waitForNotification(QStringLiteral("Failed to save to folder")));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), UiTimeout));
    QTest::qWait(500);
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("notConnectedView"));
    QCOMPARE(m_driver->stackDepth(), 1);
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Not Connected"));

    // Plugged in again, the meter's index comes back as after any connection.
    QFile plug(plugFile);
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
}

void ScreensTest::erasesMeter()
{
    if (m_driver->currentViewName() != QLatin1String("dataView"))
        QSKIP("no index in this run");
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    const int depth = m_driver->stackDepth();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), depth - 1);

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    m_driver->screenshot(QStringLiteral("erase-confirmation"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("eraseButton")));
    QVERIFY(waitForNotification(QStringLiteral("Erasing Device Memory...")));
    // The meter leaves the bus while it erases, and comes back empty.
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 1);
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Not Connected"));
    QVERIFY(!m_driver->item(QStringLiteral("exportButton"))->isVisible());
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(entries().size(), 0);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "count").toInt(), 0);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    m_driver->screenshot(QStringLiteral("erased"));
}

void ScreensTest::returnsToNotConnectedWhenUnplugged()
{
    if (!simulatorSetting().contains(QLatin1String("unplug-after")))
        QSKIP("the meter stays plugged in: KORVANE_SIMULATOR=demo,unplug-after=N unplugs it");
    // Following the newest recording keeps the link busy until the meter goes.
    if (m_driver->currentViewName() == QLatin1String("dataView"))
        QVERIFY(selectRow(0));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 1);
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Not Connected"));
    QVERIFY(!m_driver->item(QStringLiteral("barcodeLabel"))->isVisible());
    QVERIFY(!ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));
    // Gone for good: the view stays.
    QTest::qWait(1500);
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("notConnectedView"));
    m_driver->screenshot(QStringLiteral("unplugged"));
}

void ScreensTest::showsMalfunctionWhenIndexStalls()
{
    if (!simulatorSetting().contains(QLatin1String("stall-after")))
        QSKIP("the meter answers: KORVANE_SIMULATOR=demo,stall-after=N stalls its index walk");
    QVERIFY(waitForView(QStringLiteral("loadingHeadersView"), ConnectTimeout));
    // A transfer gives up after five one-second intervals without an answer.
    QVERIFY(waitForView(QStringLiteral("noHeadersView"), 15000));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("title"), "text").toString(),
             QStringLiteral("Device Malfunctioning"));
    m_driver->screenshot(QStringLiteral("malfunction"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("restartButton")));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), UiTimeout));
}

void ScreensTest::closeEndsProgram()
{
    QSignalSpy finished(device(), SIGNAL(finished()));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("closeButton")));
    // The worker may be gone before the click returns.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->window()->isVisible(), UiTimeout);
    m_closedWindow = true;
}

int main(int argc, char** argv)
{
    // A stall file that an earlier run left behind would hold the meter's first answers.
    if (!simulatorStallFile().isEmpty())
        QFile::remove(simulatorStallFile());
    // The meter whose cable is a file starts plugged in.
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    if (!plugFile.isEmpty()) {
        QFile plug(plugFile);
        plug.open(QIODevice::WriteOnly);
    }
    KorvaneApplication application(argc, argv);
    application.loadMainWindow();
    // Watching from the start, before the event loop lets the meter's session in.
    ScreenDriver driver(&application.engine(), QStringLiteral(KORVANE_SCREENSHOT_DIR "/") +
                                                   qEnvironmentVariable("KORVANE_GUI_RUN", "run"));
    ScreensTest test(&driver);

    int failures = 0;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &application, [&application] {
        QTextStream(stderr) << "FAIL: the program did not end after its window closed\n";
        application.exit(3);
    });
    QTimer::singleShot(0, &application, [&] {
        failures = QTest::qExec(&test, argc, argv);
        if (test.closedWindow())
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

#include "tst_screens.moc"
