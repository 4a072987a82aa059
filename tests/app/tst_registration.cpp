// SPDX-License-Identifier: GPL-3.0-or-later
// The screens reach the program's classes only through the QML registration table: every row
// must be creatable from a QML document, or refused with its own message.

#include "KorvaneApplication.h"
#include "korvane_build.h"

#include "DataEntryPresenter.h"
#include "FieldDataEntry.h"

#include <QDir>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Checks from QML documents that the types, context properties and enumerations which
// KorvaneApplication hands to its engine can be reached. main builds the application and passes it
// to the test object; initTestCase then registers the types and sets the context properties, which
// the QML tests rely on. Those tests go through create, which puts these import lines before a
// short body and compiles the result with the application's own engine. everyRow_data states what
// each type must do, and everyRow compares the outcome with it. The aliases after "as" are the
// prefixes used in the bodies, so renaming one here breaks them.
const QString Imports = QStringLiteral("import QtQuick 2.5\n"
                                       "import quillon.graph 1.0 as Graph\n"
                                       "import quillon.korvane 1.0 as Korvane\n"
                                       "import quillon.korvane.packets 1.0 as KorvanePackets\n"
                                       "import quillon.korvane.export 1.0 as KorvaneExport\n"
                                       "import quillon.update 1.0 as Update\n");

// Shared by the rows for DataEntry, FieldDataEntry and AudioDataEntry. everyRow tests for equality
// with the engine's text, so any change to the registered message, even of one character, is
// needed here too.
const QString DataEntryMessage = QStringLiteral(
    "DataEntries cannot be instantiated, they will be provided by the FetchDataEntries packet "
    "type.");

} // namespace

// Works on an application built by main, since a Qt program may hold just one application object
// and this one must be a KorvaneApplication.
class RegistrationTest : public QObject
{
    Q_OBJECT

public:
    explicit RegistrationTest(KorvaneApplication* application) : m_application(application) {}

private slots:
    void initTestCase();

    void applicationIdentity();
    void everyRow_data();
    void everyRow();
    void contextProperties();
    void enumerationsAndHandedOverObjects();

private:
    // Returns null if the document does not compile or cannot be instantiated. The caller owns the
    // object; errors, if given, is overwritten with the descriptions, one per line, and ends up
    // empty if there are none.
    std::unique_ptr<QObject> create(const QString& body, QString* errors = nullptr);

    // Not owned: main declares the application before the test object, so it outlives this
    // pointer.
    KorvaneApplication* m_application;
    // Belongs to the application. Null until initTestCase has run, so create must not be used
    // before that.
    QQmlEngine* m_engine = nullptr;
};

void RegistrationTest::initTestCase()
{
    // Registration has to come before the first document: importing a module that is not
    // registered is an error, and create would then return null for each body.
    m_application->registerTypes();
    m_engine = &m_application->engine();
    // The root context is the right place because create names no context of its own, and objects
    // made that way look names up in the engine's root context.
    m_application->setContextProperties(m_engine->rootContext());
}

std::unique_ptr<QObject> RegistrationTest::create(const QString& body, QString* errors)
{
    QQmlComponent component(m_engine);
    // The text comes from memory; the URL gives the document a name and a base for relative paths.
    component.setData((Imports + body).toUtf8(), QUrl(QStringLiteral("qrc:/test.qml")));
    // A document with compile errors is not instantiated; the null pointer then tells the caller
    // of the failure.
    std::unique_ptr<QObject> object(component.isError() ? nullptr : component.create());
    if (errors) {
        // Collected after create, so that errors from instantiation are included along with those
        // from compiling. Only the description is taken, because the full error text also carries
        // the URL and line, which would never equal a row's refusal.
        QStringList descriptions;
        for (const QQmlError& error : component.errors())
            descriptions << error.description();
        *errors = descriptions.join('\n');
    }
    return object;
}

void RegistrationTest::applicationIdentity()
{
    // The test sets none of these values itself; they must come from the application object.
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(KORVANE_VERSION));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Korvane"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Korvane"));
    // The loop asks for exact sizes, so an icon that could merely be scaled to 48 pixels does not
    // pass.
    const QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
    for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)})
        QVERIFY2(sizes.contains(size), qPrintable(QString("no %1 pixel icon").arg(size.width())));

    // The package's desktop entry is the one the windows name; the file dialogs keep their
    // settings under the organisation (without it they warn and keep none).
    const QFileInfo entry(QStringLiteral(KORVANE_DESKTOP_ENTRY));
    QVERIFY2(entry.exists(), qPrintable(entry.filePath()));
    // completeBaseName cuts only the last suffix, so a reverse-domain name keeps its dots:
    // "a.b.desktop" gives "a.b".
    QCOMPARE(QGuiApplication::desktopFileName(), entry.completeBaseName());
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Korvane"));
    QString vendorHost = QUrl(QStringLiteral(KORVANE_VENDOR_URL)).host();
    if (vendorHost.startsWith(QLatin1String("www.")))
        vendorHost.remove(0, 4);
    QCOMPARE(QCoreApplication::organizationDomain(), vendorHost);
}

