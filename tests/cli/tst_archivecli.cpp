// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli's archive commands from the outside, as a script runs them, against the virtual
// meter and both kinds of archive: every case runs once on a SQLite file and once on a
// PostgreSQL server of the test's own.

#include "FolderFiles.h"
#include "PostgresServer.h"
#include "ProgramRun.h"

#include "Archive.h"
#include "DeviceID.h"

#include "DemoMeter.h"
#include "ImageWriter.h"
#include "MeterImage.h"
#include "MeterLayout.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Bound = 120000; // ms for one run of the program

using Run = ProgramResult;

QProcessEnvironment environment(const QString& meter, const QString& archive)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_SIMULATOR"), meter);
    env.insert(QStringLiteral("KORVANE_ARCHIVE"), archive);
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

Run run(const QString& meter, const QString& archive, const QStringList& arguments)
{
    return runProgram(QStringLiteral(KORVANE_CLI), arguments, environment(meter, archive), Bound);
}

// A meter that recorded for a day, starting `day` days after the first.
MeterImage meterImage(int day, int fieldCount, int readings)
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    const QDateTime start = QDateTime(QDate(2026, 10, 20), QTime(8, 0), Qt::UTC).addDays(day);
    for (int i = 0; i < fieldCount; ++i) {
        QVector<ImageWriter::Reading> values;
        for (int k = 0; k < readings; ++k)
            values << ImageWriter::Reading{k == 0 ? 0 : 2, (k * 7 + i) % 250, (k * 3 + 40) % 250};
        if (!writer.addFieldRecording(start.addSecs(i * 7200), values, &error))
            qFatal("%s", qPrintable(error));
    }
    QByteArray codes(3500, 0);
    for (int k = 0; k < codes.size(); ++k)
        codes[k] = char((k * 11 + day) % 255);
    if (!writer.addAudioRecording(start.addSecs(3600), codes, &error))
        qFatal("%s", qPrintable(error));
    return image;
}

// The meter's barcode as the program writes it.
QString barcode()
{
    return DeviceID::barcodeText(MeterImage().barcode());
}

// The id of the newest recording that archive list gives.
QString newestId(const QString& archive)
{
    const Run listed =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    return QJsonDocument::fromJson(listed.out)
        .array()
        .at(0)
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

int count(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array().size();
}

// The survey's meter: three field recordings and a voice note on one day (meterImage), then a
// short field recording whose stamp the meter could not write (month 13).
MeterImage surveyImage()
{
    MeterImage image = meterImage(0, 3, 400);
    ImageWriter writer(&image);
    QString error;
    quint32 address = 0;
    const QVector<ImageWriter::Reading> values(30, ImageWriter::Reading{1, 60, 90});
    if (!writer.addFieldRecording(QDateTime(QDate(2026, 10, 20), QTime(18, 0), Qt::UTC), values,
                                  &error, &address))
        qFatal("%s", qPrintable(error));
    image.external()[int(address - MeterLayout::ExternalStart) + 2] = char(0x13);
    return image;
}

// A tool of poppler-utils on a PDF: its standard output.
QString poppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(Bound) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pageCount(const QString& pdf)
{
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    return pages.match(poppler(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// The lines of one page, each with its runs of blanks made one blank.
QStringList pageLines(const QString& pdf, int page)
{
    const QString number = QString::number(page);
    QStringList lines;
    const QString text = poppler(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), QStringLiteral("-f"), number,
                                  QStringLiteral("-l"), number, pdf, QStringLiteral("-")});
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << line.simplified();
    return lines;
}

// The summary table's row of a recording, from its object of archive stats --json.
QString summaryRow(int page, const QJsonObject& stats)
{
    const auto hms = [](double seconds) {
        const qint64 s = qint64(seconds);
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    const auto percent = [](double value) { return QStringLiteral("%1 %").arg(value, 0, 'f', 1); };
    const QJsonValue start = stats.value(QStringLiteral("start"));
    return QStringList{QString::number(page),
                       start.isNull()
                           ? QStringLiteral("no time stamp")
                           : QDateTime::fromString(start.toString(), Qt::ISODate)
                                 .toTimeZone(QTimeZone("Europe/Berlin")) // as the program runs
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       hms(stats.value(QStringLiteral("duration_s")).toDouble()),
                       percent(stats.value(QStringLiteral("peak"))
                                   .toObject()
                                   .value(QStringLiteral("value"))
                                   .toDouble()),
                       percent(stats.value(QStringLiteral("max_six_min_avg"))
                                   .toObject()
                                   .value(QStringLiteral("value"))
                                   .toDouble()),
                       hms(stats.value(QStringLiteral("seconds_above_limit")).toDouble())}
        .join(QLatin1Char(' '));
}

// The summary table's rows of the recordings of archive stats --json (newest first, the untimed
// last): the report shows the timed ones oldest first, each naming its page after the summary's,
// then the untimed.
QStringList summaryRows(const QJsonArray& newestFirst, int summaryPages = 1)
{
    int timed = 0;
    for (const QJsonValue& stats : newestFirst)
        timed += stats.toObject().value(QStringLiteral("start")).isNull() ? 0 : 1;
    QStringList rows;
    for (int i = 0; i < newestFirst.size(); ++i)
        rows << summaryRow(i < timed ? summaryPages + timed - i : summaryPages + 1 + i,
                           newestFirst.at(i).toObject());
    return rows;
}

} // namespace

class ArchiveCliTest : public QObject
{
    Q_OBJECT

private:
    QString freshArchive();
    QString otherKindArchive();
    // A fresh database of the server that the first of the roles (login roles of the names
    // given and a number) owns; false with the reason in error.
    struct Team
    {
        QString database;
        QString socketFolder;
        QStringList roles;
        // The archive's location as one of the roles.
        QString as(const QString& role) const
        {
            return QStringLiteral("postgresql://%1@/%2?host=%3").arg(role, database, socketFolder);
        }
    };
    bool makeTeam(const QStringList& names, Team* out, QString* error);
    QString image(const MeterImage& image);
    QString folder(const QString& name);
    // An archive of surveyImage(), imported once, the oldest recording annotated and the meter
    // named.
    QString surveyArchive();

    std::unique_ptr<PostgresServer> m_server;
    QTemporaryDir m_dir;
    int m_counter = 0;
    QHash<QString, QString> m_surveys; // by the kind of archive

private slots:
    void initTestCase();
    void initTestCase_data();
    void importThenSaveGivesWhatSaveGives();
    void listStatsAnnotateAndMeter();
    void jsonIsTheWholeArraysBytes();
    void reportCarriesTheAnnotations();
    void combinedReport();
    void combinedReportOverSeveralSummaryPages();
    void combinedReportFilters_data();
    void combinedReportFilters();
    void copiesFromTheOtherKind();
    void interruptKeepsWhatIsStored();
    void listsWhileAnotherWrites();
    void onlyTheOwnerUpgrades();
    void historyListsEveryChange();
    void membersReadAndAddOnly();
    void readOnlyFolder();
    void verifyNamesTheDamaged();
    void commandLine_data();
    void commandLine();
};

void ArchiveCliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server = std::make_unique<PostgresServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
}

void ArchiveCliTest::initTestCase_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

QString ArchiveCliTest::freshArchive()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString name = QStringLiteral("cli%1").arg(++m_counter);
    if (!postgres)
        return m_dir.filePath(name + QStringLiteral(".sqlite"));
    QString location;
    if (!m_server->createDatabase(name, &location))
        qWarning("%s", qPrintable(m_server->error()));
    return location;
}

