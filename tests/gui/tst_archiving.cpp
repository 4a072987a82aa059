// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeps the meter's recordings in the archive: once the index is complete they are
// archived in the background under the header (progress and Cancel), a recording the person
// chooses is read before the archive's, archived rows carry a mark, and the erase view warns of
// recordings the archive lacks and offers to archive them first, erasing nothing unless every
// one of them was stored. Each run's archive is its own file (KORVANE_ARCHIVE), which the test
// opens beside the window to see what was stored and when.
#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "Archive.h"
#include "ArchiveKeeper.h"
#include "Device.h"
#include "Erase.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

class ArchivingTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    // KORVANE_GUI_ARCHIVING=on, a slow meter with a cable (plug file)
    void archivesInBackgroundUntilCancelled();
    void archivesOnlyWhatIsMissingAfterThePersonsRead();
    // archiving off
    void eraseWarnsOfWhatIsNotArchived();
    void failedCommitErasesNothing();
    void archiveThenEraseErasesOnlyAfterEveryCommit();
    // KORVANE_ARCHIVE names a folder
    void archiveThatCannotOpenIsOneLine();

    void closeEndsProgram() { closeWindow(); }
    // KORVANE_GUI_ARCHIVING=on: the window closed while a recording is read for the archive.
    void closeWhileArchivingEndsProgram();

private:
    ArchiveKeeper* keeper() const
    {
        return qobject_cast<ArchiveKeeper*>(m_driver->find(QStringLiteral("archiveKeeper")));
    }
    // The run's archive, opened beside the window.
    bool openArchive(Archive* archive) const;
    // How many recordings of the index the archive holds.
    int heldOfIndex(Archive* archive) const;
    // The mark on the index's row number index (scrolled into view).
    QString markOf(int index) const;
    // Every row carries the mark exactly when the archive holds its recording.
    void checkMarks(Archive* archive);
    // Counts the erase messages the meter is sent, from the first call on (m_erases).
    void countErases();

    int m_erases = 0;
    bool m_countingErases = false;
};

bool ArchivingTest::openArchive(Archive* archive) const
{
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::resolve(QString(), &location, &error) || !archive->open(location)) {
        qWarning("The run's archive does not open: %s %s", qPrintable(error),
                 qPrintable(archive->errorString()));
        return false;
    }
    return true;
}

int ArchivingTest::heldOfIndex(Archive* archive) const
{
    const quint32 barcode = DemoBarcode.toUInt();
    int held = 0;
    for (QObject* object : entries()) {
        const auto* entry = qobject_cast<DataEntry*>(object);
        ArchivedRecording found;
        if (entry && archive->current(barcode, entry->type(), entry->dateTime().toUTC(),
                                      quint32(entry->absoluteAddress()), &found))
            ++held;
    }
    return held;
}

QString ArchivingTest::markOf(int index) const
{
    QQuickItem* list = m_driver->viewItem(QStringLiteral("indexList"));
    if (!list)
        return QStringLiteral("(no index)");
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem* row = m_driver->item(QStringLiteral("indexRow%1").arg(index), list);
    QQuickItem* mark = row ? m_driver->item(QStringLiteral("mark"), row) : nullptr;
    if (!mark)
        return QStringLiteral("(no row)");
    return mark->isVisible() ? mark->property("text").toString() : QString();
}

void ArchivingTest::checkMarks(Archive* archive)
{
    const quint32 barcode = DemoBarcode.toUInt();
    const QList<QObject*> list = entries();
    for (int i = 0; i < list.size(); ++i) {
        const auto* entry = qobject_cast<DataEntry*>(list.at(i));
        QVERIFY(entry);
        ArchivedRecording found;
        const bool held = archive->current(barcode, entry->type(), entry->dateTime().toUTC(),
                                           quint32(entry->absoluteAddress()), &found);
        const QString mark = markOf(i);
        QVERIFY2(held != mark.isEmpty(), qPrintable(QStringLiteral("row %1: archived %2, mark '%3'")
                                                        .arg(i)
                                                        .arg(held ? "yes" : "no", mark)));
        QCOMPARE(keeper()->isArchived(list.at(i)), held);
    }
}

