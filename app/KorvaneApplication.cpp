// SPDX-License-Identifier: GPL-3.0-or-later
#include "KorvaneApplication.h"
#include "SceneGraphChoice.h"
#include "Translations.h"

#include "korvane_build.h"
#include "korvane_revision.h"

// Types of the screens, by module.
#include "AxisBase.h"
#include "Chart.h"
#include "ChartBase.h"
#include "DateAxis.h"
#include "GraphSeries.h"
#include "LineGraph.h"
#include "PercentAxis.h"
#include "StringFormatAxis.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "DelayedMessage.h"
#include "FieldDataEntry.h"
#include "HIDDevice.h"
#include "Message.h"
#include "MeterNames.h"
#include "Version.h"

#include "DeviceStatus.h"
#include "Erase.h"
#include "Reset.h"

#include "BinaryFileExporter.h"
#include "BulkFileExporter.h"
#include "CommaSeparatedExporter.h"
#include "TabSeparatedExporter.h"

#include "ArchiveBrowser.h"
#include "ArchiveKeeper.h"
#include "ArchiveSettings.h"
#include "AudiostreamPlayer.h"
#include "ChartScales.h"
#include "ChartSpan.h"
#include "ChartZoom.h"
#include "Clipboard.h"
#include "DataEntryPresenter.h"
#include "EFieldGraphSeries.h"
#include "ExposureGraphSeries.h"
#include "FieldStatisticsSummary.h"
#include "HFieldGraphSeries.h"
#include "ReadingReadout.h"
#include "RecordingDescription.h"
#include "ReportMaker.h"
#include "ScreenFlow.h"
#include "VoiceNoteMarks.h"

#include "HttpUpdateServer.h"
#include "Update.h"
#include "UpdateManager.h"

#include "Logger.h"

#include <QIcon>
#include <QQmlContext>
#include <QUrl>
#include <QtQml>

namespace {

const char* const GraphUri = "quillon.graph";
const char* const KorvaneUri = "quillon.korvane";
const char* const PacketsUri = "quillon.korvane.packets";
const char* const ExportUri = "quillon.korvane.export";
const char* const UpdateUri = "quillon.update";
constexpr int Major = 1;
constexpr int Minor = 0;

const char* const DataEntryMessage =
    "DataEntries cannot be instantiated, they will be provided by the FetchDataEntries packet "
    "type.";

} // namespace

KorvaneApplication::KorvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    m_logger = Logger::instance(QStringLiteral("Korvane.log"), this);
    m_logger->setLogLevel(LogLevel);
    setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/icon.ico")));
    setApplicationName(QStringLiteral("Korvane"));
    setApplicationDisplayName(QStringLiteral("Korvane"));
    // Who makes the program (settings, such as the file dialogs' own, are kept under it) and
    // which desktop entry belongs to its windows (docks show that entry's icon and name).
    setOrganizationName(QStringLiteral("Korvane"));
    setOrganizationDomain(QStringLiteral(KORVANE_ORGANIZATION_DOMAIN));
    setDesktopFileName(QStringLiteral(KORVANE_APP_ID));
    // The window speaks the language of the user's locale where the program has it.
    (new Translations(this))->install(QLocale::system());
}

KorvaneApplication::~KorvaneApplication() = default;