bool ArchiveCliTest::makeTeam(const QStringList& names, Team* out, QString* error)
{
    out->database = QUrl(freshArchive()).path().mid(1);
    out->socketFolder = m_server->socketFolder();
    ++m_counter;
    QStringList statements;
    for (const QString& name : names) {
        out->roles << name + QString::number(m_counter);
        statements << QStringLiteral("CREATE ROLE %1 LOGIN").arg(out->roles.last());
    }
    statements
        << QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(out->database, out->roles.first());
    if (m_server->sql(statements.join(QStringLiteral("; "))))
        return true;
    *error = m_server->error();
    return false;
}

QString ArchiveCliTest::otherKindArchive()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString name = QStringLiteral("other%1").arg(++m_counter);
    if (postgres)
        return m_dir.filePath(name + QStringLiteral(".sqlite"));
    QString location;
    if (!m_server->createDatabase(name, &location))
        qWarning("%s", qPrintable(m_server->error()));
    return location;
}

QString ArchiveCliTest::image(const MeterImage& meter)
{
    const QString path = m_dir.filePath(QStringLiteral("meter%1.bin").arg(++m_counter));
    QString error;
    if (!meter.save(path, &error))
        qWarning("%s", qPrintable(error));
    return path + QStringLiteral(",frozen");
}

QString ArchiveCliTest::folder(const QString& name)
{
    return m_dir.filePath(QStringLiteral("%1-%2").arg(name).arg(++m_counter));
}

void ArchiveCliTest::importThenSaveGivesWhatSaveGives()
{
    // The demo meter as a user first meets it, then the same meter erased and recorded anew.
    const QString demo =
        image(DemoMeter::build(QDateTime(QDate(2026, 11, 9), QTime(12, 0), Qt::UTC)));
    const QString later = image(meterImage(40, 2, 300));
    const QString archive = freshArchive();

    const Run first = run(demo, archive, {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QVERIFY2(
        first.outLines().value(0).endsWith(QLatin1String(" new, 0 updated, 0 already archived")),
        first.out.constData());
    const int recordings = first.outLines().value(0).section(QLatin1Char(' '), 0, 0).toInt();
    QVERIFY(recordings >= 10);
    QVERIFY(!first.out.contains("postgresql://") ||
            archive.startsWith(QLatin1String("postgresql")));

    const Run again =
        run(demo, archive,
            {QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("--json")});
    QVERIFY2(again.exitCode == 0, again.err.constData());
    const QJsonObject counts = QJsonDocument::fromJson(again.out).object();
    QCOMPARE(counts.value(QStringLiteral("new")).toInt(), 0);
    QCOMPARE(counts.value(QStringLiteral("updated")).toInt(), 0);
    QCOMPARE(counts.value(QStringLiteral("unchanged")).toInt(), recordings);
    QCOMPARE(counts.value(QStringLiteral("versions")).toInt(), 0);
    QCOMPARE(counts.value(QStringLiteral("meter")).toString(), barcode());
    QVERIFY(!counts.value(QStringLiteral("archive")).toString().isEmpty());

    const Run erased = run(later, archive, {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(erased.exitCode == 0, erased.err.constData());
    QCOMPARE(erased.outLines().value(0), QStringLiteral("3 new, 0 updated, 0 already archived"));

    // The files of both meters, as save wrote them, and from the archive alone.
    const QString saved = folder(QStringLiteral("saved"));
    for (const QString& meter : {demo, later}) {
        const Run save = run(meter, archive, {QStringLiteral("save"), saved});
        QVERIFY2(save.exitCode == 0, save.err.constData());
    }
    const QString restored = folder(QStringLiteral("restored"));
    const Run fromArchive = run(QStringLiteral("/nonexistent"), archive,
                                {QStringLiteral("archive"), QStringLiteral("save"), restored});
    QVERIFY2(fromArchive.exitCode == 0, fromArchive.err.constData());
    const QMap<QString, QByteArray> expected = filesIn(saved);
    const QMap<QString, QByteArray> actual = filesIn(restored);
    QVERIFY(expected.size() > recordings);
    QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
    QCOMPARE(fromArchive.outLines().size(), expected.size());

    // --new-only writes nothing more, and a filter takes one day.
    const Run newOnly = run(QString(), archive,
                            {QStringLiteral("archive"), QStringLiteral("save"), restored,
                             QStringLiteral("--new-only")});
    QCOMPARE(newOnly.exitCode, 0);
    QCOMPARE(newOnly.out, QByteArray());
    const Run oneDay =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--since"),
             QStringLiteral("2026-11-29"), QStringLiteral("--until"), QStringLiteral("2026-11-29"),
             QStringLiteral("--json")});
    QCOMPARE(oneDay.exitCode, 0);
    QCOMPARE(count(oneDay.out), 3);
}

void ArchiveCliTest::listStatsAnnotateAndMeter()
{
    const QString meter = image(meterImage(0, 3, 200));
    const QString archive = freshArchive();
    QCOMPARE(run(meter, archive, {QStringLiteral("archive"), QStringLiteral("import")}).exitCode,
             0);

    const Run listed =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(listed.exitCode, 0);
    const QJsonArray recordings = QJsonDocument::fromJson(listed.out).array();
    QCOMPARE(recordings.size(), 4);
    const QJsonObject newest = recordings.at(0).toObject();
    for (const char* key : {"id", "meter", "kind", "start", "address", "bytes", "sha256", "site",
                            "operator", "note", "imported"})
        QVERIFY2(newest.contains(QLatin1String(key)), key);
    QCOMPARE(newest.value(QStringLiteral("kind")).toString(), QStringLiteral("field"));
    QCOMPARE(newest.value(QStringLiteral("start")).toString(),
             QStringLiteral("2026-10-20T12:00:00Z"));
    QVERIFY(newest.value(QStringLiteral("site")).isNull());
    const QString id = newest.value(QStringLiteral("id")).toString();

    // User text goes in as it is, and the site filter finds it.
    const QString site = QStringLiteral("O'Brien's \"roof\"; DROP TABLE recordings; --");
    const Run annotated =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("annotate"), id.toUpper(),
             QStringLiteral("--site"), site, QStringLiteral("--operator"), QStringLiteral("Ana"),
             QStringLiteral("--note"), QStringLiteral("mast")});
    QVERIFY2(annotated.exitCode == 0, annotated.err.constData());
    const Run bySite =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--site"),
             QStringLiteral("o'brien"), QStringLiteral("--json")});
    const QJsonArray found = QJsonDocument::fromJson(bySite.out).array();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).toObject().value(QStringLiteral("site")).toString(), site);
    QCOMPARE(found.at(0).toObject().value(QStringLiteral("operator")).toString(),
             QStringLiteral("Ana"));

    // The statistics are those of the meter's own stats, with the id and the meter.
    const Run fromMeter = run(meter, archive, {QStringLiteral("stats"), QStringLiteral("--json")});
    const Run fromArchive =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("stats"), QStringLiteral("--json")});
    QCOMPARE(fromArchive.exitCode, 0);
    const QJsonArray meterStats = QJsonDocument::fromJson(fromMeter.out).array();
    const QJsonArray archiveStats = QJsonDocument::fromJson(fromArchive.out).array();
    QCOMPARE(archiveStats.size(), 3);
    QCOMPARE(meterStats.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QJsonObject object = archiveStats.at(i).toObject();
        QVERIFY(object.take(QStringLiteral("id")).isString());
        QCOMPARE(object.take(QStringLiteral("meter")).toString(), barcode());
        QCOMPARE(object, meterStats.at(i).toObject());
    }

    // A meter's name and calibration date.
    const QString barcode = ::barcode();
    const Run named =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("meter"), barcode, QStringLiteral("--name"),
             QStringLiteral("Blue"), QStringLiteral("--calibrated"), QStringLiteral("2026-06-30")});
    QVERIFY2(named.exitCode == 0, named.err.constData());
    const Run shown =
        run(QString(), archive, {QStringLiteral("archive"), QStringLiteral("meter"), barcode});
    QCOMPARE(shown.outLines(),
             QStringList{barcode + QStringLiteral("  name: Blue  calibrated: 2026-06-30")});

    // An unknown recording or meter is an error that says which.
    const Run unknown =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("annotate"), QStringLiteral("zzzzzzzz"),
             QStringLiteral("--note"), QStringLiteral("x")});
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY(unknown.err.contains("zzzzzzzz"));
}

