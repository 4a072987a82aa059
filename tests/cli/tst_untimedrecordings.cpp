// A field recording whose stamp could not be read (the meter lists it with a warning glyph) is
// read, listed, summed up and reported like any other: its read passes the header check, and
// every text says "no time stamp" where a start would stand; the report's chart runs over the
// seconds since the recording began, not from 1970.

#include "ListCommand.h"
#include "ProgressLine.h"
#include "RecordingJson.h"
#include "RecordingReader.h"
#include "ScriptedTransport.h"
#include "StatsCommand.h"
#include "TestDevice.h"

#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "WholeFileWriter.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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

class UntimedRecordingsTest : public QObject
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
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
        QVERIFY(pdftotext.waitForFinished(30000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
        for (const char* shown : {"Start no time stamp", "End no time stamp", "Readings 40",
                                  "seconds since the recording began", "0 s", "150 s"})
            QVERIFY2(text.contains(QLatin1String(shown)), qPrintable(shown + (": " + text)));
        QVERIFY2(!text.contains(QLatin1String("1970")) && !text.contains(QLatin1String("01:00")),
                 qPrintable(text));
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
    UntimedRecordingsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_untimedrecordings.moc"
