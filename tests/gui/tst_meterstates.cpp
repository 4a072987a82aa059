// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says about the meter and its notes: the voice-note pane's start, length,
// progress while playing and the field recording the note was spoken in (which a click opens at
// the note's moment); "Calibration due since" on the index and the erase view once the archive's
// calibration date is a year past; and a meter that holds nothing, erased or not.
//
// The voice-note run's meter is the image of fieldgraph.image.txt: its field recording of
// 3 November 2026 10:00 UTC has a note at 10:04:30 within it, and one a second after its end.
// The other run's is the demo meter, with a cable (plug file) to pull and put back.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "AudioDataEntry.h"
#include "FieldDataEntry.h"

#include <QQuickItem>
#include <QRectF>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {
const QDateTime SpokenRecording(QDate(2026, 11, 3), QTime(10, 0), Qt::UTC);
const QDateTime SpokenNote(QDate(2026, 11, 3), QTime(10, 4, 30), Qt::UTC);
const QDateTime LateNote(QDate(2026, 11, 3), QTime(10, 9, 51), Qt::UTC);
constexpr quint32 DemoBarcodeNumber = 4711023;
} // namespace

class MeterStatesTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void voiceNotePaneTellsAboutItsNote();
    void calibrationDueIsSaid();
    void erasedMeterSaysSo();
    void closeEndsProgram() { closeWindow(); }

private:
    int rowAt(const QDateTime& start) const;
    bool setCalibrated(const QDate& date);
    QString text(const QString& name) const
    {
        return m_driver->viewProperty(name, "text").toString();
    }
};

int MeterStatesTest::rowAt(const QDateTime& start) const
{
    const QList<QObject*> list = entries();
    for (int i = 0; i < list.size(); ++i) {
        if (qobject_cast<DataEntry*>(list.at(i))->dateTime() == start)
            return i;
    }
    return -1;
}

bool MeterStatesTest::setCalibrated(const QDate& date)
{
    ArchiveLocation location;
    QString error;
    Archive archive;
    return ArchiveLocation::parse(qEnvironmentVariable("KORVANE_ARCHIVE"), &location, &error) &&
           archive.open(location) && archive.setMeter(DemoBarcodeNumber, std::nullopt, date);
}

void MeterStatesTest::voiceNotePaneTellsAboutItsNote()
{
    QVERIFY(waitForIndex());
    const int noteRow = rowAt(SpokenNote);
    const int fieldRow = rowAt(SpokenRecording);
    QVERIFY(noteRow >= 0 && fieldRow >= 0);
    auto* note = qobject_cast<AudioDataEntry*>(entries().at(noteRow));
    auto* field = qobject_cast<FieldDataEntry*>(entries().at(fieldRow));
    QVERIFY(note && field);
    QVERIFY(!field->isLoaded());

    // The note's field recording is read to tell whether the note lies within it.
    QVERIFY(selectRow(noteRow));
    QTRY_VERIFY_WITH_TIMEOUT(note->isLoaded(), LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(field->isLoaded(), LoadTimeout);
    QCOMPARE(text(QStringLiteral("noteStart")), QStringLiteral("Started 2026-11-03 11:04:30"));
    QCOMPARE(text(QStringLiteral("noteLength")), QStringLiteral("Length 2.8 s"));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("noteFieldButton")),
                             UiTimeout);
    QCOMPARE(text(QStringLiteral("noteFieldButton")),
             QStringLiteral("Spoken 0:04:30 into the field recording of 11:00:00"));

    // Playing: the bar follows the note and is gone once it stops.
    QVERIFY2(player()->property("isAvailable").toBool(), "no sound output in this run");
    QSignalSpy started(player(), SIGNAL(started()));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("playButton")));
    QVERIFY(started.count() > 0 || started.wait(UiTimeout));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playProgress")));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_driver->viewProperty(QStringLiteral("playProgress"), "value").toDouble() > 0.2,
        UiTimeout);
    const double during =
        m_driver->viewProperty(QStringLiteral("playProgress"), "value").toDouble();
    QVERIFY(during < 1.0);
    m_driver->screenshot(QStringLiteral("voicenote-playing"));
    // (The output's state changes a moment before the player hears of it.)
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("playPanel")), UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playProgress")));
    QCOMPARE(player()->property("progress").toDouble(), 0.0);

    // The click opens the field recording zoomed in about the note's moment.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("noteFieldButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")), UiTimeout);
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), field);
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 4.0, UiTimeout);
    QVERIFY(std::isnan(presenter()->property("focusTime").toDouble()));
    // The note's moment is the middle of the part in view (to within a pixel's time).
    auto* scroll = pane->property("scrollArea").value<QObject*>();
    QObject* line = m_driver->find(QStringLiteral("lineGraph"), pane);
    QVERIFY(scroll && line);
    const double width = scroll->property("width").toDouble();
    QVERIFY(width > 0);
    QRectF shown;
    QVERIFY(QMetaObject::invokeMethod(line, "visibleRange", Q_RETURN_ARG(QRectF, shown)));
    const double middle = shown.center().x();
    const double moment = double(SpokenNote.toMSecsSinceEpoch());
    QVERIFY2(std::abs(middle - moment) < 2 * shown.width() / width,
             qPrintable(QStringLiteral("middle %1, note %2, in view %3 ms")
                            .arg(middle, 0, 'f', 0)
                            .arg(moment, 0, 'f', 0)
                            .arg(shown.width(), 0, 'f', 0)));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(), fieldRow);
    m_driver->screenshot(QStringLiteral("voicenote-opened-field"));

    // A note a second after the recording's last reading lies in none.
    const int lateRow = rowAt(LateNote);
    QVERIFY(lateRow >= 0);
    QVERIFY(selectRow(lateRow));
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("noteFieldText")),
                              QStringLiteral("Not spoken during a field recording"), LoadTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("noteFieldButton")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("noteFieldText")));
}