// list --json and stats --json are written a recording at a time; what they write is the whole
// array as QJsonDocument writes it, for an empty archive too.
void ArchiveCliTest::jsonIsTheWholeArraysBytes()
{
    const QString archive = freshArchive();
    const QStringList list{QStringLiteral("archive"), QStringLiteral("list"),
                           QStringLiteral("--json")};
    const QStringList stats{QStringLiteral("archive"), QStringLiteral("stats"),
                            QStringLiteral("--json")};
    for (const QStringList& command : {list, stats}) {
        const Run empty = run(QString(), archive, command);
        QVERIFY2(empty.exitCode == 0, empty.err.constData());
        QCOMPARE(empty.out, QByteArray("[\n]\n"));
    }

    QCOMPARE(run(image(meterImage(0, 3, 200)), archive,
                 {QStringLiteral("archive"), QStringLiteral("import")})
                 .exitCode,
             0);
    const QString id =
        QJsonDocument::fromJson(run(QString(), archive, list).out).array().at(1)["id"].toString();
    QCOMPARE(run(QString(), archive,
                 {QStringLiteral("archive"), QStringLiteral("annotate"), id,
                  QStringLiteral("--site"), QStringLiteral("Dachgeschoß \"Nord\" \u2116 4"),
                  QStringLiteral("--note"), QStringLiteral("line one\nline two\ttab")})
                 .exitCode,
             0);
    for (const auto& [command, recordings] : {std::make_pair(list, 4), std::make_pair(stats, 3)}) {
        const Run written = run(QString(), archive, command);
        QVERIFY2(written.exitCode == 0, written.err.constData());
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(written.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(parsed.array().size(), recordings);
        QCOMPARE(written.out, parsed.toJson(QJsonDocument::Indented));
    }
}

void ArchiveCliTest::reportCarriesTheAnnotations()
{
    const QString meter = image(meterImage(2, 2, 120));
    const QString archive = freshArchive();
    QCOMPARE(run(meter, archive, {QStringLiteral("archive"), QStringLiteral("import")}).exitCode,
             0);
    const Run listed =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    const QString id = QJsonDocument::fromJson(listed.out)
                           .array()
                           .at(0)
                           .toObject()
                           .value(QStringLiteral("id"))
                           .toString();
    QCOMPARE(run(QString(), archive,
                 {QStringLiteral("archive"), QStringLiteral("annotate"), id,
                  QStringLiteral("--site"), QStringLiteral("Substation North")})
                 .exitCode,
             0);
    QCOMPARE(run(QString(), archive,
                 {QStringLiteral("archive"), QStringLiteral("meter"), barcode(),
                  QStringLiteral("--name"), QStringLiteral("Blue kit")})
                 .exitCode,
             0);
    const QString reports = folder(QStringLiteral("reports"));
    const Run report =
        run(QString(), archive, {QStringLiteral("archive"), QStringLiteral("report"), reports});
    QVERIFY2(report.exitCode == 0, report.err.constData());
    QCOMPARE(report.outLines().size(), 2); // the field recordings
    const ProgramResult text =
        runProgram(QStringLiteral("pdftotext"), {report.outLines().at(0), QStringLiteral("-")},
                   QProcessEnvironment::systemEnvironment(), Bound);
    QVERIFY2(text.exitCode == 0, text.err.constData());
    const QByteArray page = text.out;
    QVERIFY2(page.contains("Substation North") && page.contains("Blue kit"), page.constData());
}

QString ArchiveCliTest::surveyArchive()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString kind = postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    if (m_surveys.contains(kind))
        return m_surveys.value(kind);
    const QString archive = freshArchive();
    if (run(image(surveyImage()), archive, {QStringLiteral("archive"), QStringLiteral("import")})
            .exitCode != 0)
        return QString();
    const QJsonArray listed =
        QJsonDocument::fromJson(
            run(QString(), archive,
                {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json"),
                 QStringLiteral("--until"), QStringLiteral("2026-10-20T09:00:00Z")})
                .out)
            .array();
    const Run annotated = run(QString(), archive,
                              {QStringLiteral("archive"), QStringLiteral("annotate"),
                               listed.last().toObject().value(QStringLiteral("id")).toString(),
                               QStringLiteral("--site"), QStringLiteral("Substation North"),
                               QStringLiteral("--operator"), QStringLiteral("Ana"),
                               QStringLiteral("--note"), QStringLiteral("near the mast")});
    const Run named = run(QString(), archive,
                          {QStringLiteral("archive"), QStringLiteral("meter"), barcode(),
                           QStringLiteral("--name"), QStringLiteral("Blue kit"),
                           QStringLiteral("--calibrated"), QStringLiteral("2026-06-30")});
    if (listed.size() != 1 || annotated.exitCode != 0 || named.exitCode != 0)
        return QString();
    m_surveys.insert(kind, archive);
    return archive;
}