void ArchivingTest::countErases()
{
    auto* meter = qobject_cast<Device*>(device());
    QVERIFY(meter);
    if (m_countingErases)
        return;
    m_countingErases = true;
    connect(meter, &Device::sent, this, [this](Message* message) {
        if (qobject_cast<Erase*>(message))
            ++m_erases;
    });
}

void ArchivingTest::archivesInBackgroundUntilCancelled()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    QVERIFY(k);
    const int total = entries().size();
    QCOMPARE(total, 12);
    // Nothing is archived yet: the whole index is read, newest first.
    QTRY_VERIFY_WITH_TIMEOUT(k->isRunning() && k->current() >= 3, ConnectTimeout);
    QCOMPARE(k->count(), total);
    const QString line =
        m_driver->item(QStringLiteral("archiveLineText"))->property("text").toString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Archiving (\\d+) of 12 …$")).match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    QVERIFY(match.captured(1).toInt() >= 3);
    QVERIFY(m_driver->item(QStringLiteral("archiveProgressBar"))->isVisible());
    QVERIFY(k->progress() > 0 && k->progress() < 1);
    m_driver->screenshot(QStringLiteral("archiving"));

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("archiveCancelButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!k->isRunning(), UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->item(QStringLiteral("archiveLine"))->isVisible(),
                             UiTimeout);

    // What was stored stays; nothing more is read after Cancel.
    Archive archive;
    QVERIFY(openArchive(&archive));
    const int held = heldOfIndex(&archive);
    QVERIFY2(held >= 2 && held < total, qPrintable(QString::number(held)));
    QTest::qWait(1500);
    QCOMPARE(archive.list().size(), held);
    QCOMPARE(k->unarchivedCount(), total - held);
    checkMarks(&archive);
    m_driver->screenshot(QStringLiteral("cancelled"));
}

void ArchivingTest::archivesOnlyWhatIsMissingAfterThePersonsRead()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    Archive archive;
    QVERIFY(openArchive(&archive));
    const int held = archive.list().size();
    QVERIFY(held > 0);

    // The cable pulled and put back: the fresh index starts a round of what is missing only.
    QVERIFY2(replugMeter(), "the meter with a plug file was not attached again");
    QTRY_VERIFY_WITH_TIMEOUT(k->isRunning(), ConnectTimeout);
    const int total = entries().size();
    QCOMPARE(k->count(), total - held);

    // While the archive reads the largest recording it lacks, the person chooses another: the
    // archive's read gives way at once, and no recording is stored until the person's is in.
    const QList<QObject*> list = entries();
    QList<DataEntry*> missing;
    for (QObject* object : list) {
        auto* entry = qobject_cast<DataEntry*>(object);
        if (entry->type() == DataEntry::Field && !k->isArchived(entry))
            missing << entry;
    }
    std::sort(missing.begin(), missing.end(), [](const DataEntry* a, const DataEntry* b) {
        return a->expectedBytes() > b->expectedBytes();
    });
    QVERIFY(missing.size() >= 2);
    DataEntry* theirs = missing.at(1);
    bool chosen = false;
    int storedBefore = -1;
    int storedMeanwhile = -1;
    bool archiveReadingAtTheirs = true;
    // Everything here happens while the archive's read waits for the meter, as a click does.
    const QMetaObject::Connection choose = connect(k, &ArchiveKeeper::progressChanged, this, [&] {
        if (chosen || k->readingEntry() != missing.at(0) || k->progress() <= 0)
            return;
        chosen = true;
        storedBefore = archive.list().size();
        selectRow(list.indexOf(theirs));
    });
    const QMetaObject::Connection done = connect(theirs, &DataEntry::loaded, this, [&] {
        storedMeanwhile = archive.list().size() - storedBefore;
        archiveReadingAtTheirs = k->readingEntry() != nullptr;
    });
    QTRY_VERIFY_WITH_TIMEOUT(chosen, ExportTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(theirs->isLoaded(), LoadTimeout);
    disconnect(choose);
    disconnect(done);
    QVERIFY(!archiveReadingAtTheirs);
    QCOMPARE(storedMeanwhile, 0);
    QVERIFY(k->isRunning());
    m_driver->screenshot(QStringLiteral("persons-read-first"));

    // Then the round ends with the whole index archived and marked.
    QTRY_VERIFY_WITH_TIMEOUT(!k->isRunning(), ExportTimeout);
    QCOMPARE(archive.list().size(), total);
    QCOMPARE(heldOfIndex(&archive), total);
    QCOMPARE(k->unarchivedCount(), 0);
    QVERIFY(!m_driver->item(QStringLiteral("archiveLine"))->isVisible());
    checkMarks(&archive);
    m_driver->screenshot(QStringLiteral("archived"));
}

