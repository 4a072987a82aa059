// SPDX-License-Identifier: GPL-3.0-or-later
// Two meters attached: the window asks which one, connects to the one clicked, returns to the
// choice when that one is pulled, and takes it again when it comes back. The run serves two
// meters on an emulated bus (korvane-image serve-hidraw ... --also ...): 1111111, which the
// archive (KORVANE_ARCHIVE) calls "Blue kit", and 2222222, unnamed, whose cable is the file that
// KORVANE_GUI_PLUG_FILE names.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "DeviceID.h"
#include "KorvaneDevice.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

namespace {

const QString First = QStringLiteral("1111111");
const QString Second = QStringLiteral("2222222");

} // namespace

class MeterChoiceTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void asksWhichMeter();
    void connectsToTheChosenMeter();
    void returnsToTheChoiceWhenThatMeterIsPulled();
    void closeEndsProgram() { closeWindow(); }

private:
    // The choice is shown with a button for exactly these meters.
    bool waitForChoice(const QStringList& barcodes);
    quint32 connectedBarcode() const;
};

bool MeterChoiceTest::waitForChoice(const QStringList& barcodes)
{
    QDeadlineTimer deadline(ConnectTimeout);
    while (!deadline.hasExpired()) {
        QQuickItem* choice = m_driver->item(QStringLiteral("chooseMeterView"));
        QStringList shown;
        if (choice && choice->isVisible()) {
            for (const QString& barcode : {First, Second}) {
                QQuickItem* button = m_driver->item(QStringLiteral("meter_") + barcode, choice);
                if (button && button->isVisible() && ScreenDriver::isEnabled(button))
                    shown << barcode;
            }
        }
        if (shown == barcodes && m_driver->currentViewName() == QLatin1String("notConnectedView") &&
            !m_driver->stackBusy())
            return true;
        QTest::qWait(20);
    }
    qWarning("The choice of %s was not shown (view %s)", qPrintable(barcodes.join(u',')),
             qPrintable(m_driver->currentViewName()));
    return false;
}

quint32 MeterChoiceTest::connectedBarcode() const
{
    auto* session = qobject_cast<KorvaneDevice*>(device());
    return session && session->isConnected() ? session->deviceID()->barcode() : 0;
}

void MeterChoiceTest::asksWhichMeter()
{
    QVERIFY2(!qEnvironmentVariable("KORVANE_GUI_PLUG_FILE").isEmpty() &&
                 !qEnvironmentVariable("KORVANE_ARCHIVE").isEmpty(),
             "run under serve-hidraw with two meters, the second one's plug file and the "
             "archive named");
    QVERIFY(waitForChoice({First, Second}));
    // Nothing is opened meanwhile: no session, no index.
    QTest::qWait(1500);
    QVERIFY(!device()->property("connected").toBool());
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("notConnectedView"));
    QCOMPARE(m_driver->item(QStringLiteral("reason"))->property("text").toString(),
             QStringLiteral("Several meters are attached. Which one shall Korvane use?"));
    // The archive's name where it has one, the barcode alone where not.
    QCOMPARE(m_driver->item(QStringLiteral("meter_") + First)->property("text").toString(),
             QStringLiteral("Meter 1111111, Blue kit"));
    QCOMPARE(m_driver->item(QStringLiteral("meter_") + Second)->property("text").toString(),
             QStringLiteral("Meter 2222222"));
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Not Connected"));
    m_driver->screenshot(QStringLiteral("choice"));
}

void MeterChoiceTest::connectsToTheChosenMeter()
{
    QVERIFY(waitForChoice({First, Second}));
    QVERIFY(m_driver->click(m_driver->item(QStringLiteral("meter_") + Second)));
    QVERIFY(waitForIndex());
    QCOMPARE(connectedBarcode(), Second.toUInt());
    QCOMPARE(m_driver->item(QStringLiteral("barcodeLabel"))->property("text").toString(), Second);
    QVERIFY(!m_driver->item(QStringLiteral("chooseMeterView"))->isVisible());
    m_driver->screenshot(QStringLiteral("chosen"));
}

void MeterChoiceTest::returnsToTheChoiceWhenThatMeterIsPulled()
{
    QVERIFY(waitForIndex());
    QCOMPARE(connectedBarcode(), Second.toUInt());
    const QString plugFile = qEnvironmentVariable("KORVANE_GUI_PLUG_FILE");
    QVERIFY(QFile::remove(plugFile));
    // The other meter is left: it is offered, not taken.
    QVERIFY(waitForChoice({First}));
    QCOMPARE(connectedBarcode(), 0u);
    QCOMPARE(m_driver->item(QStringLiteral("reason"))->property("text").toString(),
             QStringLiteral("Meter 2222222 is not attached. Which one shall Korvane use?"));
    m_driver->screenshot(QStringLiteral("pulled"));
    // The chosen one is plugged in again: it is taken again.
    QFile plug(plugFile);
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(waitForIndex());
    QCOMPARE(connectedBarcode(), Second.toUInt());
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new MeterChoiceTest(driver); });
}

#include "tst_meterchoice.moc"
