// SPDX-License-Identifier: GPL-3.0-or-later
// A meter that goes wrong: unplugged for good, the window returns to Not Connected and stays
// there; stalling during its index walk, the malfunction notice replaces Loading Index. Each run
// names the fault through KORVANE_SIMULATOR (unplug-after=N, stall-after=N).

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include <QQuickItem>
#include <QTest>

class MeterFaultsTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void returnsToNotConnectedWhenUnplugged();
    void showsMalfunctionWhenIndexStalls();
    void closeEndsProgram() { closeWindow(); }
};

void MeterFaultsTest::returnsToNotConnectedWhenUnplugged()
{
    QVERIFY2(simulatorSetting().contains(QLatin1String("unplug-after")),
             "the meter stays plugged in: KORVANE_SIMULATOR=demo,unplug-after=N unplugs it");
    // Following the newest recording keeps the link busy until the meter goes.
    QVERIFY(waitForIndex());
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

void MeterFaultsTest::showsMalfunctionWhenIndexStalls()
{
    QVERIFY2(simulatorSetting().contains(QLatin1String("stall-after")),
             "the meter answers: KORVANE_SIMULATOR=demo,stall-after=N stalls its index walk");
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

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new MeterFaultsTest(driver); });
}

#include "tst_meterfaults.moc"