void ArchivingTest::eraseWarnsOfWhatIsNotArchived()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    QVERIFY(!k->isAutomatic());
    // Archiving is off: no round, nothing stored, no mark.
    QTest::qWait(1500);
    QVERIFY(!k->isRunning());
    Archive archive;
    QVERIFY(openArchive(&archive));
    QCOMPARE(archive.list().size(), 0);
    checkMarks(&archive);

    // The erase view still says what the archive lacks.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("unarchivedWarning")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("unarchivedWarning"), "text").toString(),
             QStringLiteral("12 recordings are not in the archive"));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("archiveThenEraseButton")));
    m_driver->screenshot(QStringLiteral("erase-warning"));
}

void ArchivingTest::failedCommitErasesNothing()
{
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    ArchiveKeeper* k = keeper();
    countErases();
    const int erases = m_erases;

    // The archive refuses to take the oldest field recording.
    Archive archive;
    QVERIFY(openArchive(&archive));
    int refusedRow = -1;
    const QList<QObject*> list = entries();
    for (int i = 0; i < list.size(); ++i) {
        if (qobject_cast<DataEntry*>(list.at(i))->type() == DataEntry::Field)
            refusedRow = i;
    }
    QVERIFY(refusedRow >= 0);
    const auto* refused = qobject_cast<DataEntry*>(list.at(refusedRow));
    QSqlQuery query(archive.database());
    QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON recordings "
                                       "WHEN NEW.address = %1 BEGIN SELECT RAISE(ABORT, "
                                       "'the disk refused the write'); END")
                            .arg(refused->absoluteAddress())),
             qPrintable(query.lastError().text()));

    QSignalSpy refusals(k, &ArchiveKeeper::eraseRefused);
    QSignalSpy sent(k, &ArchiveKeeper::eraseSent);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveThenEraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(refusals.count() + sent.count() > 0, ExportTimeout);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(refusals.count(), 1);
    QVERIFY2(refusals.at(0).at(0).toString().contains(QLatin1String("the disk refused the write")),
             qPrintable(refusals.at(0).at(0).toString()));

    // The others are stored, the meter keeps everything, and the view says why.
    QCOMPARE(archive.list().size(), list.size() - 1);
    QTest::qWait(1500);
    QCOMPARE(m_erases, erases);
    QVERIFY(device()->property("connected").toBool());
    QCOMPARE(entries().size(), list.size());
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("clearDeviceView"));
    QVERIFY(m_driver->viewProperty(QStringLiteral("eraseRefusal"), "text")
                .toString()
                .startsWith(QLatin1String("Nothing was erased: ")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("unarchivedWarning"), "text").toString(),
             QStringLiteral("1 recording is not in the archive"));
    QVERIFY(m_driver->item(QStringLiteral("archiveLine"))->isVisible());
    m_driver->screenshot(QStringLiteral("erase-refused"));
}