void RegistrationTest::everyRow_data()
{
    QTest::addColumn<QString>("body");
    // The C++ class behind a creatable row, or empty.
    QTest::addColumn<QString>("className");
    // The message that refuses an uncreatable row, or empty.
    QTest::addColumn<QString>("refusal");

    // Builds the smallest body for a type, for example "Graph.Chart {}". The empty refusal is what
    // makes everyRow expect an object.
    const auto creatable = [](const char* row, const char* type, const char* className) {
        QTest::newRow(row) << QString("%1 {}").arg(type) << QString(className) << QString();
    };
    // Leaves the class name empty, as there is no object to inspect; the non-empty message selects
    // the other branch of everyRow.
    const auto refused = [](const char* row, const char* type, const QString& message) {
        QTest::newRow(row) << QString("%1 {}").arg(type) << QString() << message;
    };

    refused("1 ChartBase", "Graph.ChartBase",
            "Cannot directly instantiate ChartBase abstract type.");
    creatable("2 Chart", "Graph.Chart", "Chart");
    // The QML name and the C++ class may differ, as here and for Line, Device, CSV and others; the
    // third argument must be the C++ name, as the meta-object reports it.
    creatable("3 Series", "Graph.Series", "GraphSeries");
    creatable("4 Line", "Graph.Line", "LineGraph");
    refused("5 AxisBase", "Graph.AxisBase", "Cannot directly instantiate AxisBase abstract type.");
    creatable("6 DateAxis", "Graph.DateAxis", "DateAxis");
    creatable("7 PercentAxis", "Graph.PercentAxis", "PercentAxis");
    creatable("8 StringFormatAxis", "Graph.StringFormatAxis", "StringFormatAxis");
    creatable("9 Version", "Korvane.Version", "Version");
    refused("10 Message", "Korvane.Message",
            "Message is an abstract class, instantiate specific packets from the "
            "quillon.korvane.packets namespace instead.");
    creatable("11 Device", "Korvane.Device", "HIDDevice");
    creatable("12 DelayedMessage", "Korvane.DelayedMessage", "DelayedMessage");
    refused("13 DataEntry", "Korvane.DataEntry", DataEntryMessage);
    refused("14 FieldDataEntry", "Korvane.FieldDataEntry", DataEntryMessage);
    refused("15 AudioDataEntry", "Korvane.AudioDataEntry", DataEntryMessage);
    creatable("16 Erase", "KorvanePackets.Erase", "Erase");
    creatable("17 Reset", "KorvanePackets.Reset", "Reset");
    creatable("18 DeviceStatus", "KorvanePackets.DeviceStatus", "DeviceStatus");
    creatable("19 CSV", "KorvaneExport.CSV", "CommaSeparatedExporter");
    creatable("20 TSV", "KorvaneExport.TSV", "TabSeparatedExporter");
    creatable("21 BinaryFile", "KorvaneExport.BinaryFile", "BinaryFileExporter");
    creatable("22 BulkFileExport", "KorvaneExport.BulkFileExport", "BulkFileExporter");
    creatable("23 Clipboard", "Korvane.Clipboard", "Clipboard");
    creatable("24 EFieldGraph", "Korvane.EFieldGraph", "EFieldGraphSeries");
    creatable("25 HFieldGraph", "Korvane.HFieldGraph", "HFieldGraphSeries");
    creatable("26 ExposureGraph", "Korvane.ExposureGraph", "ExposureGraphSeries");
    creatable("27 DataEntryPresenter", "Korvane.DataEntryPresenter", "DataEntryPresenter");
    creatable("28 AudiostreamPlayer", "Korvane.AudiostreamPlayer", "AudiostreamPlayer");
    creatable("29 UpdateManager", "Update.UpdateManager", "UpdateManager");
    creatable("30 HttpUpdateServer", "Update.HttpUpdateServer", "HttpUpdateServer");
    refused("31 Update", "Update.Update", "Cannot create an update object directly.");
    creatable("32 FieldStatisticsSummary", "Korvane.FieldStatisticsSummary",
              "FieldStatisticsSummary");
    creatable("33 ReadingReadout", "Korvane.ReadingReadout", "ReadingReadout");
    creatable("34 ChartZoom", "Korvane.ChartZoom", "ChartZoom");
    creatable("35 ReportMaker", "Korvane.ReportMaker", "ReportMaker");
    creatable("36 ScreenFlow", "Korvane.ScreenFlow", "ScreenFlow");
    creatable("37 VoiceNoteMarks", "Korvane.VoiceNoteMarks", "VoiceNoteMarks");
    creatable("38 RecordingDescription", "Korvane.RecordingDescription", "RecordingDescription");
    creatable("39 ArchiveSettings", "Korvane.ArchiveSettings", "ArchiveSettings");
    creatable("40 ArchiveBrowser", "Korvane.ArchiveBrowser", "ArchiveBrowser");
    creatable("41 ArchiveKeeper", "Korvane.ArchiveKeeper", "ArchiveKeeper");
    creatable("42 ChartScales", "Korvane.ChartScales", "ChartScales");
    creatable("43 ChartSpan", "Korvane.ChartSpan", "ChartSpan");
    creatable("44 SaveRequest", "Korvane.SaveRequest", "SaveRequest");
    creatable("45 WindowPlacement", "Korvane.WindowPlacement", "WindowPlacement");
}

