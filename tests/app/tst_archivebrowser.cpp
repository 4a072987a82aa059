// SPDX-License-Identifier: GPL-3.0-or-later
// What the archive view shows of an archive: the demo meter's recordings and a second meter's
// copies of some of them, grouped by meter and day, searched, chosen for a survey report; and an
// archive location that cannot be used.

#include "CatalogueWait.h"

#include "Archive.h"
#include "ArchiveBrowser.h"
#include "ArchiveImporter.h"
#include "ArchiveSettings.h"
#include "Calibration.h"
#include "DeviceID.h"
#include "HIDDevice.h"
#include "ModelRows.h"
#include "SurveyWriter.h"
#include "TestSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

namespace {

constexpr quint32 SecondMeter = 5550001;

QStringList idsOf(const QVariantList& rows, const QString& kind = QStringLiteral("recording"))
{
    QStringList ids;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("kind")) == kind)
            ids << (kind == QLatin1String("recording")
                        ? map.value(QStringLiteral("id")).toString()
                        : map.value(QStringLiteral("title")).toString());
    }
    return ids;
}

} // namespace

class ArchiveBrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupsByMeterAndDay();
    void searches_data();
    void searches();
    void choosesForTheSurvey();
    void writesTheSurveyWholeOrNotAtAll_data();
    void writesTheSurveyWholeOrNotAtAll();
    void refusesALocationWithAPassword();
    void followsTheSettingsToAnotherArchive();
    void offersTheDaysVoiceNotesOfTheSameMeter();
    void changesOnlyTheRowsTouched();
    void daysAreLocalDates_data();
    void daysAreLocalDates();
    void reportsSayWhenCalibrationIsDue();

private:
    QTemporaryDir m_folder;
    QString m_location;
    QVector<ArchivedRecording> m_demo;   // the demo meter's, newest first
    QVector<ArchivedRecording> m_second; // the second meter's copies, newest first
};

void ArchiveBrowserTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QVERIFY(m_folder.isValid());
    m_location = m_folder.filePath(QStringLiteral("archive.sqlite"));
    qputenv("KORVANE_ARCHIVE", m_location.toLocal8Bit());
    keepSettingsIn(m_folder.filePath(QStringLiteral("config")));
    qputenv("KORVANE_SIMULATOR", "demo,frozen");

    Archive archive;
    ArchiveLocation location;
    QString error;
    QVERIFY2(ArchiveLocation::parse(m_location, &location, &error), qPrintable(error));
    QVERIFY2(archive.open(location), qPrintable(archive.errorString()));
    {
        HIDDevice device;
        QVERIFY(CatalogueWait::start(&device));
        ArchiveImporter importer(&archive);
        QCOMPARE(importer.importFrom(&device).failed, 0);
        CatalogueWait::stop(&device);
    }
    m_demo = archive.list();
    QVERIFY(m_demo.size() >= 6);
    // The second meter measured the two oldest field recordings' days too, and its last reading
    // is older than the demo meter's newest: its group comes second.
    for (const ArchivedRecording& recording : m_demo) {
        if (recording.kind != DataEntry::Field || recording.start == m_demo.first().start)
            continue;
        ArchivedRecording copy = recording;
        copy.id.clear();
        copy.barcode = SecondMeter;
        QCOMPARE(archive.store(copy, archive.bytes(recording.id)), Archive::StoreOutcome::Added);
        if (archive.list(ArchiveFilter{QString(), SecondMeter, {}, {}, {}}).size() == 3)
            break;
    }
    m_second = archive.list(ArchiveFilter{QString(), SecondMeter, {}, {}, {}});
    QCOMPARE(m_second.size(), 3);
    QVERIFY(archive.setMeter(SecondMeter, QStringLiteral("Red kit"), QDate(2026, 1, 15)));
    QVERIFY(archive.annotate(m_second.last().id, QStringLiteral("Harbour crane 2"),
                             QStringLiteral("Ana Ruiz"), QStringLiteral("below the cab")));
    QVERIFY(archive.annotate(m_demo.first().id, QStringLiteral("harbour crane 2"), std::nullopt,
                             std::nullopt));
    m_demo = archive.list(ArchiveFilter{QString(), 4711023, {}, {}, {}});
}

