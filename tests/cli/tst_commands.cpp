// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of korvane-cli in process, where a test needs what a virtual meter started from
// the command line cannot give:
// - a field recording whose stamp could not be read (the meter lists it with a warning glyph) is
//   read, listed, summed up and reported like any other: its read passes the header check, and
//   every text says "no time stamp" where a start would stand; the report's chart runs over the
//   seconds since the recording began, not from 1970;
// - the report names the meter by its barcode as the window shows it, also a short one;
// - a command whose entries a reconnected meter's new catalogue deletes sees them go.

#include "CliCommandSpec.h"
#include "CommandContext.h"
#include "JsonArrayStream.h"
#include "ListCommand.h"
#include "ProgressLine.h"
#include "RecordingJson.h"
#include "RecordingReader.h"
#include "ReportCommand.h"
#include "ScriptedTransport.h"
#include "SimulatedTransport.h"
#include "StatsCommand.h"
#include "TestDevice.h"

#include "DeviceID.h"
#include "FetchDataEntries.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"
#include "WholeFileWriter.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

constexpr quint32 Address = 0xF0000008;
constexpr int Readings = 40;

QByteArray header(const char* stampHex)
{
    return QByteArray(1, char(0xFF)) + QByteArray::fromHex(stampHex);
}

// Readings 5 s apart, the first at the stamp, with values that wander up and down.
QByteArray readings()
{
    QByteArray bytes;
    for (int i = 0; i < Readings; ++i)
        bytes.append(char(i == 0 ? 0 : 5))
            .append(char(40 + i * 7 % 90))
            .append('\0')
            .append(char(60 + i * 13 % 80));
    return bytes;
}

bool deliver(DataEntry* entry, const QByteArray& data)
{
    return QMetaObject::invokeMethod(entry, "onMemoryRead", Qt::DirectConnection,
                                     Q_ARG(Device*, nullptr), Q_ARG(QByteArray, data));
}

} // namespace