void ArchiveCliTest::combinedReport()
{
    const QString archive = surveyArchive();
    QVERIFY(!archive.isEmpty());
    const QString logo = m_dir.filePath(QStringLiteral("logo.png"));
    QImage picture(240, 80, QImage::Format_RGB32);
    picture.fill(QColor(0x1e, 0x5a, 0xa0));
    QVERIFY(picture.save(logo));
    const QString pdf = folder(QStringLiteral("survey")) + QStringLiteral(".pdf");
    const Run report = run(QString(), archive,
                           {QStringLiteral("archive"), QStringLiteral("report"), pdf,
                            QStringLiteral("--combined"), QStringLiteral("--organisation"),
                            QStringLiteral("Acme Field Services"), QStringLiteral("--logo"), logo});
    QVERIFY2(report.exitCode == 0, report.err.constData());
    QCOMPARE(report.outLines(), QStringList{pdf});

    // The first page, then one page per field recording (the voice note left out), each
    // numbered.
    QCOMPARE(pageCount(pdf), 5);
    QVector<QStringList> pages{{}};
    for (int page = 1; page <= 5; ++page) {
        pages << pageLines(pdf, page);
        QVERIFY2(pages.last().contains(QStringLiteral("Page %1 of 5").arg(page)),
                 qPrintable(pages.last().join(QLatin1Char('\n'))));
    }
    const QString images =
        poppler(QStringLiteral("pdfimages"),
                {QStringLiteral("-list"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-l"), QStringLiteral("1"), pdf});
    QVERIFY2(images.contains(QStringLiteral(" 240 ")), qPrintable(images)); // the logo

    // The header names the organisation, the site, the operator and the meter; the table holds
    // what archive stats says of the same recordings, oldest first, the untimed one last.
    const QStringList& first = pages.at(1);
    for (const QString& shown :
         {QStringLiteral("Acme Field Services"), QStringLiteral("Site Substation North"),
          QStringLiteral("Operator Ana"), QStringLiteral("Meter name Blue kit"),
          QStringLiteral("Meter barcode ") + barcode(), QStringLiteral("Calibrated 2026-06-30"),
          QStringLiteral("Limit basis Occupational exposure limit")})
        QVERIFY2(first.contains(shown),
                 qPrintable(shown + QLatin1Char('\n') + first.join(QLatin1Char('\n'))));
    const Run stats =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("stats"), QStringLiteral("--json")});
    const QJsonArray newestFirst = QJsonDocument::fromJson(stats.out).array();
    QCOMPARE(newestFirst.size(), 4);
    QVERIFY(newestFirst.at(3).toObject().value(QStringLiteral("start")).isNull());
    const QStringList rows = summaryRows(newestFirst);
    QCOMPARE(rows.value(3).left(16), QStringLiteral("5 no time stamp "));
    for (const QString& row : rows)
        QVERIFY2(first.contains(row),
                 qPrintable(row + QLatin1Char('\n') + first.join(QLatin1Char('\n'))));

    // Each recording's page is the one archive report writes for it, annotations and all.
    for (const QString& shown :
         {QStringLiteral("Site Substation North"), QStringLiteral("Note near the mast"),
          QStringLiteral("Meter name Blue kit"), QStringLiteral("Calibrated 2026-06-30"),
          QStringLiteral("Start 2026-10-20 10:00:00 UTC+02:00")})
        QVERIFY2(pages.at(2).contains(shown), qPrintable(shown));
    QVERIFY(!pages.at(3).contains(QStringLiteral("Site Substation North")));
    QVERIFY(pages.at(5).contains(QStringLiteral("Start no time stamp")));

    // A logo that cannot be read stops the report before anything is written.
    const QString none = folder(QStringLiteral("nologo")) + QStringLiteral(".pdf");
    const Run badLogo = run(QString(), archive,
                            {QStringLiteral("archive"), QStringLiteral("report"), none,
                             QStringLiteral("--combined"), QStringLiteral("--logo"),
                             m_dir.filePath(QStringLiteral("missing.png"))});
    QCOMPARE(badLogo.exitCode, 1);
    QVERIFY2(badLogo.err.contains("cannot read the logo"), badLogo.err.constData());
    QVERIFY(!QFile::exists(none));
}

void ArchiveCliTest::combinedReportOverSeveralSummaryPages()
{
    const QString archive = freshArchive();
    QCOMPARE(run(image(meterImage(3, 40, 20)), archive,
                 {QStringLiteral("archive"), QStringLiteral("import")})
                 .exitCode,
             0);
    const QString pdf = folder(QStringLiteral("long")) + QStringLiteral(".pdf");
    const Run report = run(
        QString(), archive,
        {QStringLiteral("archive"), QStringLiteral("report"), pdf, QStringLiteral("--combined")});
    QVERIFY2(report.exitCode == 0, report.err.constData());
    // The summary goes on over a second page; the recordings' pages follow it, and the table
    // names them.
    const int pages = pageCount(pdf);
    QCOMPARE(pages, 2 + 40);
    const QStringList second = pageLines(pdf, 2);
    QVERIFY(second.contains(QStringLiteral("Summary (continued)")));
    QVERIFY(second.contains(QStringLiteral("Page 2 of 42")));
    const QJsonArray newestFirst =
        QJsonDocument::fromJson(
            run(QString(), archive,
                {QStringLiteral("archive"), QStringLiteral("stats"), QStringLiteral("--json")})
                .out)
            .array();
    const QStringList rows = summaryRows(newestFirst, 2);
    QVERIFY(rows.first().startsWith(QStringLiteral("42 ")));
    QVERIFY(pageLines(pdf, 1).contains(rows.last())); // the oldest, on page 3
    QVERIFY(second.contains(rows.first()));           // the newest, on page 42
    QVERIFY(pageLines(pdf, 3).contains(QStringLiteral("Field recording report")));
    QVERIFY(pageLines(pdf, 42).contains(QStringLiteral("Page 42 of 42")));
}

void ArchiveCliTest::combinedReportFilters_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<int>("recordings"); // 0: none matches
    const auto a = [](std::initializer_list<const char*> words) {
        QStringList list;
        for (const char* word : words)
            list << QString::fromUtf8(word);
        return list;
    };
    QTest::newRow("all") << QStringList() << 4;
    QTest::newRow("the day") << a({"--since", "2026-10-20", "--until", "2026-10-20"}) << 3;
    QTest::newRow("from a time") << a({"--since", "2026-10-20T09:30:00Z"}) << 2;
    QTest::newRow("site") << a({"--site", "NORTH"}) << 1;
    QTest::newRow("the meter") << a({"--meter", qPrintable(barcode())}) << 4;
    QTest::newRow("another meter") << a({"--meter", "1234567"}) << 0;
    QTest::newRow("another day") << a({"--until", "2026-10-19"}) << 0;
    QTest::newRow("only the voice note")
        << a({"--since", "2026-10-20T08:30:00Z", "--until", "2026-10-20T09:30:00Z"}) << 0;
    QTest::newRow("unknown site") << a({"--site", "Quay"}) << 0;
}