void ArchiveBrowserTest::groupsByMeterAndDay()
{
    ArchiveBrowser browser;
    QVERIFY2(browser.reload(), qPrintable(browser.errorString()));
    QCOMPARE(browser.recordingCount(), m_demo.size() + m_second.size());
    const QVariantList rows = modelRows(browser.rows());
    // The demo meter first (its newest recording is the newest of all), by barcode; the second
    // by its name. Each meter's recordings follow it, newest first, under their local days.
    QCOMPARE(idsOf(rows, QStringLiteral("meter")),
             (QStringList{DeviceID::barcodeText(4711023), QStringLiteral("Red kit")}));
    QStringList expected;
    for (const ArchivedRecording& recording : m_demo + m_second)
        expected << recording.id;
    QCOMPARE(idsOf(rows), expected);
    quint32 meter = 0;
    QString day;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        const QString kind = map.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("meter")) {
            meter = map.value(QStringLiteral("barcode")).toUInt();
            day.clear();
        } else if (kind == QLatin1String("day")) {
            const QString next = map.value(QStringLiteral("day")).toString();
            QVERIFY2(day.isEmpty() || next < day, qPrintable(next));
            day = next;
        } else {
            QCOMPARE(map.value(QStringLiteral("barcode")).toUInt(), meter);
            QCOMPARE(map.value(QStringLiteral("day")).toString(), day);
            ArchivedRecording recording;
            for (const ArchivedRecording& r : m_demo + m_second)
                if (r.id == map.value(QStringLiteral("id")).toString())
                    recording = r;
            QCOMPARE(recording.barcode, meter);
            QCOMPARE(recording.start.toLocalTime().date().toString(Qt::ISODate), day);
        }
    }
    // The second meter's row carries what users set for it.
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("barcode")).toUInt() == SecondMeter &&
            map.value(QStringLiteral("kind")) == QLatin1String("meter")) {
            QCOMPARE(map.value(QStringLiteral("calibrated")).toString(),
                     QStringLiteral("2026-01-15"));
            QCOMPARE(map.value(QStringLiteral("name")).toString(), QStringLiteral("Red kit"));
        }
    }
}

void ArchiveBrowserTest::searches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("demo");   // how many of the demo meter's recordings match
    QTest::addColumn<int>("second"); // and of the second meter's
    QTest::newRow("nothing") << QString() << -1 << -1;
    QTest::newRow("site, case aside") << QStringLiteral("HARBOUR") << 1 << 1;
    QTest::newRow("operator") << QStringLiteral("ana r") << 0 << 1;
    QTest::newRow("note") << QStringLiteral("the cab") << 0 << 1;
    QTest::newRow("meter name") << QStringLiteral("red kit") << 0 << 3;
    QTest::newRow("barcode") << QStringLiteral("4711023") << -1 << 0;
    QTest::newRow("blanks around") << QStringLiteral("  crane 2 ") << 1 << 1;
    QTest::newRow("no match") << QStringLiteral("substation") << 0 << 0;
}

void ArchiveBrowserTest::searches()
{
    QFETCH(QString, text);
    QFETCH(int, demo);
    QFETCH(int, second);
    ArchiveBrowser browser;
    QVERIFY(browser.reload());
    QSignalSpy changed(&browser, &ArchiveBrowser::rowsChanged);
    browser.setSearch(text);
    // The rows follow the text once it rests.
    if (!text.isEmpty())
        QVERIFY(changed.wait(2000));
    QCOMPARE(changed.count(), text.isEmpty() ? 0 : 1);
    int demoFound = 0;
    int secondFound = 0;
    for (const QVariant& row : modelRows(browser.rows())) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("kind")) != QLatin1String("recording"))
            continue;
        (map.value(QStringLiteral("barcode")).toUInt() == SecondMeter ? secondFound : demoFound)++;
    }
    QCOMPARE(demoFound, demo < 0 ? m_demo.size() : demo);
    QCOMPARE(secondFound, second < 0 ? m_second.size() : second);
    // A meter without a match has no row at all.
    QCOMPARE(idsOf(modelRows(browser.rows()), QStringLiteral("meter")).size(),
             (demoFound > 0 ? 1 : 0) + (secondFound > 0 ? 1 : 0));
}