void ArchivingTest::archiveThenEraseErasesOnlyAfterEveryCommit()
{
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    ArchiveKeeper* k = keeper();
    Archive archive;
    QVERIFY(openArchive(&archive));
    QSqlQuery query(archive.database());
    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_one")));
    const int total = entries().size();

    countErases();
    const int erases = m_erases;
    // When the erase goes out, every recording is in the archive and the meter has not been
    // sent the erase yet.
    int storedAtErase = -1;
    int erasesBefore = -1;
    const QMetaObject::Connection watch = connect(k, &ArchiveKeeper::eraseSent, this, [&] {
        storedAtErase = archive.list().size();
        erasesBefore = m_erases - erases;
    });
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveThenEraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(storedAtErase >= 0, ExportTimeout);
    disconnect(watch);
    QCOMPARE(storedAtErase, total);
    QCOMPARE(erasesBefore, 0);

    QVERIFY(waitForNotification(QStringLiteral("Erasing Device Memory...")));
    QCOMPARE(m_erases - erases, 1);
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(entries().size(), 0);
    QCOMPARE(archive.list().size(), total);
    m_driver->screenshot(QStringLiteral("erased-after-archiving"));
}

void ArchivingTest::archiveThatCannotOpenIsOneLine()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    QQuickItem* text = m_driver->item(QStringLiteral("archiveLineText"));
    QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), UiTimeout);
    const QString line = text->property("text").toString();
    QVERIFY2(line.startsWith(QLatin1String("Not archived: ")) &&
                 line.contains(QLatin1String("is a folder")),
             qPrintable(line));
    QVERIFY(!k->isRunning());
    QVERIFY(m_driver->item(QStringLiteral("archiveDismissButton"))->isVisible());

    // The meter's screens work as ever.
    const int field = findEntry(DataEntry::Field, 1);
    QVERIFY(field > 0);
    QVERIFY(selectRow(field));
    auto* entry = qobject_cast<DataEntry*>(entries().at(field));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    QCOMPARE(markOf(field), QString());
    m_driver->screenshot(QStringLiteral("archive-unopenable"));

    // Nothing can be known archived: the erase view warns of all, and erases nothing.
    countErases();
    const int erases = m_erases;
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("unarchivedWarning"), "text").toString(),
             QStringLiteral("%1 recordings are not in the archive").arg(entries().size()));
    QSignalSpy refusals(k, &ArchiveKeeper::eraseRefused);
    QSignalSpy sent(k, &ArchiveKeeper::eraseSent);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveThenEraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(refusals.count() + sent.count() > 0, UiTimeout);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(refusals.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("eraseRefusal")),
                             UiTimeout);
    QTest::qWait(1000);
    QCOMPARE(m_erases, erases);
    QVERIFY(device()->property("connected").toBool());
    m_driver->screenshot(QStringLiteral("erase-refused-unopenable"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("archiveDismissButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->item(QStringLiteral("archiveLine"))->isVisible(),
                             UiTimeout);
}

void ArchivingTest::closeWhileArchivingEndsProgram()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    // The click comes while a read for the archive waits for the meter.
    bool pressed = false;
    closeWindow([&] {
        connect(k, &ArchiveKeeper::progressChanged, this, [&] {
            if (!pressed && k->readingEntry())
                pressed = m_driver->clickWindowItem(QStringLiteral("closeButton"));
        });
        return QTest::qWaitFor([&] { return pressed; }, ConnectTimeout);
    });
}

int main(int argc, char** argv)
{
    // A fresh archive for each run (a folder, where the run wants one that cannot open, stays).
    const QString archive = qEnvironmentVariable("KORVANE_ARCHIVE");
    if (!archive.isEmpty() && !QFileInfo(archive).isDir()) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(archive + QLatin1String(suffix));
    }
    return ScreenTest::run(
        argc, argv, [](ScreenDriver* driver) { return new ArchivingTest(driver); },
        qEnvironmentVariable("KORVANE_GUI_ARCHIVING") == QLatin1String("on"));
}

#include "tst_archiving.moc"
