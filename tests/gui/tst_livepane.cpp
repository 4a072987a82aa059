// SPDX-License-Identifier: GPL-3.0-or-later
// The field pane follows the recording the meter is still writing, also when a voice note
// spoken since it began is the newest entry of the index.
//
// The meter is an image (livepane.image.txt) whose last field recording grows by a reading a
// second (the live option) under a voice note stamped half a minute after its start.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "FieldDataEntry.h"
#include "GraphSeries.h"

#include <QTest>

class LivePaneTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void followsRecordingUnderNewerVoiceNote();
    void closeEndsProgram() { closeWindow(); }
};

void LivePaneTest::followsRecordingUnderNewerVoiceNote()
{
    QVERIFY(waitForIndex());
    // The fixture's premise: the voice note is listed first, the growing recording after it.
    QCOMPARE(findEntry(DataEntry::Audio, 0), 0);
    QCOMPARE(findEntry(DataEntry::Field, 0), 1);
    auto* growing = qobject_cast<FieldDataEntry*>(entries().at(1));
    QVERIFY(growing);
    QCOMPARE(device()->property("newestFieldRecording").value<QObject*>(), growing);

    QVERIFY(selectRow(1));
    QTRY_VERIFY_WITH_TIMEOUT(growing->isLoaded(), LoadTimeout);
    GraphSeries* exposure = series(QStringLiteral("exposureSeries"));
    QVERIFY(exposure);
    QTRY_VERIFY_WITH_TIMEOUT(!exposure->vertices().isEmpty(), UiTimeout);
    QVERIFY(m_driver->viewProperty(QStringLiteral("liveReloadTimer"), "running").toBool());

    // The meter writes on; the pane reads what it wrote, and draws every reading.
    const int readings = growing->fieldReadings().size();
    QTRY_VERIFY_WITH_TIMEOUT(growing->fieldReadings().size() >= readings + 2, UiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(exposure->vertices().size(),
                              2 * (growing->fieldReadings().size() - 1), UiTimeout);
    m_driver->screenshot(QStringLiteral("live-under-voice-note"));

    // The older field recording is finished: shown, it is not read again.
    QVERIFY(selectRow(2));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<FieldDataEntry*>(entries().at(2))->isLoaded(),
                             LoadTimeout);
    QVERIFY(!m_driver->viewProperty(QStringLiteral("liveReloadTimer"), "running").toBool());
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new LivePaneTest(driver); });
}

#include "tst_livepane.moc"