void ArchiveBrowserTest::choosesForTheSurvey()
{
    ArchiveBrowser browser;
    QVERIFY(browser.reload());
    const QUrl url = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("chosen.pdf")));
    QVERIFY(!browser.writeSurvey(url));
    QVERIFY(browser.errorString().contains(QStringLiteral("No field recording is chosen")));

    // A site: the two recordings of both meters that carry it, case aside.
    browser.chooseSite(QStringLiteral("Harbour Crane 2"));
    QCOMPARE(browser.chosen(), (QStringList{m_demo.first().id, m_second.last().id}));
    // A day of one meter adds only that meter's recordings of the day, once each.
    const QString day = m_second.first().start.toLocalTime().date().toString(Qt::ISODate);
    browser.chooseDay(SecondMeter, day);
    browser.chooseDay(SecondMeter, day);
    int ofDay = 0;
    for (const ArchivedRecording& recording : qAsConst(m_second))
        ofDay += recording.start.toLocalTime().date().toString(Qt::ISODate) == day &&
                         recording.id != m_second.last().id
                     ? 1
                     : 0;
    QCOMPARE(browser.chosen().size(), 2 + ofDay);
    QCOMPARE(browser.choice()->fieldCount(), browser.chosen().size());
    QCOMPARE(browser.choice()->count(), browser.chosen().size());

    QSettings().setValue(QStringLiteral("report/organisation"), QStringLiteral("Acme"));
    QSignalSpy written(browser.survey(), &SurveyWriter::written);
    QVERIFY(browser.writeSurvey(url));
    QVERIFY(browser.survey()->running());
    // One survey at a time.
    QVERIFY(!browser.writeSurvey(url));
    QVERIFY(written.wait(20000));
    QCOMPARE(written.first().first().toString(), url.toLocalFile());
    QFile pdf(url.toLocalFile());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF"));
    QVERIFY(!browser.survey()->running());
    QVERIFY(browser.survey()->errorString().isEmpty());

    // A logo that cannot be read writes nothing and says which.
    const QString logo = m_folder.filePath(QStringLiteral("missing-logo.png"));
    QSettings().setValue(QStringLiteral("report/logo"), logo);
    QVERIFY(!browser.writeSurvey(url));
    QVERIFY2(browser.errorString().contains(QStringLiteral("missing-logo.png")),
             qPrintable(browser.errorString()));
    QSettings().remove(QStringLiteral("report/logo"));

    browser.clearChosen();
    QVERIFY(browser.chosen().isEmpty());
    QCOMPARE(browser.choice()->fieldCount(), 0);
}

void ArchiveBrowserTest::writesTheSurveyWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<QString>("error");
    QTest::newRow("cancelled") << QStringLiteral("survey.pdf") << true << false << QString();
    QTest::newRow("cancelled over an older file")
        << QStringLiteral("older.pdf") << true << true << QString();
    QTest::newRow("folder missing")
        << QStringLiteral("missing/survey.pdf") << false << false << QStringLiteral("missing");
}

// A survey cancelled or failing leaves no file (an older one as it was) and is never told as
// written; a failure says why and stays until cleared.
void ArchiveBrowserTest::writesTheSurveyWholeOrNotAtAll()
{
    QFETCH(QString, name);
    QFETCH(bool, cancel);
    QFETCH(bool, oldFile);
    QFETCH(QString, error);
    const QString path = m_folder.filePath(name);
    const QByteArray older("an older file");
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(older), qint64(older.size()));
    }

    ArchiveBrowser browser;
    QVERIFY(browser.reload());
    browser.chooseShown();
    SurveyWriter* survey = browser.survey();
    QSignalSpy written(survey, &SurveyWriter::written);
    QSignalSpy cancelled(survey, &SurveyWriter::cancelled);
    QSignalSpy failed(survey, &SurveyWriter::failed);
    QVERIFY2(browser.writeSurvey(QUrl::fromLocalFile(path)), qPrintable(browser.errorString()));
    if (cancel)
        survey->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!survey->running(), 20000);
    QCOMPARE(written.size(), 0);
    QCOMPARE(cancelled.size(), cancel ? 1 : 0);
    QCOMPARE(failed.size(), cancel ? 0 : 1);
    QCOMPARE(survey->errorString().isEmpty(), error.isEmpty());
    QVERIFY2(survey->errorString().contains(error), qPrintable(survey->errorString()));
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), older);
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
    // Nothing is left beside the file either.
    const QStringList left = QDir(QFileInfo(path).absolutePath())
                                 .entryList({QFileInfo(path).fileName() + QStringLiteral("*")},
                                            QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), oldFile ? 1 : 0);
    survey->clearError();
    QVERIFY(survey->errorString().isEmpty());
}

