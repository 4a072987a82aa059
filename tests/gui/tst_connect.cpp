// SPDX-License-Identifier: GPL-3.0-or-later
// The journey of a meter through the window: connecting shows the index, the footer names the
// meter and tells of updates, a restart brings the same index back, and an erase empties it.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "korvane_build.h"
#include "korvane_revision.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

namespace {

// Answers every GET on the loopback with the vendor's version file.
void serveVersionFile(QTcpServer* server, const QByteArray& content)
{
    QObject::connect(server, &QTcpServer::newConnection, server, [server, content] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, content] {
                if (!socket->peek(4096).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" +
                              content);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace

class ConnectTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void showsIndexAfterConnecting();
    void footerTellsOfUpdates();
    void restartsMeter();
    void erasesMeter();
    void closeEndsProgram() { closeWindow(); }
};

void ConnectTest::showsIndexAfterConnecting()
{
    QVERIFY(waitForIndex());
    const QStringList history = m_driver->viewHistory();
    QCOMPARE(history.value(0), QStringLiteral("notConnectedView"));
    QVERIFY2(history.contains(QStringLiteral("loadingHeadersView")),
             qPrintable(history.join(QLatin1Char(' '))));
    QCOMPARE(m_driver->stackDepth(), 2);

    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("audioPane")));
    QVERIFY(entries().size() > 4);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "count").toInt(),
             entries().size());
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(), -1);
    // The rows are grouped under their dates, the newest first.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("sectionHeader"), "text").toString(),
             entries().first()->property("dateString").toString());

    // The footer names the meter and its state; the header offers the meter's actions.
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Connected"));
    QCOMPARE(m_driver->find(QStringLiteral("barcodeLabel"))->property("text").toString(),
             DemoBarcode);
    QCOMPARE(m_driver->find(QStringLiteral("firmwareLabel"))->property("text").toString(),
             DemoFirmware);
    QCOMPARE(m_driver->find(QStringLiteral("versionLabel"))->property("text").toString(),
             QStringLiteral("v" KORVANE_VERSION));
    for (const char* name : {"exportButton", "resetButton", "clearButton"})
        QVERIFY2(m_driver->item(QString::fromLatin1(name))->isVisible(), name);
    QVERIFY(ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));
}

void ConnectTest::footerTellsOfUpdates()
{
    QVERIFY(waitForIndex());
    QObject* manager = m_driver->find(QStringLiteral("updateManager"));
    QObject* server = m_driver->find(QStringLiteral("updateServer"));
    QVERIFY(manager && server);
    QCOMPARE(server->property("serverAddress").toUrl().path(),
             QStringLiteral("/installer/VERSION"));
    QCOMPARE(manager->property("releaseTag").toString(), QStringLiteral(KORVANE_SOURCE_REVISION));

    // No update known: a click on the version says so.
    QVERIFY(!manager->property("updateAvailable").toBool());
    QVERIFY(!m_driver->item(QStringLiteral("updateLabel"))->isVisible());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("versionArea")));
    QVERIFY(waitForNotification(QStringLiteral("Version " KORVANE_VERSION " is up to date")));

    // The vendor names another release. (The check made at the start, against the build's
    // server, ends first: within the fetch's own time limit of 10 s.)
    QTRY_VERIFY_WITH_TIMEOUT(!manager->property("checking").toBool(), 15000);
    QTcpServer vendor;
    QVERIFY(vendor.listen(QHostAddress::LocalHost));
    serveVersionFile(&vendor, "id=3f5c9a0d2b7e4c1a8f6d0e9b2c4a7f1e5d3b8c6a\nname=2.4.3\n");
    server->setProperty(
        "serverAddress",
        QUrl(QStringLiteral("http://127.0.0.1:%1/installer/VERSION").arg(vendor.serverPort())));
    QVERIFY(QMetaObject::invokeMethod(manager, "checkForUpdate"));
    QTRY_VERIFY_WITH_TIMEOUT(manager->property("updateAvailable").toBool(), UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Software update available")));
    QVERIFY(m_driver->item(QStringLiteral("updateLabel"))->isVisible());
    QCOMPARE(m_driver->find(QStringLiteral("updateLabel"))->property("text").toString(),
             QStringLiteral("v2.4.3 Available"));
    m_driver->screenshot(QStringLiteral("update-available"));
}

void ConnectTest::restartsMeter()
{
    QVERIFY(waitForIndex());
    const int count = entries().size();
    QSignalSpy gone(device(), SIGNAL(disconnected()));
    QSignalSpy back(device(), SIGNAL(connected()));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("resetButton")));
    QVERIFY(waitForNotification(QStringLiteral("Device restarting")));
    // The meter leaves the bus while it restarts (Not Connected shows for as long as that takes,
    // which a busy machine may not see) and comes back with the same recordings.
    QVERIFY(gone.count() > 0 || gone.wait(ConnectTimeout));
    QVERIFY(back.count() > 0 || back.wait(ConnectTimeout));
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(entries().size(), count);
    QCOMPARE(presenter()->property("mode").toInt(), 0); // nothing selected
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
}

void ConnectTest::erasesMeter()
{
    QVERIFY(waitForIndex());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    const int depth = m_driver->stackDepth();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), depth - 1);

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    m_driver->screenshot(QStringLiteral("erase-confirmation"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("eraseButton")));
    QVERIFY(waitForNotification(QStringLiteral("Erasing Device Memory...")));
    // The meter leaves the bus while it erases, and comes back empty.
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 1);
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Not Connected"));
    QVERIFY(!m_driver->item(QStringLiteral("exportButton"))->isVisible());
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(entries().size(), 0);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "count").toInt(), 0);
    // No empty index and no "Nothing Selected": the view says what happened.
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("emptyMeterPanel")),
                             UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("indexList")));
    m_driver->screenshot(QStringLiteral("erased"));
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new ConnectTest(driver); });
}

#include "tst_connect.moc"
