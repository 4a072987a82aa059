// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog from the header, on the Not Connected screen and over the index: switching
// the archive to a PostgreSQL server of the test's own whose user must give a password (kept in
// memory only: the test names a session bus that does not exist, so there is no keychain), a
// server that cannot be reached leaving the location in use, and back to a file, with the
// organisation and logo that the field pane's PDF report then carries.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "PostgresServer.h"

#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

const QString Password = QStringLiteral("Copper-Kettle-5821");

QByteArray settingsFile()
{
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SettingsTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void switchesToPasswordServerWithoutMeter();
    void unreachableServerKeepsTheLocationInUse();
    void backToFileWithOrganisationForReports();
    void closeEndsProgram() { closeWindow(); }

private:
    QObject* settings() const { return m_driver->find(QStringLiteral("archiveSettings")); }
    QQuickItem* dialog() const { return m_driver->item(QStringLiteral("settingsDialog")); }
    bool openDialog();
    // Waits for the next frame: the dialog's column places its rows anew before it.
    bool settle();
    void setText(const QString& field, const QString& text);
    // Clicks Save and waits until the dialog is done with it: closed, or showing why not.
    bool save();

    std::unique_ptr<PostgresServer> m_server;
    QString m_serverLocation;
};

bool SettingsTest::settle()
{
    QSignalSpy frame(m_driver->window(), &QQuickWindow::frameSwapped);
    m_driver->window()->update();
    return frame.wait(UiTimeout);
}

bool SettingsTest::openDialog()
{
    if (!m_driver->clickWindowItem(QStringLiteral("settingsButton")))
        return false;
    return QTest::qWaitFor([this] { return dialog()->isVisible(); }, UiTimeout) && settle();
}

void SettingsTest::setText(const QString& field, const QString& text)
{
    QQuickItem* item = m_driver->item(field, dialog());
    QVERIFY2(item && item->isVisible(), qPrintable(field));
    item->setProperty("text", text);
}

bool SettingsTest::save()
{
    if (!m_driver->clickWindowItem(QStringLiteral("saveSettingsButton")))
        return false;
    return QTest::qWaitFor(
               [this] {
                   return !settings()->property("busy").toBool() &&
                          (!dialog()->isVisible() ||
                           m_driver->item(QStringLiteral("settingsError"), dialog())->isVisible());
               },
               30000) &&
           settle();
}