// A location with a password is refused before anything is opened, and the message does not
// repeat the password.
void ArchiveBrowserTest::refusesALocationWithAPassword()
{
    const QByteArray kept = qgetenv("KORVANE_ARCHIVE");
    qputenv("KORVANE_ARCHIVE", "postgresql://ana:s3cret@db.example/survey");
    ArchiveBrowser browser;
    QSignalSpy problem(&browser, &ArchiveBrowser::errorStringChanged);
    QVERIFY(!browser.reload());
    qputenv("KORVANE_ARCHIVE", kept);
    QVERIFY(!browser.isOpen());
    QCOMPARE(problem.count(), 1);
    QVERIFY(!browser.errorString().isEmpty());
    QVERIFY(!browser.errorString().contains(QStringLiteral("s3cret")));
    QVERIFY(modelRows(browser.rows()).isEmpty());
    QVERIFY(!browser.select(QStringLiteral("anything")));
    QVERIFY(!browser.annotate(QStringLiteral("site"), QStringLiteral("x")));
}

// The settings dialog moves the archive: the view lists the new one at once, and the old one
// again when moved back.
void ArchiveBrowserTest::followsTheSettingsToAnotherArchive()
{
    ArchiveSettings settings;
    ArchiveBrowser browser;
    browser.setSettings(&settings);
    QVERIFY2(browser.reload(), qPrintable(browser.errorString()));
    QCOMPARE(idsOf(modelRows(browser.rows())).size(), m_demo.size() + m_second.size());

    const QString other = m_folder.filePath(QStringLiteral("other.sqlite"));
    QSignalSpy moved(&settings, &ArchiveSettings::locationChanged);
    settings.changeLocation(other);
    QVERIFY(moved.wait(10000));
    QVERIFY2(browser.isOpen(), qPrintable(browser.errorString()));
    QCOMPARE(QFileInfo(browser.location()).fileName(), QStringLiteral("other.sqlite"));
    QVERIFY(idsOf(modelRows(browser.rows())).isEmpty());

    settings.changeLocation(m_location);
    QVERIFY(moved.wait(10000));
    QCOMPARE(idsOf(modelRows(browser.rows())).size(), m_demo.size() + m_second.size());
}

// The graph of an archived field recording marks the voice notes its meter took that day: the
// browser hands over that meter's archived notes of the day, decoded, and no other meter's.
void ArchiveBrowserTest::offersTheDaysVoiceNotesOfTheSameMeter()
{
    ArchiveBrowser browser;
    QVERIFY2(browser.reload(), qPrintable(browser.errorString()));
    auto dayOf = [](const ArchivedRecording& r) { return r.start.toLocalTime().date(); };
    int fieldsWithNotes = 0;
    for (const QVector<ArchivedRecording>* meter : {&m_demo, &m_second}) {
        for (const ArchivedRecording& field : *meter) {
            if (field.kind != DataEntry::Field)
                continue;
            QStringList expected;
            for (const ArchivedRecording& r : *meter) {
                if (r.kind == DataEntry::Audio && dayOf(r) == dayOf(field))
                    expected << r.start.toString(Qt::ISODate);
            }
            QVERIFY(browser.select(field.id));
            QStringList offered;
            for (QObject* note : browser.selection()->voiceNotes()) {
                auto* entry = qobject_cast<DataEntry*>(note);
                QVERIFY(entry && entry->type() == DataEntry::Audio && entry->isLoaded());
                offered << entry->dateTime().toUTC().toString(Qt::ISODate);
            }
            QCOMPARE(offered, expected);
            fieldsWithNotes += expected.isEmpty() ? 0 : 1;
        }
    }
    QVERIFY(fieldsWithNotes > 0);
    // A voice note itself has no graph to mark.
    for (const ArchivedRecording& r : qAsConst(m_demo)) {
        if (r.kind == DataEntry::Audio) {
            QVERIFY(browser.select(r.id));
            QVERIFY(browser.selection()->voiceNotes().isEmpty());
        }
    }
}