void ArchiveCliTest::combinedReportFilters()
{
    QFETCH(QStringList, filters);
    QFETCH(int, recordings);
    const QString archive = surveyArchive();
    QVERIFY(!archive.isEmpty());
    const QString pdf = folder(QStringLiteral("filtered")) + QStringLiteral(".pdf");
    const Run report = run(QString(), archive,
                           QStringList{QStringLiteral("archive"), QStringLiteral("report"), pdf,
                                       QStringLiteral("--combined")} +
                               filters);
    if (recordings == 0) {
        QCOMPARE(report.exitCode, 6);
        QCOMPARE(report.err, QByteArray("korvane-cli: no archived field recording matches the "
                                        "filters; nothing written\n"));
        QCOMPARE(report.out, QByteArray());
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QVERIFY2(report.exitCode == 0, report.err.constData());
    QCOMPARE(pageCount(pdf), 1 + recordings);
    const QStringList first = pageLines(pdf, 1);
    QVERIFY(first.contains(QStringLiteral("Page 1 of %1").arg(1 + recordings)));
    // The table holds what archive stats says of the recordings the same filters take.
    const Run stats = run(
        QString(), archive,
        QStringList{QStringLiteral("archive"), QStringLiteral("stats"), QStringLiteral("--json")} +
            filters);
    const QJsonArray newestFirst = QJsonDocument::fromJson(stats.out).array();
    QCOMPARE(newestFirst.size(), recordings);
    for (const QString& row : summaryRows(newestFirst))
        QVERIFY2(first.contains(row),
                 qPrintable(row + QLatin1Char('\n') + first.join(QLatin1Char('\n'))));
}

void ArchiveCliTest::copiesFromTheOtherKind()
{
    const QString meter = image(meterImage(5, 2, 150));
    const QString field = otherKindArchive(); // a laptop's archive, say
    const QString team = freshArchive();
    QCOMPARE(run(meter, field, {QStringLiteral("archive"), QStringLiteral("import")}).exitCode, 0);
    const Run copied = run(QString(), team,
                           {QStringLiteral("archive"), QStringLiteral("import"),
                            QStringLiteral("--from"), field, QStringLiteral("--json")});
    QVERIFY2(copied.exitCode == 0, copied.err.constData());
    const QJsonObject counts = QJsonDocument::fromJson(copied.out).object();
    QCOMPARE(counts.value(QStringLiteral("new")).toInt(), 3);
    QVERIFY(counts.value(QStringLiteral("meter")).isNull());
    const Run again =
        run(QString(), team,
            {QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("--from"), field});
    QCOMPARE(again.outLines().value(0), QStringLiteral("0 new, 0 updated, 3 already archived"));
    const Run fromTeam =
        run(QString(), team,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    const Run fromField =
        run(QString(), field,
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(QJsonDocument::fromJson(fromTeam.out), QJsonDocument::fromJson(fromField.out));
}

void ArchiveCliTest::interruptKeepsWhatIsStored()
{
    const QString meter = image(meterImage(9, 8, 1500));
    const QString archive = freshArchive();
    QProcess process;
    QProcessEnvironment env = environment(meter + QStringLiteral(",delay=3"), archive);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KORVANE_CLI),
                  {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY(process.waitForStarted(Bound));
    // Interrupted once something is archived, while the rest is read.
    const auto archived = [&] {
        const Run listed =
            run(QString(), archive,
                {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
        return count(listed.out);
    };
    QVERIFY(QTest::qWaitFor([&] { return archived() >= 1; }, Bound));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(Bound));
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(process.readAllStandardError().contains("cancelled"));
    const int kept = archived();
    QVERIFY2(kept >= 1 && kept < 9, qPrintable(QString::number(kept)));

    const Run rest = run(meter, archive, {QStringLiteral("archive"), QStringLiteral("import")});
    QCOMPARE(rest.exitCode, 0);
    QCOMPARE(rest.outLines().value(0),
             QStringLiteral("%1 new, 0 updated, %2 already archived").arg(9 - kept).arg(kept));
    QCOMPARE(archived(), 9);
}

void ArchiveCliTest::listsWhileAnotherWrites()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString archive = freshArchive();
    const Run imported = run(image(meterImage(0, 2, 50)), archive,
                             {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());

    // Another program in the middle of storing a recording holds the write lock (on a server
    // also the lock of an update of the tables).
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL")
                                                             : QStringLiteral("QSQLITE"),
                                                    QStringLiteral("writer"));
        if (postgres) {
            db.setHostName(m_server->socketFolder());
            db.setUserName(QLatin1String(PostgresServer::User));
            db.setDatabaseName(QUrl(archive).path().mid(1));
        } else {
            db.setDatabaseName(archive);
        }
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        const QStringList statements =
            postgres
                ? QStringList{QStringLiteral("BEGIN"),
                              QStringLiteral("SELECT pg_advisory_lock(%1)").arg(0x4B4F5256414E45LL),
                              QStringLiteral("LOCK TABLE schema_version IN EXCLUSIVE MODE"),
                              QStringLiteral("INSERT INTO meters (barcode) VALUES (1)")}
                : QStringList{QStringLiteral("BEGIN IMMEDIATE"),
                              QStringLiteral("INSERT INTO meters (barcode) VALUES (1)")};
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));

        // Well inside the time a writer waits for another (30 s): a listing never waits at all.
        const Run listed = runProgram(
            QStringLiteral(KORVANE_CLI),
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")},
            environment(QString(), archive), 15000);
        QVERIFY2(listed.exitCode == 0, listed.err.constData());
        QCOMPARE(count(listed.out), 3); // two field recordings, a voice note
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

void ArchiveCliTest::onlyTheOwnerUpgrades()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("roles are the server's");
    Team team;
    QString error;
    QVERIFY2(makeTeam({QStringLiteral("keeper"), QStringLiteral("member")}, &team, &error),
             qPrintable(error));
    const QString database = team.database;
    const QString owner = team.roles.at(0);
    const QString member = team.roles.at(1);
    const auto as = [&](const QString& role) { return team.as(role); };
    const Run imported = run(image(meterImage(0, 2, 50)), as(owner),
                             {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    // The archive as the first version left it, and a member who may read and add to it.
    QVERIFY2(m_server->sql(QStringLiteral("DELETE FROM schema_version WHERE version >= 2; DROP "
                                          "TABLE amendments, recording_tails; DROP FUNCTION "
                                          "korvane_amendment_stamp, korvane_recording_account "
                                          "CASCADE; ALTER TABLE recordings DROP COLUMN account; "
                                          "DROP INDEX recordings_by_start; ALTER TABLE meters DROP "
                                          "COLUMN name, DROP COLUMN calibrated; ALTER TABLE "
                                          "recordings DROP COLUMN site, DROP COLUMN "
                                          "operator_name, DROP COLUMN note; GRANT SELECT, INSERT, "
                                          "UPDATE ON ALL TABLES IN SCHEMA public TO %1; GRANT "
                                          "USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")
                               .arg(member),
                           database),
             qPrintable(m_server->error()));

    // The member's program cannot work at the first version and may not change the tables.
    const QString needsOwner =
        QStringLiteral("the archive at %1 needs its owner to run `korvane-cli archive upgrade`")
            .arg(as(member));
    for (const char* command : {"list", "upgrade"}) {
        const Run refused =
            run(QString(), as(member), {QStringLiteral("archive"), QLatin1String(command)});
        QVERIFY2(refused.exitCode != 0 && refused.errText().contains(needsOwner),
                 refused.err.constData());
        QCOMPARE(refused.out, QByteArray());
    }
    const Run upgraded =
        run(QString(), as(owner), {QStringLiteral("archive"), QStringLiteral("upgrade")});
    QVERIFY2(upgraded.exitCode == 0, upgraded.err.constData());
    QCOMPARE(upgraded.outLines(),
             QStringList{QStringLiteral("the archive %1 was brought from version 1 to version 3")
                             .arg(as(owner))});
    const Run listed =
        run(QString(), as(member),
            {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    QVERIFY2(listed.exitCode == 0, listed.err.constData());
    QCOMPARE(count(listed.out), 3); // two field recordings, a voice note
    const Run again =
        run(QString(), as(member), {QStringLiteral("archive"), QStringLiteral("upgrade")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.outLines(),
             QStringList{QStringLiteral("the archive %1 is at version 3").arg(as(member))});
}

void ArchiveCliTest::historyListsEveryChange()
{
    QFETCH_GLOBAL(bool, postgres);
    // Who is named: on the server the role connected as, in a file the user of the system.
    qputenv("USER", "ana");
    const QString who = postgres ? QLatin1String(PostgresServer::User) : QStringLiteral("ana");
    const QString archive = freshArchive();
    QCOMPARE(run(image(meterImage(0, 1, 50)), archive,
                 {QStringLiteral("archive"), QStringLiteral("import")})
                 .exitCode,
             0);
    const QString id = newestId(archive);
    QVERIFY(!id.isEmpty());
    const auto annotate = [&](const QStringList& fields) {
        const Run annotated =
            run(QString(), archive,
                QStringList{QStringLiteral("archive"), QStringLiteral("annotate"), id} + fields);
        QVERIFY2(annotated.exitCode == 0, annotated.err.constData());
    };
    annotate({QStringLiteral("--site"), QStringLiteral("Attic")});
    annotate({QStringLiteral("--site"), QStringLiteral("Roof \"north\""), QStringLiteral("--note"),
              QStringLiteral("by the mast")});

    const Run history =
        run(QString(), archive, {QStringLiteral("archive"), QStringLiteral("history"), id});
    QVERIFY2(history.exitCode == 0, history.err.constData());
    const QStringList lines = history.outLines();
    QCOMPARE(lines.size(), 4);
    const QString stamp = QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  ");
    const QStringList expected{
        QStringLiteral("imported"),
        QStringLiteral("site: \\(none\\) -> \"Attic\""),
        QStringLiteral("site: \"Attic\" -> \"Roof \\\\\"north\\\\\"\""),
        QStringLiteral("note: \\(none\\) -> \"by the mast\""),
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpression line(stamp + QRegularExpression::escape(who) +
                                      QStringLiteral("  ") + expected.at(i) +
                                      QStringLiteral("  Korvane \\S+$"));
        QVERIFY2(line.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }

    const Run json = run(QString(), archive,
                         {QStringLiteral("archive"), QStringLiteral("history"), id.toUpper(),
                          QStringLiteral("--json")});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray entries = QJsonDocument::fromJson(json.out).array();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("kind")).toString(),
             QStringLiteral("imported"));
    const QJsonObject note = entries.at(3).toObject();
    QCOMPARE(note.value(QStringLiteral("kind")).toString(), QStringLiteral("changed"));
    QCOMPARE(note.value(QStringLiteral("field")).toString(), QStringLiteral("note"));
    QVERIFY(note.value(QStringLiteral("old")).isNull());
    QCOMPARE(note.value(QStringLiteral("new")).toString(), QStringLiteral("by the mast"));
    QCOMPARE(note.value(QStringLiteral("who")).toString(), who);
    QVERIFY(QDateTime::fromString(note.value(QStringLiteral("when")).toString(), Qt::ISODate)
                .isValid());

    const Run unknown =
        run(QString(), archive,
            {QStringLiteral("archive"), QStringLiteral("history"), QStringLiteral("zzzzzzzz")});
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.errText().contains(QLatin1String("no recording zzzzzzzz")),
             unknown.err.constData());
    const Run noId =
        run(QString(), archive, {QStringLiteral("archive"), QStringLiteral("history")});
    QCOMPARE(noId.exitCode, 2);
    QVERIFY(noId.errText().contains(QLatin1String("archive history takes one ID")));
    if (!postgres) {
        const Run grant =
            run(QString(), archive,
                {QStringLiteral("archive"), QStringLiteral("grant"), QStringLiteral("ana")});
        QCOMPARE(grant.exitCode, 1);
        QVERIFY2(grant.errText().contains(QLatin1String("is a file")), grant.err.constData());
    }
}

void ArchiveCliTest::membersReadAndAddOnly()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("roles are the server's");
    Team team;
    QString error;
    QVERIFY2(makeTeam({QStringLiteral("owner"), QStringLiteral("member"), QStringLiteral("reader")},
                      &team, &error),
             qPrintable(error));
    const QString database = team.database;
    const QString owner = team.roles.at(0);
    const QString member = team.roles.at(1);
    const QString reader = team.roles.at(2);
    const auto as = [&](const QString& role) { return team.as(role); };
    const auto grant = [&](const QString& by, const QStringList& arguments) {
        return run(QString(), as(by),
                   QStringList{QStringLiteral("archive"), QStringLiteral("grant")} + arguments);
    };
    QCOMPARE(
        run(QString(), as(owner), {QStringLiteral("archive"), QStringLiteral("upgrade")}).exitCode,
        0);
    const Run granted = grant(owner, {member});
    QVERIFY2(granted.exitCode == 0, granted.err.constData());
    QCOMPARE(
        granted.outLines(),
        QStringList{
            QStringLiteral("%1 may now read and add to the archive %2").arg(member, as(owner))});
    QCOMPARE(grant(owner, {reader, QStringLiteral("--read-only")}).exitCode, 0);

    // Only the owner grants, only to a role that is one, and the name never becomes SQL.
    const struct
    {
        QString by;
        QString role;
        const char* says;
    } refusals[] = {
        {owner, QStringLiteral("x\"; DROP TABLE recordings; --"), "is no role name"},
        {owner, QStringLiteral("nobody%1").arg(m_counter), "has no role"},
        {owner, owner, "owns the archive"},
        {member, reader, "only the owner"},
    };
    for (const auto& refusal : refusals) {
        const Run refused = grant(refusal.by, {refusal.role});
        QVERIFY2(refused.exitCode == 1 && refused.errText().contains(QLatin1String(refusal.says)),
                 refused.err.constData());
    }

    // The member imports, the recording grows, the member annotates and lists.
    MeterImage meter = meterImage(0, 2, 50);
    const Run imported =
        run(image(meter), as(member), {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    {
        ImageWriter writer(&meter);
        QString error;
        for (int k = 0; k < 30; ++k)
            QVERIFY2(writer.appendFieldReading({2, k, 50}, &error), qPrintable(error));
    }
    const Run grew =
        run(image(meter), as(member), {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(grew.exitCode == 0 && grew.outText().contains(QLatin1String("1 updated")),
             grew.out.constData());
    const QJsonArray listed =
        QJsonDocument::fromJson(
            run(QString(), as(member),
                {QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")})
                .out)
            .array();
    QCOMPARE(listed.size(), 3);
    const QString id = listed.at(0).toObject().value(QStringLiteral("id")).toString();
    const Run annotated = run(QString(), as(member),
                              {QStringLiteral("archive"), QStringLiteral("annotate"), id,
                               QStringLiteral("--site"), QStringLiteral("Roof")});
    QVERIFY2(annotated.exitCode == 0, annotated.err.constData());
    const QJsonArray history =
        QJsonDocument::fromJson(run(QString(), as(reader),
                                    {QStringLiteral("archive"), QStringLiteral("history"), id,
                                     QStringLiteral("--json")})
                                    .out)
            .array();
    QStringList kinds;
    for (const QJsonValue& entry : history) {
        kinds << entry.toObject().value(QStringLiteral("kind")).toString();
        QCOMPARE(entry.toObject().value(QStringLiteral("who")).toString(), member);
    }
    QCOMPARE(kinds, (QStringList{QStringLiteral("imported"), QStringLiteral("grown"),
                                 QStringLiteral("changed")}));

    // A reader reads and adds nothing.
    QCOMPARE(
        run(QString(), as(reader), {QStringLiteral("archive"), QStringLiteral("list")}).exitCode,
        0);
    const Run readerAnnotates = run(QString(), as(reader),
                                    {QStringLiteral("archive"), QStringLiteral("annotate"), id,
                                     QStringLiteral("--note"), QStringLiteral("mine")});
    QVERIFY2(readerAnnotates.exitCode == 1 &&
                 readerAnnotates.errText().contains(QLatin1String("permission denied")),
             readerAnnotates.err.constData());

    // Whatever client the member uses, the server refuses to change or remove what is stored,
    // and names the member for what it adds.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("m"));
        db.setHostName(m_server->socketFolder());
        db.setUserName(member);
        db.setDatabaseName(database);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        for (const char* statement :
             {"UPDATE recordings SET data = header", "DELETE FROM recordings",
              "UPDATE recording_tails SET tail = NULL", "DELETE FROM recording_tails",
              "UPDATE amendments SET value = 'Cellar'", "DELETE FROM amendments",
              "UPDATE meters SET barcode = 1", "DELETE FROM schema_version"}) {
            QVERIFY2(!query.exec(QLatin1String(statement)) &&
                         query.lastError().text().contains(QLatin1String("permission denied")),
                     statement);
        }
        QVERIFY2(
            query.exec(
                QStringLiteral(
                    "INSERT INTO amendments (recording_id, field, value, changed_utc, account, "
                    "program) SELECT id, 'site', 'forged', '2001-01-01T00:00:00Z', '%1', 'x' "
                    "FROM recordings LIMIT 1")
                    .arg(owner)),
            qPrintable(query.lastError().text()));
        QVERIFY(query.exec(
            QStringLiteral("SELECT account, changed_utc FROM amendments WHERE value = 'forged'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), member);
        QVERIFY(!query.value(1).toString().startsWith(QLatin1String("2001")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("m"));
}

void ArchiveCliTest::readOnlyFolder()
{
    QFETCH_GLOBAL(bool, postgres);
    if (postgres)
        QSKIP("a folder is a SQLite file's");
    const QString where = folder(QStringLiteral("shelf"));
    QVERIFY(QDir().mkpath(where));
    const QString archive = where + QStringLiteral("/archive.sqlite");
    const Run imported = run(image(meterImage(0, 2, 50)), archive,
                             {QStringLiteral("archive"), QStringLiteral("import")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    const QString id = newestId(archive);
    QVERIFY(!id.isEmpty());

    // A user who may read the folder but not write it; root writes anywhere, so as root the
    // program runs as the user nobody.
    const QByteArray shelf = QFile::encodeName(where);
    const QByteArray top = QFile::encodeName(m_dir.path());
    QCOMPARE(chmod(shelf.constData(), 0555), 0);
    QCOMPARE(chmod(top.constData(), 0755), 0);
    const auto asReader = [&](const QStringList& arguments) {
        if (geteuid() != 0)
            return run(QString(), archive, arguments);
        return runProgram(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=nobody"),
                                      QStringLiteral("--regid=nogroup"),
                                      QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                      QStringLiteral(KORVANE_CLI)} +
                              arguments,
                          environment(QString(), archive), Bound);
    };
    const Run listed =
        asReader({QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--json")});
    const Run annotated = asReader({QStringLiteral("archive"), QStringLiteral("annotate"), id,
                                    QStringLiteral("--site"), QStringLiteral("Roof")});
    const Run created =
        asReader({QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--archive"),
                  where + QStringLiteral("/new.sqlite")});
    chmod(shelf.constData(), 0755);
    chmod(top.constData(), 0700);

    QVERIFY2(listed.exitCode == 0, listed.err.constData());
    QCOMPARE(count(listed.out), 3); // two field recordings, a voice note
    QVERIFY(annotated.exitCode != 0);
    QVERIFY2(annotated.errText().contains(
                 QStringLiteral("the archive %1 is read-only: its folder %2 cannot be written")
                     .arg(archive, where)),
             annotated.err.constData());
    QVERIFY(created.exitCode != 0);
    QVERIFY2(created.errText().contains(QLatin1String("its folder")) &&
                 created.errText().contains(QLatin1String("is read-only")),
             created.err.constData());
}

// One byte of a stored recording changed by hand: verify names it and ends with 8, and the
// commands that read stored bytes refuse it instead of handing them out.
void ArchiveCliTest::verifyNamesTheDamaged()
{
    const QString meter = image(meterImage(0, 3, 200));
    const QString archive = freshArchive();
    QCOMPARE(run(meter, archive, {QStringLiteral("archive"), QStringLiteral("import")}).exitCode,
             0);
    const QStringList verify{QStringLiteral("archive"), QStringLiteral("verify")};
    const Run whole = run(QString(), archive, verify);
    QVERIFY2(whole.exitCode == 0, whole.err.constData());
    QCOMPARE(whole.outLines(), QStringList{QStringLiteral("4 checked, 0 damaged")});

    QString id;
    {
        ArchiveLocation location;
        QString error;
        QVERIFY2(ArchiveLocation::parse(archive, &location, &error), qPrintable(error));
        Archive opened;
        QVERIFY2(opened.open(location), qPrintable(opened.errorString()));
        id = opened.list().first().id;
        QSqlQuery query(opened.database());
        query.prepare(QStringLiteral("SELECT data FROM recordings WHERE uid = ?"));
        query.addBindValue(id);
        QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
        QByteArray data = query.value(0).toByteArray();
        data[20] = char(data.at(20) ^ 0x40);
        query.prepare(QStringLiteral("UPDATE recordings SET data = ? WHERE uid = ?"));
        query.addBindValue(data);
        query.addBindValue(id);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    const QString refusal = QStringLiteral("korvane-cli: recording %1 is damaged: its bytes no "
                                           "longer match the hash they were archived with")
                                .arg(id);

    const Run found = run(QString(), archive, verify);
    QCOMPARE(found.exitCode, 8);
    QCOMPARE(found.errLines(), QStringList{refusal});
    QCOMPARE(found.outLines(), QStringList{QStringLiteral("4 checked, 1 damaged")});
    const Run json = run(QString(), archive, verify + QStringList{QStringLiteral("--json")});
    QCOMPARE(json.exitCode, 8);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(report.value(QStringLiteral("checked")).toInt(), 4);
    const QJsonArray damaged = report.value(QStringLiteral("damaged")).toArray();
    QCOMPARE(damaged.size(), 1);
    QCOMPARE(damaged.at(0).toObject().value(QStringLiteral("id")).toString(), id);
    // Filters choose what is checked.
    const Run older = run(
        QString(), archive,
        verify + QStringList{QStringLiteral("--until"), QStringLiteral("2026-10-20T11:00:00Z")});
    QVERIFY2(older.exitCode == 0, older.err.constData());

    for (const QStringList& reading :
         {QStringList{QStringLiteral("archive"), QStringLiteral("save"), folder("saved")},
          QStringList{QStringLiteral("archive"), QStringLiteral("stats")}}) {
        const Run refused = run(QString(), archive, reading);
        QVERIFY2(refused.exitCode != 0, qPrintable(reading.join(' ')));
        QVERIFY2(refused.errLines().contains(refusal), refused.err.constData());
    }
}

void ArchiveCliTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const auto a = [](std::initializer_list<const char*> words) {
        QStringList list;
        for (const char* word : words)
            list << QString::fromUtf8(word);
        return list;
    };
    QTest::newRow("no action") << a({"archive"}) << "archive needs a command";
    QTest::newRow("unknown action") << a({"archive", "frob"}) << "unknown archive command \"frob\"";
    QTest::newRow("save without folder")
        << a({"archive", "save"}) << "archive save takes one FOLDER";
    QTest::newRow("annotate without text")
        << a({"archive", "annotate", "abc"}) << "needs --site, --operator or --note";
    QTest::newRow("bad barcode") << a({"archive", "meter", "x12"}) << "is no meter barcode";
    QTest::newRow("all and from") << a({"archive", "import", "--all", "--from", "/tmp/x.sqlite"})
                                  << "does not go with --from";
    QTest::newRow("bad date") << a({"archive", "list", "--since", "2026-13-01"})
                              << "--since needs a date";
    QTest::newRow("name on list") << a({"archive", "list", "--name", "x"})
                                  << "--name applies to archive meter only";
    QTest::newRow("archive on save") << a({"save", "/tmp/x", "--archive", "/tmp/a.sqlite"})
                                     << "--archive applies to the archive commands only";
    QTest::newRow("bad date of calibration")
        << a({"archive", "meter", "12", "--calibrated", "30.6.2026"})
        << "--calibrated needs a date";
    QTest::newRow("combined on list")
        << a({"archive", "list", "--combined"}) << "--combined applies to archive report only";
    QTest::newRow("organisation without combined")
        << a({"archive", "report", "/tmp/x", "--organisation", "Acme"})
        << "--organisation applies to archive report --combined only";
    QTest::newRow("combined into a folder")
        << a({"archive", "report", "/tmp", "--combined"}) << "is a folder";
    QTest::newRow("password in the location")
        << a({"archive", "list", "--archive", "postgresql://ana:hunter2@db.example/team"})
        << "holds a password";
    QTest::newRow("password behind a service")
        << a({"archive", "list", "--json", "--archive",
              "postgresql:///team?service=korv;password=hunter2"})
        << "is not a plain name";
    QTest::newRow("sslmode overridden")
        << a({"archive", "list", "--archive",
              "postgresql://db.example/team?sslmode=verify-full;sslmode=disable;password=hunter2"})
        << "unknown sslmode";
    QTest::newRow("host behind the database")
        << a({"archive", "import", "--archive", "postgresql://db.example/team;host=hunter2"})
        << "holds \"=\" or \";\"";
    QTest::newRow("file url") << a({"archive", "list", "--archive", "file:///tmp/hunter2.sqlite"})
                              << "give a file path";
    QTest::newRow("server without slashes")
        << a({"archive", "list", "--archive", "postgresql:/hunter2"}) << "postgresql://";
}

void ArchiveCliTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run result = run(QString(), freshArchive(), arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
    QVERIFY(!result.err.contains("hunter2"));
    QCOMPARE(result.out, QByteArray());
}

QTEST_GUILESS_MAIN(ArchiveCliTest)
#include "tst_archivecli.moc"
