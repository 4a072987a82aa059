// SPDX-License-Identifier: GPL-3.0-or-later
// When a meter's calibration falls due: months after its calibration date, at a month's end on
// the last day of a shorter month, and from the due day on; the interval is a setting.

#include "Calibration.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Checks the calibration rules on two levels: the static functions get fixed dates, while a
// Calibration object is tested against the real clock and the stored interval. Qt Test pairs each
// slot with its _data slot and runs it once per row. The settings are redirected before the first
// test and the stored interval is removed before each run, so no result depends on the user's own
// configuration or on what an earlier test saved.
class CalibrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dueDate_data();
    void dueDate();
    void dueFromTheDueDayOn_data();
    void dueFromTheDueDayOn();
    void dueTextFromTheArchivesDate_data();
    void dueTextFromTheArchivesDate();
    void intervalIsKeptInTheSettings();

private:
    // Lives as long as the test object and deletes its folder when destroyed, so the settings file
    // outlasts every test.
    QTemporaryDir m_folder;
};

void CalibrationTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // This has to come before the first QSettings use, because Qt on Unix works out the user's
    // settings folder once and keeps it.
    qputenv("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("config")).toLocal8Bit());
    // A QSettings built without arguments finds its file by these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
}

void CalibrationTest::init()
{
    // Qt Test calls this before each data row too. With the key gone, the interval falls back to
    // DefaultIntervalMonths.
    QSettings().remove(QString::fromLatin1(Calibration::IntervalKey));
}

void CalibrationTest::dueDate_data()
{
    QTest::addColumn<QDate>("calibrated");
    QTest::addColumn<int>("months");
    QTest::addColumn<QDate>("due");

    QTest::newRow("a year") << QDate(2025, 6, 30) << 12 << QDate(2026, 6, 30);
    QTest::newRow("31 January + 1 month") << QDate(2026, 1, 31) << 1 << QDate(2026, 2, 28);
    QTest::newRow("31 January + 1 month, leap year")
        << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 29);
    QTest::newRow("31 March + 1 month") << QDate(2026, 3, 31) << 1 << QDate(2026, 4, 30);
    QTest::newRow("29 February + 12 months") << QDate(2024, 2, 29) << 12 << QDate(2025, 2, 28);
    // 48 months on is a leap year again, so day 29 survives; 12 months on, it is cut to 28.
    QTest::newRow("29 February + 48 months") << QDate(2024, 2, 29) << 48 << QDate(2028, 2, 29);
    // A month's end is not carried over: the 28th stays the 28th although February 2028 has 29
    // days.
    QTest::newRow("28 February + 12 months into a leap year")
        << QDate(2027, 2, 28) << 12 << QDate(2028, 2, 28);
    QTest::newRow("across the year's end") << QDate(2025, 11, 30) << 3 << QDate(2026, 2, 28);
    QTest::newRow("no date") << QDate() << 12 << QDate();
}

void CalibrationTest::dueDate()
{
    QFETCH(QDate, calibrated);
    QFETCH(int, months);
    QFETCH(QDate, due);
    QCOMPARE(Calibration::dueDate(calibrated, months), due);
}

void CalibrationTest::dueFromTheDueDayOn_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("isDue");

    // Calibrated on 31 January 2025, a year's interval: due on 31 January 2026.
    QTest::newRow("the day before") << QDate(2026, 1, 30) << false;
    QTest::newRow("the due day") << QDate(2026, 1, 31) << true;
    QTest::newRow("long after") << QDate(2030, 5, 1) << true;
    QTest::newRow("the calibration day") << QDate(2025, 1, 31) << false;
    QTest::newRow("a clock before the calibration") << QDate(2020, 1, 1) << false;
}

void CalibrationTest::dueFromTheDueDayOn()
{
    QFETCH(QDate, today);
    QFETCH(bool, isDue);
    const QDate since = Calibration::dueSince(QDate(2025, 1, 31), 12, today);
    // A null date means "not due", and dueText turns it into an empty string.
    QCOMPARE(since, isDue ? QDate(2026, 1, 31) : QDate());
    QCOMPARE(Calibration::dueText(since),
             isDue ? QStringLiteral("Calibration due since 2026-01-31") : QString());
}

void CalibrationTest::dueTextFromTheArchivesDate_data()
{
    QTest::addColumn<QString>("calibrated"); // as the archive gives it
    QTest::addColumn<QString>("text");

    // Dates about today, against the default interval of a year.
    const QDate today = QDate::currentDate();
    // 400 days is more than any twelve months (at most 366 days) and 300 is less, so these rows
    // hold on whatever day the test runs.
    const QDate longAgo = today.addDays(-400);
    QTest::newRow("400 days ago") << longAgo.toString(Qt::ISODate)
                                  << "Calibration due since " +
                                         longAgo.addMonths(12).toString(Qt::ISODate);
    QTest::newRow("with blanks around")
        << " " + longAgo.toString(Qt::ISODate) + " "
        << "Calibration due since " + longAgo.addMonths(12).toString(Qt::ISODate);
    QTest::newRow("300 days ago") << today.addDays(-300).toString(Qt::ISODate) << "";
    QTest::newRow("today") << today.toString(Qt::ISODate) << "";
    QTest::newRow("none set") << ""
                              << "";
    QTest::newRow("no date") << "last spring"
                             << "";
    // Read as a date this would be years overdue, so the empty text shows that only the ISO form
    // is accepted.
    QTest::newRow("the locale's form") << "30.06.2020"
                                       << "";
}

void CalibrationTest::dueTextFromTheArchivesDate()
{
    QFETCH(QString, calibrated);
    QFETCH(QString, text);
    const Calibration calibration;
    // The rows compute their due dates with twelve months; a different default would need new
    // rows.
    QCOMPARE(calibration.intervalMonths(), Calibration::DefaultIntervalMonths);
    QCOMPARE(calibration.dueText(calibrated), text);
}

// The interval survives the program; one outside 1..120 months is not taken, from the window or
// from a settings file edited by hand.
void CalibrationTest::intervalIsKeptInTheSettings()
{
    const QString longAgo = QDate::currentDate().addDays(-400).toString(Qt::ISODate);
    {
        // The block destroys this object before the interval is read back, so the later checks see
        // only what was stored.
        Calibration calibration;
        QSignalSpy changed(&calibration, &Calibration::intervalMonthsChanged);
        QCOMPARE(calibration.dueText(longAgo).isEmpty(), false);
        calibration.setIntervalMonths(24);
        QCOMPARE(changed.count(), 1);
        // 400 days is past 12 months but short of 24, so the longer interval clears the text.
        QCOMPARE(calibration.dueText(longAgo), QString());
        calibration.setIntervalMonths(0);
        calibration.setIntervalMonths(121);
        // Setting the value already in force emits no signal, just like the two rejected values
        // before it; the count stays at 1.
        calibration.setIntervalMonths(24);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(calibration.intervalMonths(), 24);
    }
    QCOMPARE(Calibration(nullptr).intervalMonths(), 24);
    QCOMPARE(Calibration::savedIntervalMonths(), 24);

    // Text that is no number falls back to the default; the -3 below does convert, and is turned
    // down by the range instead.
    QSettings().setValue(QString::fromLatin1(Calibration::IntervalKey), QStringLiteral("many"));
    QCOMPARE(Calibration::savedIntervalMonths(), Calibration::DefaultIntervalMonths);
    QSettings().setValue(QString::fromLatin1(Calibration::IntervalKey), -3);
    QCOMPARE(Calibration(nullptr).intervalMonths(), Calibration::DefaultIntervalMonths);
}

QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