// An edit, a choice and a new recording change the rows they touch and leave the others (and the
// view's place among them) alone; an edit that takes a recording out of the search's finds
// removes its row.
void ArchiveBrowserTest::changesOnlyTheRowsTouched()
{
    ArchiveBrowser browser;
    QVERIFY2(browser.reload(), qPrintable(browser.errorString()));
    ArchiveRows* rows = browser.rows();
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    const auto role = [rows](int row, int role) { return rows->data(rows->index(row), role); };

    const ArchivedRecording edited = m_demo.at(1);
    const int row = rows->rowOf(edited.id);
    const int count = rows->rowCount();
    QVERIFY(row > 0);
    QVERIFY(browser.select(edited.id));
    QVERIFY(browser.annotate(QStringLiteral("site"), QStringLiteral("Pier 9")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), row);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), row);
    QCOMPARE(role(row, ArchiveRows::SiteRole).toString(), QStringLiteral("Pier 9"));
    QCOMPARE(browser.selection()->site(), QStringLiteral("Pier 9"));

    // A voice note chosen: its row says so; the survey counts only field recordings.
    const ArchivedRecording note = [this] {
        for (const ArchivedRecording& r : qAsConst(m_demo))
            if (r.kind == DataEntry::Audio)
                return r;
        return ArchivedRecording();
    }();
    QVERIFY(!note.id.isEmpty());
    changed.clear();
    browser.setChosen(note.id, true);
    QCOMPARE(browser.choice()->count(), 1);
    QCOMPARE(browser.choice()->fieldCount(), 0);
    QCOMPARE(role(rows->rowOf(note.id), ArchiveRows::ChosenRole).toBool(), true);
    QCOMPARE(role(row, ArchiveRows::ChosenRole).toBool(), false);
    QCOMPARE(changed.count(), 1);
    browser.setChosen(note.id, false);
    QCOMPARE(browser.choice()->count(), 0);

    // Searched for the site, then edited away from it: the row leaves, its day and meter rows too
    // when it was their only one.
    QSignalSpy searched(&browser, &ArchiveBrowser::rowsChanged);
    browser.setSearch(QStringLiteral("pier"));
    QVERIFY(searched.wait(2000));
    QCOMPARE(browser.shownCount(), 1);
    QCOMPARE(rows->rowCount(), 3);
    removed.clear();
    reset.clear();
    QVERIFY(browser.annotate(QStringLiteral("site"), QString()));
    QCOMPARE(browser.shownCount(), 0);
    QCOMPARE(rows->rowCount(), 0);
    QCOMPARE(removed.count(), 1);
    browser.setSearch(QString());
    QVERIFY(searched.wait(2000));
    QCOMPARE(rows->rowCount(), count);

    // A recording another connection archives meanwhile: its rows are inserted at the top of its
    // meter's group, nothing else moves.
    Archive archive;
    ArchiveLocation location;
    QString error;
    QVERIFY(ArchiveLocation::parse(m_location, &location, &error));
    QVERIFY(archive.open(location));
    ArchivedRecording newer = m_demo.first();
    newer.id.clear();
    newer.address += 0x100000;
    newer.start = m_demo.first().start.addSecs(60);
    QCOMPARE(archive.store(newer, archive.bytes(m_demo.first().id)), Archive::StoreOutcome::Added);
    reset.clear();
    inserted.clear();
    removed.clear();
    // Said by the window's own archiving: the listing is read again once the burst is over.
    QSignalSpy listed(&browser, &ArchiveBrowser::rowsChanged);
    browser.listingChanged();
    browser.listingChanged();
    QVERIFY(listed.wait(2000));
    QTest::qWait(400);
    QCOMPARE(listed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(browser.recordingCount(), m_demo.size() + m_second.size() + 1);
    const QString newest = archive.list().first().id;
    QVERIFY(rows->rowOf(newest) > 0 && rows->rowOf(newest) < rows->rowOf(m_demo.first().id));
    QCOMPARE(rows->rowOf(edited.id), row + (rows->rowCount() - count));
}

// A recording's day is the local date of its start, on either side of midnight and of the
// changes to and from summer time (the run's zone is Europe/Berlin), and before 1970.
void ArchiveBrowserTest::daysAreLocalDates_data()
{
    QTest::addColumn<QString>("start"); // UTC
    QTest::addColumn<QString>("day");
    QTest::newRow("winter, a second to midnight") << "2026-01-15T22:59:59.999Z"
                                                  << "2026-01-15";
    QTest::newRow("winter, midnight") << "2026-01-15T23:00:00Z"
                                      << "2026-01-16";
    QTest::newRow("summer, a second to midnight") << "2026-07-15T21:59:59Z"
                                                  << "2026-07-15";
    QTest::newRow("summer, midnight") << "2026-07-15T22:00:00Z"
                                      << "2026-07-16";
    QTest::newRow("to summer time, before") << "2026-03-29T00:59:59Z"
                                            << "2026-03-29";
    QTest::newRow("to summer time, after") << "2026-03-29T01:00:00Z"
                                           << "2026-03-29";
    QTest::newRow("summer time's first midnight") << "2026-03-29T22:00:00Z"
                                                  << "2026-03-30";
    QTest::newRow("a second before it") << "2026-03-29T21:59:59Z"
                                        << "2026-03-29";
    QTest::newRow("to winter time, twice 02:30") << "2026-10-25T00:30:00Z"
                                                 << "2026-10-25";
    QTest::newRow("to winter time, midnight") << "2026-10-24T22:00:00Z"
                                              << "2026-10-25";
    QTest::newRow("to winter time, before midnight") << "2026-10-24T21:59:59Z"
                                                     << "2026-10-24";
    QTest::newRow("before 1970, after local midnight") << "1969-12-31T23:30:00Z"
                                                       << "1970-01-01";
    QTest::newRow("before 1970, before local midnight") << "1969-12-31T22:30:00Z"
                                                        << "1969-12-31";
}