void SettingsTest::switchesToPasswordServerWithoutMeter()
{
    m_server = std::make_unique<PostgresServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    QString trusted;
    QVERIFY2(m_server->createDatabase(QStringLiteral("team"), &trusted),
             qPrintable(m_server->error()));
    QVERIFY2(
        m_server->addPasswordUser(QStringLiteral("surveyor"), Password, QStringLiteral("team")),
        qPrintable(m_server->error()));

    // The meter is pulled: the header over the Not Connected screen offers the settings.
    QVERIFY(QFile::remove(simulatorPath(QStringLiteral("plug-file"))));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QVERIFY(openDialog());
    QVERIFY(m_driver->item(QStringLiteral("automaticBox"))->property("checked").toBool());
    QVERIFY(m_driver->item(QStringLiteral("defaultFileChoice"))->property("checked").toBool());
    QVERIFY(!m_driver->item(QStringLiteral("passwordField"))->isVisible());
    m_driver->screenshot(QStringLiteral("settings-default"));

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("serverChoice")));
    setText(QStringLiteral("serverHostField"), m_server->socketFolder());
    setText(QStringLiteral("serverDatabaseField"), QStringLiteral("team"));
    setText(QStringLiteral("serverUserField"), QStringLiteral("surveyor"));
    QVERIFY(save());
    // The server asks for a password: the dialog stays and asks for it.
    QVERIFY(dialog()->isVisible());
    QCOMPARE(m_driver->item(QStringLiteral("settingsError"))->property("text").toString(),
             QStringLiteral("The server asks for a password."));
    QQuickItem* password = m_driver->item(QStringLiteral("passwordField"));
    QVERIFY(password->isVisible());
    QCOMPARE(settings()->property("locationKind").toInt(), 0);
    m_driver->screenshot(QStringLiteral("settings-password-asked"));

    QVERIFY(m_driver->click(password));
    for (const QChar c : Password)
        QTest::keyClick(m_driver->window(), c.toLatin1());
    QCOMPARE(password->property("text").toString(), Password);
    QVERIFY(save());
    QVERIFY2(
        !dialog()->isVisible(),
        qPrintable(m_driver->item(QStringLiteral("settingsError"))->property("text").toString()));
    m_serverLocation =
        QStringLiteral("postgresql://surveyor@/team?host=") + m_server->socketFolder();
    QCOMPARE(settings()->property("location").toString(), m_serverLocation);
    QCOMPARE(QSettings().value(QStringLiteral("archive/location")).toString(), m_serverLocation);
    QVERIFY(!settingsFile().contains(Password.toUtf8()));
    QVERIFY(!settingsFile().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(settings()->property("passwordInMemory").toBool(), UiTimeout);

    // Opened again, the dialog shows the server, and that its password lives only in memory.
    QVERIFY(openDialog());
    QVERIFY(m_driver->item(QStringLiteral("serverChoice"))->property("checked").toBool());
    QCOMPARE(m_driver->item(QStringLiteral("serverUserField"))->property("text").toString(),
             QStringLiteral("surveyor"));
    QCOMPARE(m_driver->item(QStringLiteral("passwordField"))->property("text").toString(),
             QString());
    QVERIFY(m_driver->item(QStringLiteral("passwordNote"))->isVisible());
    m_driver->screenshot(QStringLiteral("settings-server"));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("cancelSettingsButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog()->isVisible(), UiTimeout);
}

void SettingsTest::unreachableServerKeepsTheLocationInUse()
{
    QVERIFY(!m_serverLocation.isEmpty());
    QVERIFY(openDialog());
    // Port 1 on the loopback: nothing listens there.
    setText(QStringLiteral("serverHostField"), QStringLiteral("127.0.0.1"));
    setText(QStringLiteral("serverPortField"), QStringLiteral("1"));
    QVERIFY(save());
    QVERIFY(dialog()->isVisible());
    const QString why =
        m_driver->item(QStringLiteral("settingsError"))->property("text").toString();
    QVERIFY2(why.startsWith(QLatin1String("The archive cannot be opened: cannot reach the archive "
                                          "postgresql://surveyor@127.0.0.1:1/team")),
             qPrintable(why));
    m_driver->screenshot(QStringLiteral("settings-unreachable"));
    QCOMPARE(settings()->property("location").toString(), m_serverLocation);
    QCOMPARE(QSettings().value(QStringLiteral("archive/location")).toString(), m_serverLocation);

    // Cancel leaves everything as it was; the next opening shows no old complaint.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("cancelSettingsButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog()->isVisible(), UiTimeout);
    QVERIFY(openDialog());
    QVERIFY(!m_driver->item(QStringLiteral("settingsError"))->isVisible());
    QCOMPARE(m_driver->item(QStringLiteral("serverPortField"))->property("text").toString(),
             QString());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("cancelSettingsButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog()->isVisible(), UiTimeout);
}

void SettingsTest::backToFileWithOrganisationForReports()
{
    // The meter comes back; the index's header offers the settings too.
    QFile plug(simulatorPath(QStringLiteral("plug-file")));
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(waitForIndex());

    QImage logo(240, 80, QImage::Format_RGB32);
    logo.fill(QColor(0x03, 0x58, 0x88));
    const QString logoFile = m_folder.filePath(QStringLiteral("acme.png"));
    QVERIFY(logo.save(logoFile));
    const QString archiveFile = m_folder.filePath(QStringLiteral("field-laptop.sqlite"));
    const QString notes = m_folder.filePath(QStringLiteral("notes.txt"));
    QFile notesFile(notes);
    QVERIFY(notesFile.open(QIODevice::WriteOnly));
    notesFile.write("site visit notes\n");
    notesFile.close();

    QVERIFY(openDialog());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("otherFileChoice")));
    setText(QStringLiteral("filePathField"), archiveFile);
    // "Choose…" looks for an archive that exists: an open dialog, which never asks whether to
    // replace the file chosen.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("chooseFileButton")));
    QFileDialog* files = waitForFileDialog();
    QVERIFY(files);
    QCOMPARE(files->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(files->fileMode(), QFileDialog::ExistingFile);
    files->reject();
    QTRY_VERIFY_WITH_TIMEOUT(!files->isVisible(), UiTimeout);
    QVERIFY(activateWindow());
    setText(QStringLiteral("organisationField"), QStringLiteral("Acme Field Services"));
    // What the logo's file dialog gives on acceptance: a file that is no image is refused.
    QVERIFY(QMetaObject::invokeMethod(dialog(), "chooseLogo",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(notes))));
    QVERIFY(settle());
    QVERIFY2(
        m_driver->item(QStringLiteral("settingsError"))
            ->property("text")
            .toString()
            .startsWith(QStringLiteral("The logo %1 cannot be read").arg(notes)),
        qPrintable(m_driver->item(QStringLiteral("settingsError"))->property("text").toString()));
    QCOMPARE(m_driver->item(QStringLiteral("logoPath"))->property("text").toString(),
             QStringLiteral("No logo"));
    QVERIFY(QMetaObject::invokeMethod(dialog(), "chooseLogo",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(logoFile))));
    QVERIFY(settle());
    QCOMPARE(m_driver->item(QStringLiteral("logoPath"))->property("text").toString(), logoFile);
    QVERIFY(!m_driver->item(QStringLiteral("settingsError"))->isVisible());
    m_driver->screenshot(QStringLiteral("settings-file"));
    QVERIFY(save());
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(settings()->property("locationKind").toInt(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("archive/location")).toString(), archiveFile);
    QVERIFY(QFile::exists(archiveFile));
    QVERIFY(!settings()->property("passwordInMemory").toBool());
    QCOMPARE(QSettings().value(QStringLiteral("report/organisation")).toString(),
             QStringLiteral("Acme Field Services"));
    QCOMPARE(QSettings().value(QStringLiteral("report/logo")).toString(), logoFile);
    QVERIFY(!settingsFile().contains(Password.toUtf8()));

    // The field pane's PDF report carries the organisation and its logo.
    const int row = findEntry(DataEntry::Field, 0);
    QVERIFY(row >= 0);
    QVERIFY(selectRow(row));
    QTRY_VERIFY_WITH_TIMEOUT(entries().at(row)->property("loaded").toBool(), LoadTimeout);
    const QString path = m_folder.filePath(QStringLiteral("report.pdf"));
    QVERIFY(QMetaObject::invokeMethod(m_driver->window(), "saveReportFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(LoadTimeout));
    const QString report = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(report.startsWith(QLatin1String("Acme Field Services\nField recording report")),
             qPrintable(report.left(200)));
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    QVERIFY(images.waitForFinished(LoadTimeout));
    const QStringList rows = QString::fromUtf8(images.readAllStandardOutput())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A heading of two lines, then the logo: 240 x 80.
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(2).simplified().contains(QLatin1String("image 240 80")),
             qPrintable(rows.at(2)));

    // Remove drops the logo; the organisation stays.
    QVERIFY(openDialog());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("removeLogoButton")));
    QVERIFY(save());
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(QSettings().value(QStringLiteral("report/logo")).toString(), QString());
    QCOMPARE(m_driver->find(QStringLiteral("reportMaker"))->property("logo").toString(), QString());
    QCOMPARE(m_driver->find(QStringLiteral("reportMaker"))->property("organisation").toString(),
             QStringLiteral("Acme Field Services"));
}

int main(int argc, char** argv)
{
    // The settings file and the default archive in a folder of the run's own, before the
    // program first looks for them.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    // The settings as a first start finds them: the default archive, archived automatically.
    qunsetenv("KORVANE_ARCHIVE");
    return ScreenTest::run(
        argc, argv, [](ScreenDriver* driver) { return new SettingsTest(driver); }, true);
}

#include "tst_settings.moc"