void KorvaneApplication::registerTypes()
{
    // clang-format off
    qmlRegisterUncreatableType<ChartBase>(GraphUri, Major, Minor, "ChartBase", QStringLiteral("Cannot directly instantiate ChartBase abstract type."));
    qmlRegisterType<Chart>(GraphUri, Major, Minor, "Chart");
    qmlRegisterType<GraphSeries>(GraphUri, Major, Minor, "Series");
    qmlRegisterType<LineGraph>(GraphUri, Major, Minor, "Line");
    qmlRegisterUncreatableType<AxisBase>(GraphUri, Major, Minor, "AxisBase", QStringLiteral("Cannot directly instantiate AxisBase abstract type."));
    qmlRegisterType<DateAxis>(GraphUri, Major, Minor, "DateAxis");
    qmlRegisterType<PercentAxis>(GraphUri, Major, Minor, "PercentAxis");
    qmlRegisterType<StringFormatAxis>(GraphUri, Major, Minor, "StringFormatAxis");

    qmlRegisterType<Version>(KorvaneUri, Major, Minor, "Version");
    qmlRegisterUncreatableType<Message>(KorvaneUri, Major, Minor, "Message", QStringLiteral("Message is an abstract class, instantiate specific packets from the quillon.korvane.packets namespace instead."));
    qmlRegisterType<HIDDevice>(KorvaneUri, Major, Minor, "Device");
    qmlRegisterType<DelayedMessage>(KorvaneUri, Major, Minor, "DelayedMessage");
    qmlRegisterUncreatableType<DataEntry>(KorvaneUri, Major, Minor, "DataEntry", QString::fromLatin1(DataEntryMessage));
    qmlRegisterUncreatableType<FieldDataEntry>(KorvaneUri, Major, Minor, "FieldDataEntry", QString::fromLatin1(DataEntryMessage));
    qmlRegisterUncreatableType<AudioDataEntry>(KorvaneUri, Major, Minor, "AudioDataEntry", QString::fromLatin1(DataEntryMessage));

    qmlRegisterType<Erase>(PacketsUri, Major, Minor, "Erase");
    qmlRegisterType<Reset>(PacketsUri, Major, Minor, "Reset");
    qmlRegisterType<DeviceStatus>(PacketsUri, Major, Minor, "DeviceStatus");

    qmlRegisterType<CommaSeparatedExporter>(ExportUri, Major, Minor, "CSV");
    qmlRegisterType<TabSeparatedExporter>(ExportUri, Major, Minor, "TSV");
    qmlRegisterType<BinaryFileExporter>(ExportUri, Major, Minor, "BinaryFile");
    qmlRegisterType<BulkFileExporter>(ExportUri, Major, Minor, "BulkFileExport");

    qmlRegisterType<Clipboard>(KorvaneUri, Major, Minor, "Clipboard");
    qmlRegisterType<EFieldGraphSeries>(KorvaneUri, Major, Minor, "EFieldGraph");
    qmlRegisterType<HFieldGraphSeries>(KorvaneUri, Major, Minor, "HFieldGraph");
    qmlRegisterType<ExposureGraphSeries>(KorvaneUri, Major, Minor, "ExposureGraph");
    qmlRegisterType<DataEntryPresenter>(KorvaneUri, Major, Minor, "DataEntryPresenter");
    qmlRegisterType<AudiostreamPlayer>(KorvaneUri, Major, Minor, "AudiostreamPlayer");

    qmlRegisterType<UpdateManager>(UpdateUri, Major, Minor, "UpdateManager");
    qmlRegisterType<HttpUpdateServer>(UpdateUri, Major, Minor, "HttpUpdateServer");
    qmlRegisterUncreatableType<Update>(UpdateUri, Major, Minor, "Update", QStringLiteral("Cannot create an update object directly."));

    // The field pane's analysis: its statistics line, read-out, zoom and PDF report.
    qmlRegisterType<FieldStatisticsSummary>(KorvaneUri, Major, Minor, "FieldStatisticsSummary");
    qmlRegisterType<ReadingReadout>(KorvaneUri, Major, Minor, "ReadingReadout");
    qmlRegisterType<ChartZoom>(KorvaneUri, Major, Minor, "ChartZoom");
    qmlRegisterType<ReportMaker>(KorvaneUri, Major, Minor, "ReportMaker");
    // The voice notes spoken during the field recording shown, marked on its graph.
    qmlRegisterType<VoiceNoteMarks>(KorvaneUri, Major, Minor, "VoiceNoteMarks");
    // The field pane's remembered choice of scales, and the span marked on its chart.
    qmlRegisterType<ChartScales>(KorvaneUri, Major, Minor, "ChartScales");
    qmlRegisterType<ChartSpan>(KorvaneUri, Major, Minor, "ChartSpan");

    // Which view the main window shows.
    qmlRegisterType<ScreenFlow>(KorvaneUri, Major, Minor, "ScreenFlow");
    // What a row of the index says to a screen reader.
    qmlRegisterType<RecordingDescription>(KorvaneUri, Major, Minor, "RecordingDescription");

    // The settings dialog's object: the archive and the reports' organisation and logo.
    qmlRegisterType<ArchiveSettings>(KorvaneUri, Major, Minor, "ArchiveSettings");
    // The archive view: every archived recording, with or without a meter.
    qmlRegisterType<ArchiveBrowser>(KorvaneUri, Major, Minor, "ArchiveBrowser");
    // The meter's recordings kept in the archive as they are shown.
    qmlRegisterType<ArchiveKeeper>(KorvaneUri, Major, Minor, "ArchiveKeeper");
    // clang-format on
}

void KorvaneApplication::setContextProperties(QQmlContext* context)
{
    context->setContextProperty(QStringLiteral("version"), QStringLiteral(KORVANE_VERSION));
    context->setContextProperty(QStringLiteral("gitTag"), QStringLiteral(KORVANE_SOURCE_REVISION));
    // The meters' names for the choice of meter, from the archive when it is a local file.
    context->setContextProperty(QStringLiteral("meterNames"), new MeterNames(&m_engine));
}

void KorvaneApplication::loadMainWindow()
{
    registerTypes();
    setContextProperties(m_engine.rootContext());
    SceneGraphChoice::apply();
    m_engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
}