void MeterStatesTest::calibrationDueIsSaid()
{
    QVERIFY(waitForIndex());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("calibrationDue")));
    const QDate calibrated = QDate::currentDate().addDays(-400);
    const QString due =
        QStringLiteral("Calibration due since ") + calibrated.addMonths(12).toString(Qt::ISODate);
    QVERIFY(setCalibrated(calibrated));

    // The erase view asks the archive when it opens; the index again when it is back on top.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("calibrationDue")));
    QCOMPARE(text(QStringLiteral("calibrationDue")), due);
    m_driver->screenshot(QStringLiteral("calibration-due-erase"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("calibrationDue")),
                             UiTimeout);
    QCOMPARE(text(QStringLiteral("calibrationDue")), due);
    m_driver->screenshot(QStringLiteral("calibration-due-index"));

    // The field pane's PDF says so too.
    QVERIFY(showStoredFieldRecording() >= 0);
    const QString path = m_folder.filePath(QStringLiteral("report.pdf"));
    const QString report = savedReportText(path, QStringLiteral("Saved to file"));
    QVERIFY2(report.contains(due), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("Calibrated ") + calibrated.toString(Qt::ISODate)));

    // Calibrated again: nothing is due.
    QVERIFY(setCalibrated(QDate::currentDate()));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("calibrationDue")));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("calibrationDue")),
                             UiTimeout);
}

void MeterStatesTest::erasedMeterSaysSo()
{
    QVERIFY(waitForIndex());
    QVERIFY(!entries().isEmpty());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("emptyMeterPanel")));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("eraseButton")));
    // The meter leaves the bus for a moment, and comes back empty.
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QVERIFY(waitForIndex());
    QVERIFY(entries().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("emptyMeterPanel")),
                             UiTimeout);
    QQuickItem* panel = m_driver->viewItem(QStringLiteral("emptyMeterPanel"));
    QCOMPARE(m_driver->item(QStringLiteral("title"), panel)->property("text").toString(),
             QStringLiteral("Erased: the meter is empty"));
    QVERIFY(waitForNotification(QStringLiteral("Erased: the meter is empty")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("indexList")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    m_driver->screenshot(QStringLiteral("meter-erased"));

    // Attached again later, it is simply empty.
    QVERIFY2(replugMeter(), "the meter with a plug file was not attached again");
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("emptyMeterPanel")),
                             UiTimeout);
    panel = m_driver->viewItem(QStringLiteral("emptyMeterPanel"));
    QCOMPARE(m_driver->item(QStringLiteral("title"), panel)->property("text").toString(),
             QStringLiteral("The meter holds no recordings"));
    m_driver->screenshot(QStringLiteral("meter-empty"));
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new MeterStatesTest(driver); });
}

#include "tst_meterstates.moc"