void RegistrationTest::everyRow()
{
    QFETCH(QString, body);
    QFETCH(QString, className);
    QFETCH(QString, refusal);

    QString errors;
    const std::unique_ptr<QObject> object = create(body, &errors);
    if (refusal.isEmpty()) {
        QVERIFY2(object, qPrintable(errors));
        // The QML element wraps the class; its own meta-object comes first in the chain.
        const QMetaObject* meta = object->metaObject();
        // Climbs towards QObject until the name matches. If the class is nowhere in the chain,
        // meta ends as null and the check below fails.
        while (meta && QString(meta->className()) != className)
            meta = meta->superClass();
        QVERIFY2(meta,
                 qPrintable(
                     QString("%1 is not a %2").arg(object->metaObject()->className(), className)));
    } else {
        QVERIFY(!object);
        // Equality also rules out extra errors: a second one would be joined on with a line break
        // and the texts would differ.
        QCOMPARE(errors, refusal);
    }
}

void RegistrationTest::contextProperties()
{
    // An unknown name in a binding is only a warning at run time, so the object would still be
    // created with an empty string. The comparisons of v and g catch that, not the null check.
    const std::unique_ptr<QObject> object = create(
        QStringLiteral("QtObject { property string v: version; property string g: gitTag }"));
    QVERIFY(object);
    QCOMPARE(object->property("v").toString(), QStringLiteral(KORVANE_VERSION));
    const QString gitTag = object->property("g").toString();
    // Requires a full commit id of 40 lower-case hex digits; an empty or shortened one fails and
    // is printed.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(gitTag).hasMatch(),
             qPrintable(gitTag));
}

void RegistrationTest::enumerationsAndHandedOverObjects()
{
    // The panes pick themselves by the presenter's mode and the entry's type, named as the
    // enumerations of registered types, also of the uncreatable DataEntry.
    QString errors;
    // Without an entry the bindings must still evaluate, hence the null test before dataEntry.type
    // and the empty string when there is no fieldDataEntry.
    const std::unique_ptr<QObject> presenter = create(
        QStringLiteral("Korvane.DataEntryPresenter {\n"
                       "    property bool isField: mode === Korvane.DataEntryPresenter.Field\n"
                       "    property bool fieldType: dataEntry !== null\n"
                       "        && dataEntry.type === Korvane.DataEntry.Field\n"
                       "    property string day: fieldDataEntry ? fieldDataEntry.dateString : ''\n"
                       "}"),
        &errors);
    QVERIFY2(presenter, qPrintable(errors));
    QCOMPARE(presenter->property("isField").toBool(), false);

    FieldDataEntry entry(QDateTime(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC), 0x1000, false);
    // The cast is unchecked at run time; it holds because the QML element derives from the
    // registered class. Setting the entry must also notify QML: without change signals the
    // bindings would keep their first values and isField would stay false.
    static_cast<DataEntryPresenter*>(presenter.get())->setDataEntry(&entry);
    QCOMPARE(presenter->property("isField").toBool(), true);
    QCOMPARE(presenter->property("fieldType").toBool(), true);
    QCOMPARE(presenter->property("day").toString(), QStringLiteral("04-05-2026"));
}

// Written out instead of using QTEST_MAIN, which would create a plain Qt application rather than a
// KorvaneApplication.
int main(int argc, char** argv)
{
    // The application writes Korvane.log into the working directory: keep it out of the tree.
    QTemporaryDir workingDirectory;
    // Has to happen before the application is constructed, or the log could already be open in the
    // old directory.
    if (!workingDirectory.isValid() || !QDir::setCurrent(workingDirectory.path()))
        qFatal("no temporary working directory");
    KorvaneApplication application(argc, argv);
    RegistrationTest test(&application);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registration.moc"
