// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeps the meter's recordings in the archive: once the index is complete they are
// archived in the background under the header (progress and Cancel), a recording the person
// chooses is read before the archive's, archived rows carry a mark, and the erase view warns of
// recordings the archive lacks and offers to archive them first, erasing nothing unless every
// one of them was stored. A recording the meter wrote on after it was archived counts as in the
// archive only once the round has stored what it gained, and the erase stores it first. Each run's
// archive is its own file (KORVANE_ARCHIVE), which the test opens beside the window to see what was
// stored and when.
#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "Archive.h"
#include "ArchiveImporter.h"
#include "ArchiveKeeper.h"
#include "Device.h"
#include "Erase.h"
#include "RecordingArea.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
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
    void escapeCallsOffArchiveThenErase();
    // KORVANE_ARCHIVE names a folder
    void archiveThatCannotOpenIsOneLine();
    // KORVANE_GUI_ARCHIVING=on, a live meter with a cable
    void grownRecordingIsArchivedWhole();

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
    // The meter's newest field recording, the one it is still writing; null without one.
    DataEntry* liveRecording() const;
    // How many bytes of the recording the archive holds (-1: none).
    qint64 archivedBytes(Archive* archive, const DataEntry* entry) const;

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

DataEntry* ArchivingTest::liveRecording() const
{
    return RecordingArea::newestFieldRecording(entries());
}

qint64 ArchivingTest::archivedBytes(Archive* archive, const DataEntry* entry) const
{
    ArchivedRecording found;
    if (!entry || !archive->current(DemoBarcode.toUInt(), entry->type(), entry->dateTime().toUTC(),
                                    quint32(entry->absoluteAddress()), &found))
        return -1;
    return found.bytes;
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

    QSignalSpy idle(k, &ArchiveKeeper::idle);
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("archiveCancelButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), UiTimeout);
    QVERIFY(!k->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->item(QStringLiteral("archiveLine"))->isVisible(),
                             UiTimeout);

    // What was stored stays; nothing more is read after Cancel.
    Archive archive;
    QVERIFY(openArchive(&archive));
    const int held = heldOfIndex(&archive);
    QVERIFY2(held >= 2 && held < total, qPrintable(QString::number(held)));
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
    const QVector<ArchivedRecording> stored = archive.list();
    const int held = stored.size();
    QVERIFY(held > 0);
    const int grown = int(std::count_if(stored.begin(), stored.end(),
                                        [](const ArchivedRecording& r) { return r.growing; }));

    // The cable pulled and put back: the fresh index starts a round of what is missing only.
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    QVERIFY2(!plugFile.isEmpty(), "the run's meter has no plug file");
    QVERIFY(QFile::remove(plugFile));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QFile plug(plugFile);
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(waitForIndex());
    QTRY_VERIFY_WITH_TIMEOUT(k->isRunning(), ConnectTimeout);
    const int total = entries().size();
    // What may have been written on since its read goes on where that read stopped.
    QCOMPARE(k->count(), total - held + grown);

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
    ArchiveKeeper* k = keeper();
    QVERIFY(k);
    QSignalSpy idle(k, &ArchiveKeeper::idle);
    QVERIFY(waitForIndex());
    QVERIFY(!k->isAutomatic());
    // Archiving is off: the index is looked up (each look-up moves the revision on), no round,
    // nothing stored, no mark.
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty() || k->revision() > 0, ConnectTimeout);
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
    QSignalSpy idle(k, &ArchiveKeeper::idle);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveThenEraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), ExportTimeout);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(refusals.count(), 1);
    QVERIFY2(refusals.at(0).at(0).toString().contains(QLatin1String("the disk refused the write")),
             qPrintable(refusals.at(0).at(0).toString()));

    // The others are stored, the meter keeps everything, and the view says why.
    QCOMPARE(archive.list().size(), list.size() - 1);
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