void ArchiveBrowserTest::daysAreLocalDates()
{
    // The rows are written for Berlin's local days (the suite runs with TZ=Europe/Berlin, which
    // Windows does not read).
    if (QTimeZone::systemTimeZoneId() != "Europe/Berlin")
        QSKIP("the local time zone is not Europe/Berlin");
    QFETCH(QString, start);
    QFETCH(QString, day);
    ArchivedRecording recording;
    recording.id = QStringLiteral("r1");
    recording.barcode = 4711023;
    recording.kind = DataEntry::Field;
    recording.start = QDateTime::fromString(start, Qt::ISODateWithMs);
    QVERIFY(recording.start.isValid());
    ArchiveRows rows;
    rows.setListing({recording}, {});
    QCOMPARE(rows.rowCount(), 3); // meter, day, recording
    QCOMPARE(rows.data(rows.index(1), ArchiveRows::DayRole).toString(), day);
    QCOMPARE(rows.data(rows.index(2), ArchiveRows::DayRole).toString(), day);
}

namespace {
// The text of a PDF, as pdftotext lays it out, on one line.
QString pdfText(const QByteArray& pdf, const QString& folder)
{
    const QString path = folder + QStringLiteral("/report.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QString();
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}
} // namespace

// A meter calibrated 400 days ago is due for calibration after the default year: both reports
// say since when; with an interval of two years neither does.
void ArchiveBrowserTest::reportsSayWhenCalibrationIsDue()
{
#ifdef Q_OS_WIN
    QSKIP("the reports are read with pdftotext, a program of the Linux build machine");
#endif
    const QDate calibrated = QDate::currentDate().addDays(-400);
    const QString due =
        QStringLiteral("Calibration due since ") + calibrated.addMonths(12).toString(Qt::ISODate);
    {
        Archive archive;
        ArchiveLocation location;
        QString error;
        QVERIFY(ArchiveLocation::parse(m_location, &location, &error));
        QVERIFY(archive.open(location));
        QVERIFY(archive.setMeter(4711023, std::nullopt, calibrated));
    }
    const auto field = std::find_if(m_demo.begin(), m_demo.end(), [](const ArchivedRecording& r) {
        return r.kind == DataEntry::Field;
    });
    QVERIFY(field != m_demo.end());

    const auto reports = [&](QString* single, QString* survey) {
        ArchiveBrowser browser;
        if (!browser.reload() || !browser.select(field->id))
            return false;
        browser.setChosen(field->id, true);
        *single = pdfText(browser.reportPdf(), m_folder.path());
        const QString path = m_folder.filePath(QStringLiteral("due.pdf"));
        QSignalSpy written(browser.survey(), &SurveyWriter::written);
        if (!browser.writeSurvey(QUrl::fromLocalFile(path)) || !written.wait(20000))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *survey = pdfText(file.readAll(), m_folder.path());
        return !single->isEmpty() && !survey->isEmpty();
    };
    QString single;
    QString survey;
    QVERIFY(reports(&single, &survey));
    QVERIFY2(single.contains(due), qPrintable(single));
    QVERIFY2(survey.contains(due), qPrintable(survey));

    QSettings().setValue(QString::fromLatin1(Calibration::IntervalKey), 24);
    QVERIFY(reports(&single, &survey));
    QVERIFY(!single.contains(QStringLiteral("Calibration due")));
    QVERIFY(!survey.contains(QStringLiteral("Calibration due")));
    QVERIFY(survey.contains(calibrated.toString(Qt::ISODate)));
    QSettings().remove(QString::fromLatin1(Calibration::IntervalKey));
}

QTEST_MAIN(ArchiveBrowserTest)
#include "tst_archivebrowser.moc"