// Runs a poppler tool's pdftotext on a PDF: its text, laid out as on the page.
QString textOf(const QString& pdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, "-"});
    if (!pdftotext.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

// A virtual meter holding the image, its newest recording not growing.
std::unique_ptr<VirtualMeter> meterOf(const MeterImage& image)
{
    SimulatorOptions options;
    options.live = false;
    return std::make_unique<VirtualMeter>(image, options);
}

// Starts the session and waits for its catalogue, delivered to this thread.
bool catalogued(KorvaneDevice* device)
{
    device->start();
    if (!QTest::qWaitFor([&] { return device->hasAllHeaders(); }, 30000))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

class CommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // An entry as the catalogue lists it, read through the commands' reader: the read is sent
    // to a device that does not run, and its data arrive as the meter's reply would.
    bool read(FieldDataEntry* entry, const QByteArray& data, RecordingReader* reader)
    {
        QTimer::singleShot(0, entry, [entry, data] { deliver(entry, data); });
        return reader->load(entry, 1, 1);
    }

    // An entry listed without a time stamp, read with data stamped in month 13.
    bool readUntimed(FieldDataEntry* entry)
    {
        ScriptedTransport<TestDevice> device;
        ProgressLine progress(false);
        RecordingReader reader(&device, &progress);
        return read(entry, header("261304140000") + readings(), &reader);
    }

private slots:
    void readerJudgesByTheHeaderCheck_data()
    {
        QTest::addColumn<QDateTime>("listed");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("usable");
        const QDateTime start(QDate(2026, 11, 4), QTime(14, 0), Qt::UTC);
        QTest::newRow("stamped") << start << header("261104140000") + readings() << true;
        QTest::newRow("no time stamp (month 13)")
            << QDateTime() << header("261304140000") + readings() << true;
        QTest::newRow("data of another recording")
            << start << header("261104150000") + readings() << false;
    }
    void readerJudgesByTheHeaderCheck()
    {
        QFETCH(QDateTime, listed);
        QFETCH(QByteArray, data);
        QFETCH(bool, usable);
        ScriptedTransport<TestDevice> device;
        ProgressLine progress(false);
        RecordingReader reader(&device, &progress);
        FieldDataEntry entry(listed, Address, false);
        QCOMPARE(read(&entry, data, &reader), usable);
        QCOMPARE(reader.problems(), usable ? 0 : 1);
        if (!usable)
            QCOMPARE(reader.summary(), QStringLiteral("could not read the field recording of "
                                                      "2026-11-04 15:00:00: its data did not "
                                                      "match its header"));
    }

    void textsSayNoTimeStamp()
    {
        FieldDataEntry entry(QDateTime(), Address, false);
        QVERIFY(readUntimed(&entry));

        QCOMPARE(ListCommand::lineFor(&entry, true),
                 QStringLiteral("field  no time stamp  0xf0000008  40 readings"));
        const QStringList block = StatsCommand::block(&entry);
        QCOMPARE(block.first(), QStringLiteral("field  no time stamp  0xf0000008  occupational"));
        for (const QString& line : block)
            QVERIFY2(!line.contains(QLatin1String("1970")) && !line.endsWith(QLatin1String(" -")),
                     qPrintable(line));

        const QJsonObject listed = RecordingJson::listing(&entry, true, true);
        QVERIFY(listed.contains("start") && listed.value("start").isNull());
        QCOMPARE(listed.value("readings").toInt(), Readings);
        QVERIFY(!listed.contains("valid"));
        const QJsonObject figures = RecordingJson::statistics(&entry);
        QVERIFY(figures.contains("start") && figures.value("start").isNull());
        QCOMPARE(figures.value("readings").toInt(), Readings);
        QVERIFY(figures.value("peak").toObject().value("time").isNull());
    }

    void reportRunsOverElapsedTime()
    {
        FieldDataEntry entry(QDateTime(), Address, false);
        QVERIFY(readUntimed(&entry));

        QCOMPARE(FieldReport::fileName(entry), QStringLiteral("invalid-f0000008_report.pdf"));
        const QString path = m_dir.filePath(FieldReport::fileName(entry));
        QVERIFY(WholeFileWriter::write(path, FieldReport::render(entry, {})).ok);
        const QString text = textOf(path);
        for (const char* shown : {"Start no time stamp", "End no time stamp", "Readings 40",
                                  "seconds since the recording began", "0 s", "150 s"})
            QVERIFY2(text.contains(QLatin1String(shown)), qPrintable(shown + (": " + text)));
        QVERIFY2(!text.contains(QLatin1String("1970")) && !text.contains(QLatin1String("01:00")),
                 qPrintable(text));
    }

    // The report's barcode is the window's: seven digits, a short number padded with zeros.
    void reportShowsTheBarcodeAsTheWindowDoes()
    {
        MeterImage image;
        image.setIdentity(4711, 815, 3);
        ImageWriter writer(&image);
        QString error;
        QVERIFY2(writer.addFieldRecording(QDateTime(QDate(2026, 11, 4), QTime(14, 0), Qt::UTC),
                                          {{0, 40, 60}, {5, 50, 70}}, &error),
                 qPrintable(error));
        SimulatedTransport<KorvaneDevice> device(meterOf(image));
        QVERIFY(catalogued(&device));

        ProgressLine progress(false);
        CommandContext context(&progress);
        context.setDevice(&device);
        CliOptions cli;
        cli.command = CliCommandSpec::find(QStringLiteral("report"));
        cli.folder = m_dir.filePath(QStringLiteral("reports"));
        ReportCommand report;
        QCOMPARE(report.prepare(cli, &context), int(CliCommand::Done));
        QCOMPARE(report.run(cli, &context), int(CliCommand::Done));
        context.setDevice(nullptr);

        QCOMPARE(device.deviceID()->barcodeText(), QStringLiteral("0004711"));
        const QString text = textOf(QDir(cli.folder).filePath("20261104-150000_report.pdf"));
        QVERIFY2(text.contains("Meter barcode 0004711 "), qPrintable(text));
    }

    // Objects written as they come read back as the whole array QJsonDocument writes: the same
    // bytes, for none, one and several objects of every kind of value.
    void jsonArrayStreamWritesTheWholeArraysBytes_data()
    {
        QTest::addColumn<QJsonArray>("objects");
        // A recording's figures as stats writes them.
        FieldDataEntry entry(QDateTime(), Address, false);
        QVERIFY(readUntimed(&entry));
        const QJsonObject figures = RecordingJson::statistics(&entry);
        QTest::newRow("none") << QJsonArray();
        QTest::newRow("one empty object") << QJsonArray{QJsonObject()};
        QTest::newRow("several") << QJsonArray{
            QJsonObject{{"id", "3k9x2m7q"}, {"bytes", 12345}, {"site", QJsonValue::Null}},
            QJsonObject{{"mean", 0.1 + 0.2},
                        {"tiny", 5e-324},
                        {"huge", 1.7976931348623157e308},
                        {"negative", -12.5},
                        {"whole", 9007199254740993.0}},
            QJsonObject{{"note", QStringLiteral("Müller \"roof\"\n\t\\ \u00e9 \U0001F600 \x01")},
                        {"empty", QJsonArray()},
                        {"nested", QJsonObject{{"value", 1.5},
                                               {"list", QJsonArray{1, "two", true, QJsonValue::Null,
                                                                   QJsonObject()}}}},
                        {"false", false}},
            figures};
    }

    void jsonArrayStreamWritesTheWholeArraysBytes()
    {
        QFETCH(QJsonArray, objects);
        FILE* file = std::tmpfile();
        QVERIFY(file);
        {
            JsonArrayStream stream(file);
            for (const QJsonValue& object : qAsConst(objects))
                stream.add(object.toObject());
            QCOMPARE(stream.count(), objects.size());
            stream.finish();
        }
        QByteArray written(int(std::ftell(file)), '\0');
        std::rewind(file);
        QCOMPARE(std::fread(written.data(), 1, size_t(written.size()), file),
                 size_t(written.size()));
        std::fclose(file);
        QCOMPARE(written, QJsonDocument(objects).toJson(QJsonDocument::Indented));
    }

    // The meter replaced while stats reads the first recording (plugged out and another plugged
    // in): the new connection's catalogue deletes the entries the command holds. It sees them
    // go, and says so.
    void entriesThatGoAwayInAReconnect()
    {
        MeterImage image;
        ImageWriter writer(&image);
        QString error;
        QVector<ImageWriter::Reading> readings(3000, {1, 40, 60});
        for (int day = 4; day >= 2; --day)
            QVERIFY2(writer.addFieldRecording(QDateTime(QDate(2026, 11, day), QTime(9, 0), Qt::UTC),
                                              readings, &error),
                     qPrintable(error));
        SimulatedTransport<KorvaneDevice> device(meterOf(image));
        QVERIFY(catalogued(&device));
        QCOMPARE(device.dataEntries().size(), 3);

        auto* first = qobject_cast<DataEntry*>(device.dataEntries().first());
        const QPointer<QObject> oldCatalogue(device.catalogue());
        bool replaced = false;
        bool gone = false;
        // Queued, as a reconnect comes: while the command waits for the read, not inside the
        // entry's own call that starts it.
        connect(
            first, &DataEntry::loadProgressChanged, &device,
            [&] {
                if (replaced)
                    return;
                replaced = true;
                device.plug(meterOf(image));
                // The old catalogue and its entries go once the new one is there.
                gone = QTest::qWaitFor([&] { return !oldCatalogue; }, 30000);
            },
            Qt::QueuedConnection);

        ProgressLine progress(false);
        CommandContext context(&progress);
        context.setDevice(&device);
        CliOptions cli;
        cli.command = CliCommandSpec::find(QStringLiteral("stats"));
        StatsCommand stats;
        QCOMPARE(stats.run(cli, &context), int(CliCommand::Failed));
        QVERIFY(replaced);
        QVERIFY(gone);
        QCOMPARE(context.reader()->problems(), 3);
        // The first read ended with the meter; the others' entries had gone before their turn.
        QVERIFY2(context.reader()->summary().startsWith(
                     "could not read the field recording of 2026-11-04 10:00:00: "),
                 qPrintable(context.reader()->summary()));
        context.setDevice(nullptr);
    }
};

int main(int argc, char* argv[])
{
    // The report paints with fonts: a GUI application, on the offscreen platform. Local times
    // are Berlin's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QGuiApplication app(argc, argv);
    CommandsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