// Escape leaves the erase confirmation as its Cancel does: an erase that waits for the archive is
// called off with it, and the meter keeps everything.
void ArchivingTest::escapeCallsOffArchiveThenErase()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    countErases();
    const int erases = m_erases;
    const int total = entries().size();
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));

    QSignalSpy refusals(k, &ArchiveKeeper::eraseRefused);
    QSignalSpy sent(k, &ArchiveKeeper::eraseSent);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveThenEraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(k->isErasing() && k->current() > 0, UiTimeout);
    // Shortcuts go to the focus window.
    m_driver->window()->requestActivate();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), m_driver->window(), UiTimeout);
    QTest::keyClick(m_driver->window(), Qt::Key_Escape);
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));

    QTRY_VERIFY_WITH_TIMEOUT(refusals.count() + sent.count() > 0, ExportTimeout);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(refusals.at(0).at(0).toString(), QStringLiteral("archiving was cancelled"));
    QVERIFY(!k->isErasing());
    QCOMPARE(m_erases, erases);
    QVERIFY(device()->property("connected").toBool());
    QCOMPARE(entries().size(), total);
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
    QSignalSpy idle(k, &ArchiveKeeper::idle);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveThenEraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), UiTimeout);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(refusals.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("eraseRefusal")),
                             UiTimeout);
    QCOMPARE(m_erases, erases);
    QVERIFY(device()->property("connected").toBool());
    m_driver->screenshot(QStringLiteral("erase-refused-unopenable"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("archiveDismissButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->item(QStringLiteral("archiveLine"))->isVisible(),
                             UiTimeout);
}

void ArchivingTest::grownRecordingIsArchivedWhole()
{
    QVERIFY(waitForIndex());
    ArchiveKeeper* k = keeper();
    QTRY_VERIFY_WITH_TIMEOUT(!k->isRunning() && k->unarchivedCount() == 0, ExportTimeout);
    Archive archive;
    QVERIFY(openArchive(&archive));
    const int total = entries().size();
    QCOMPARE(archive.list().size(), total);
    const qint64 imported = archivedBytes(&archive, liveRecording());
    QVERIFY(imported > 0);

    // Archiving switched off; the cable pulled while the meter writes on, and put back.
    QObject* settings = m_driver->find(QStringLiteral("archiveSettings"));
    QVERIFY(settings && settings->setProperty("automatic", false));
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    QVERIFY2(!plugFile.isEmpty(), "the run's meter has no plug file");
    QVERIFY(QFile::remove(plugFile));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    QTest::qWait(2000);
    QSignalSpy idle(k, &ArchiveKeeper::idle);
    QFile plug(plugFile);
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(waitForIndex());
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), ConnectTimeout);

    // Every recording is in the archive, those the meter may have written on since only in part:
    // they carry no mark, and the erase view warns and offers to archive them first.
    const QList<QObject*> list = entries();
    QCOMPARE(list.size(), total);
    int grown = 0;
    for (QObject* object : list)
        grown += RecordingArea::isLastOfArea(list, qobject_cast<DataEntry*>(object)) ? 1 : 0;
    QVERIFY(grown >= 1);
    DataEntry* live = liveRecording();
    QVERIFY(live);
    QCOMPARE(heldOfIndex(&archive), total);
    QCOMPARE(k->unarchivedCount(), grown);
    QCOMPARE(markOf(list.indexOf(live)), QString());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("unarchivedWarning")));
    QCOMPARE(
        m_driver->viewProperty(QStringLiteral("unarchivedWarning"), "text").toString(),
        grown == 1
            ? QStringLiteral("1 recording has readings that are not in the archive")
            : QStringLiteral("%1 recordings have readings that are not in the archive").arg(grown));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("archiveThenEraseButton")));
    m_driver->screenshot(QStringLiteral("erase-grown"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(archivedBytes(&archive, live), imported);

    // Archiving on: the round reads on where the archived reads stopped, and nothing else.
    idle.clear();
    QVERIFY(settings->setProperty("automatic", true));
    QVERIFY(k->isRunning());
    QCOMPARE(k->count(), grown);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), ExportTimeout);
    QVERIFY2(k->errorString().isEmpty(), qPrintable(k->errorString()));
    const qint64 caughtUp = archivedBytes(&archive, live);
    QVERIFY2(caughtUp > imported,
             qPrintable(QStringLiteral("%1 <= %2").arg(caughtUp).arg(imported)));
    QCOMPARE(archive.list().size(), total);
    QCOMPARE(k->unarchivedCount(), 0);
    checkMarks(&archive);

    // The plain erase, now offered without a warning, stores what the meter wrote since first.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("unarchivedWarning")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("archiveThenEraseButton")));
    QTest::qWait(1500); // the meter writes on
    countErases();
    const int erases = m_erases;
    qint64 atErase = -1;
    int erasesBefore = -1;
    const QMetaObject::Connection watch = connect(k, &ArchiveKeeper::eraseSent, this, [&] {
        atErase = archivedBytes(&archive, live);
        erasesBefore = m_erases - erases;
    });
    QVERIFY(m_driver->clickViewItem(QStringLiteral("eraseButton")));
    QTRY_VERIFY_WITH_TIMEOUT(atErase >= 0, ExportTimeout);
    disconnect(watch);
    QCOMPARE(erasesBefore, 0);
    QVERIFY2(atErase > caughtUp, qPrintable(QStringLiteral("%1 <= %2").arg(atErase).arg(caughtUp)));
    QVERIFY(waitForNotification(QStringLiteral("Erasing Device Memory...")));
    QCOMPARE(m_erases - erases, 1);
    QCOMPARE(archive.list().size(), total);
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
