// SPDX-License-Identifier: GPL-3.0-or-later
// The archive against both of its kinds: every test runs once on a SQLite file and once on a
// PostgreSQL server of the test's own (PostgresServer). The meter is the virtual meter of
// KORVANE_SIMULATOR, holding images this test writes, as a user's program would find it.

#include "CatalogueWait.h"
#include "FolderFiles.h"
#include "PostgresServer.h"

#include "Archive.h"
#include "ArchiveHistory.h"
#include "ArchiveImporter.h"
#include "ArchiveWatcher.h"
#include "AudioDataEntry.h"
#include "BulkFileExporter.h"
#include "EntryLoader.h"
#include "FieldDataEntry.h"
#include "HIDDevice.h"

#include "ImageWriter.h"
#include "MeterImage.h"

#include <QDataStream>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// An image file holds the external memory only: the meter's identity is the default one.
const quint32 Barcode = MeterImage().barcode();
// Given in UTC, so the keys and date filters below come out the same on a machine in another time
// zone. The field recordings of makeImage() start at 09:00, 10:00, 11:00 and so on, the audio ones
// at 09:30, 10:30 and so on.
const QDateTime FirstStart(QDate(2026, 11, 2), QTime(9, 0), Qt::UTC);

// Field recordings of `fields` readings each and audio recordings of 4000 samples, an hour apart;
// `variant` changes the values (not the lengths) of the oldest field recording.
MeterImage makeImage(int fieldCount, int audioCount, int readings = 120, int variant = 0,
                     int dayOffset = 0)
{
    // The image is filled by plain arithmetic, without a random source or the clock, so two calls
    // with the same arguments describe the same recordings. Tests rely on this where they build an
    // image again instead of passing it on.
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    for (int i = 0; i < fieldCount; ++i) {
        QVector<ImageWriter::Reading> values;
        for (int k = 0; k < readings; ++k) {
            ImageWriter::Reading reading;
            // The first reading has no step before it. The later ones cycle through 2, 3, 1, so
            // the recording holds uneven steps and a decoder that took them as constant would give
            // other times.
            reading.step = k == 0 ? 0 : 1 + k % 3;
            // The remainder keeps the code below 250. The variant is added for i == 0 alone: with
            // variant 9 the first codes 0, 11, 22 become 9, 20, 31, while the number of readings,
            // the steps and the other recordings stay as they were.
            reading.eCode = (i * 37 + k * 11 + (i == 0 ? variant : 0)) % 250;
            reading.hCode = (i * 13 + k * 7) % 250;
            values << reading;
        }
        // The day offset moves the whole set. With dayOffset 3 the first recording starts on 5
        // November at 09:00, so its start matches none of the unshifted image.
        if (!writer.addFieldRecording(FirstStart.addDays(dayOffset).addSecs(i * 3600), values,
                                      &error))
            qFatal("%s", qPrintable(error));
    }
    // Audio is written after the field recordings although its start times fall between theirs, so
    // the order in the image is not the order of time. What sorts by start has something to sort.
    for (int i = 0; i < audioCount; ++i) {
        QByteArray codes(4000, 0);
        // The values run from 0 to 254 and are shifted by 5 from one recording to the next, so
        // recordings of equal length still hold different bytes.
        for (int k = 0; k < codes.size(); ++k)
            codes[k] = char((k * 13 + i * 5) % 255);
        if (!writer.addAudioRecording(FirstStart.addDays(dayOffset).addSecs(i * 3600 + 1800), codes,
                                      &error))
            qFatal("%s", qPrintable(error));
    }
    return image;
}

// Makes the same meter a little later. The image comes in by value, so the caller keeps the
// shorter one and can import both in turn. The readings go to the end of the newest field
// recording: makeImage(2, 1) grown by 40 has 160 readings in the one of 10:00.
MeterImage grown(MeterImage image, int readings)
{
    // The writer works on the local copy through this pointer, and that copy is what is returned.
    ImageWriter writer(&image);
    QString error;
    for (int k = 0; k < readings; ++k) {
        ImageWriter::Reading reading;
        reading.eCode = (k * 17) % 250;
        reading.hCode = (k * 5) % 250;
        if (!writer.appendFieldReading(reading, &error))
            qFatal("%s", qPrintable(error));
    }
    return image;
}

// What a view, a statistic or an export takes from an entry, as bytes to compare.
QByteArray fingerprint(const DataEntry* entry)
{
    // Entries from the meter and from the archive are different objects, so they are compared by
    // what they answer. QDataStream writes values one after another in a fixed form, and equal
    // answers in equal order give equal bytes.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The valid and loaded flags go in too. Without them an entry that failed to load and one that
    // loaded with no readings could look the same.
    out << int(entry->type()) << entry->isValid() << entry->isLoaded() << entry->dateTime();
    if (const auto* field = qobject_cast<const FieldDataEntry*>(entry)) {
        // The readings are written in their order, so two that changed places also make the
        // fingerprint differ.
        for (const FieldReading* reading : field->fieldReadings())
            out << reading->dateTime() << reading->EField() << reading->HField()
                << reading->AlarmState() << reading->SixMinAvg();
    }
    if (const auto* audio = qobject_cast<const AudioDataEntry*>(entry))
        out << audio->wavData();
    return bytes;
}

// The key under which a recording of the meter and its archived copy meet. The start is turned to
// UTC first, so a local time on one side and a UTC time on the other give the same text. Two
// versions of one recording share a key, because the version is not part of it.
QString keyOf(DataEntry::EntryType kind, const QDateTime& start, quint32 address)
{
    return QStringLiteral("%1/%2/%3")
        .arg(int(kind))
        .arg(start.toUTC().toString(Qt::ISODate))
        .arg(address);
}

// A field recording the meter is still writing, stored by hand, and its first bytes.
const quint32 GrowingAddress = 0xf0000100;
// 7 bytes and then 40 equal ones, 47 in all. The tests that let the recording grow append a
// different byte value, so kept and gained bytes can be told apart.
const QByteArray GrowingBytes = QByteArray::fromHex("ff261102090000") + QByteArray(40, '\x05');

// Describes a recording without a meter behind it, for tests that call store() directly. What is
// not set here keeps its default, the site among them, which is why a later store() with a site is
// a change of the annotation.
ArchivedRecording growingRecording()
{
    ArchivedRecording recording;
    recording.barcode = Barcode;
    recording.kind = DataEntry::Field;
    recording.start = FirstStart;
    recording.address = GrowingAddress;
    recording.growing = true;
    return recording;
}

} // namespace

// A test makes an image, takes an empty archive from freshLocation(), imports through import() or
// startImport(), and compares archiveFingerprints() with meterFingerprints(). Tests share the
// server, the folder and the counter but no archive, so one does not depend on what another
// stored. They also share the process environment: import(), saveFromMeter() and
// meterFingerprints() leave KORVANE_SIMULATOR at the image they used last.
class TestArchive : public QObject
{
    Q_OBJECT

private:
    QString freshLocation();
    QString saveImage(const MeterImage& image);
    ImportCounts import(const MeterImage& image, const QString& location, bool fullRead = false,
                        const QString& options = QString());
    void saveFromMeter(const MeterImage& image, const QString& options, const QString& folder);
    QMap<QString, QByteArray> meterFingerprints(const MeterImage& image);
    QMap<QString, QByteArray> archiveFingerprints(const QString& location);
    // The process belongs to the test object, so a caller need not delete it. It is returned as
    // soon as it was told to start; the caller waits for it.
    QProcess* startImport(const QString& image, const QString& location, const QString& delay);
    QString otherKindLocation();

    // Created in initTestCase() and kept for the whole run, since starting a server for each test
    // would take much longer. The SQLite rows use it too, where a test needs an archive of the
    // other kind.
    std::unique_ptr<PostgresServer> m_server;
    QTemporaryDir m_folder;
    // Shared by archives, images and scratch files and raised before use, so a name does not come
    // up twice in a run: archive1, image2.bin, archive3. The gaps in the numbers are expected.
    int m_counter = 0;

private slots:
    void initTestCase();
    void initTestCase_data();
    void importReadsOnlyWhatIsNew();
    void newestRecordingGrows();
    void fullReadKeepsDifferingBytesAsVersion();
    void twoImportersAtOnce();
    void anotherProgramEndsBesideTwoConnections();
    void importKilledHalfWay();
    void migratesFromVersion1();
    void copiesBetweenKinds();
    void refusesNewerArchive();
    void archiveOfItsOwnSchema();
    void serverReasonInOneLine();
    void connectsExactlyWhereItSays();
    void annotationsAreUserText();
    void changesAreAddedNeverRewritten();
    void carriesWhatVersion2Kept();
    void othersChangesAreHeard();
    void savesWhatTheMeterSaves();
    void damagedRecordingIsFoundAndRefused_data();
    void damagedRecordingIsFoundAndRefused();
    void grownRecordingIsCheckedWhole_data();
    void grownRecordingIsCheckedWhole();
    void failedStatementGivesItsReason_data();
    void failedStatementGivesItsReason();
};

// QtTest runs this once before the tests. If a check here fails it runs none of them, so without a
// PostgreSQL server the SQLite rows do not run either.
void TestArchive::initTestCase()
{
    // With an invalid folder the paths built from it would point somewhere else, so nothing may be
    // written before this holds.
    QVERIFY(m_folder.isValid());
    // Who a file names for what this test stores: the user of the system, as the test says.
    qputenv("USER", "ana");
    // This rule holds for this process only. Programs started by startImport() get the same rule
    // through their environment.
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    m_server = std::make_unique<PostgresServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
}

// Rows of this function are global: QtTest repeats each test for both, and a test reads its row
// with QFETCH_GLOBAL. Rows of a test's own multiply with them, so
// damagedRecordingIsFoundAndRefused runs 2 x 2 = 4 times.
void TestArchive::initTestCase_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

// Gives a place where no archive exists yet: for SQLite a file name without a file, for PostgreSQL
// a database made for this call. The first open there has to create the tables.
QString TestArchive::freshLocation()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString name = QStringLiteral("archive%1").arg(++m_counter);
    if (!postgres)
        return m_folder.filePath(name + QStringLiteral(".sqlite"));
    // If the database cannot be made, this goes back as it is and the test that uses it fails. The
    // helper only warns, because QVERIFY returns without a value and so cannot stand in a function
    // that returns one.
    QString location;
    if (!m_server->createDatabase(name, &location))
        qWarning("%s", qPrintable(m_server->error()));
    return location;
}

// An archive of the kind the current row does not test.
QString TestArchive::otherKindLocation()
{
    // The row is read the other way round here: on the postgresql row the result is a file, on the
    // sqlite row a database of the server.
    QFETCH_GLOBAL(bool, postgres);
    const QString name = QStringLiteral("other%1").arg(++m_counter);
    if (postgres)
        return m_folder.filePath(name + QStringLiteral(".sqlite"));
    QString location;
    if (!m_server->createDatabase(name, &location))
        qWarning("%s", qPrintable(m_server->error()));
    return location;
}

// The path is returned even if saving failed. The warning then explains why the import that
// follows finds no meter.
QString TestArchive::saveImage(const MeterImage& image)
{
    const QString path = m_folder.filePath(QStringLiteral("image%1.bin").arg(++m_counter));
    QString error;
    if (!image.save(path, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

// The whole way of an import inside this process: write the image, open the archive, start the
// virtual meter, import and stop it. It opens a connection of its own, so a test that holds the
// archive open sees the result as another program's work.
ImportCounts TestArchive::import(const MeterImage& image, const QString& location, bool fullRead,
                                 const QString& options)
{
    // The variable has to be set before the device is started below, since the image named there
    // is the meter it finds. Options are joined as they come and so bring their own comma:
    // ",public" gives "image3.bin,frozen,public" after the folder.
    qputenv("KORVANE_SIMULATOR",
            (saveImage(image) + QStringLiteral(",frozen") + options).toLocal8Bit());
    ArchiveLocation where;
    QString error;
    Archive archive;
    if (!ArchiveLocation::parse(location, &where, &error) || !archive.open(where)) {
        qWarning("%s%s", qPrintable(error), qPrintable(archive.errorString()));
        // Counts that no finished import gives. The caller's comparison then fails, and the
        // warning above says why.
        return ImportCounts{0, 0, 0, 0, -1};
    }
    HIDDevice device;
    if (!CatalogueWait::start(&device))
        return ImportCounts{0, 0, 0, 0, -1};
    ArchiveImporter importer(&archive);
    // Off, the importer leaves recordings it already knows unread; on, it reads them again and
    // compares their bytes.
    importer.setFullRead(fullRead);
    const ImportCounts counts = importer.importFrom(&device);
    // A failed recording is not a failure of this helper: a test may expect it. The reason goes
    // out as a warning, which damagedRecordingIsFoundAndRefused waits for by its text.
    if (counts.failed)
        qWarning("%s", qPrintable(importer.errorString()));
    CatalogueWait::stop(&device);
    return counts;
}

// Every recording of the meter saved into the folder, as `save` and the desktop's Export do.
void TestArchive::saveFromMeter(const MeterImage& image, const QString& options,
                                const QString& folder)
{
    // This helper returns nothing, so it can use QVERIFY. A failed check marks the test as failed
    // but leaves only this function, and the caller goes on.
    qputenv("KORVANE_SIMULATOR",
            (saveImage(image) + QStringLiteral(",frozen") + options).toLocal8Bit());
    HIDDevice device;
    QVERIFY(CatalogueWait::start(&device));
    BulkFileExporter exporter;
    // The catalogue's entries need not be loaded yet, so the exporter is given the device to read
    // them from. Entries taken from the archive are written without one.
    exporter.setDevice(&device);
    exporter.setFolder(QUrl::fromLocalFile(folder));
    exporter.setDataEntries(device.dataEntries());
    QVERIFY(exporter.writeAll());
    QCOMPARE(exporter.errorCount(), 0);
    CatalogueWait::stop(&device);
}

// Each recording of the image read from the meter as the program's views read it.
QMap<QString, QByteArray> TestArchive::meterFingerprints(const MeterImage& image)
{
    // The reference that archives are held against. It runs without the options import() can take,
    // so it suits images that were imported without them.
    qputenv("KORVANE_SIMULATOR", (saveImage(image) + QStringLiteral(",frozen")).toLocal8Bit());
    QMap<QString, QByteArray> prints;
    HIDDevice device;
    if (!CatalogueWait::start(&device))
        return prints;
    for (QObject* object : device.dataEntries()) {
        auto* entry = qobject_cast<DataEntry*>(object);
        // An entry that did not load still goes into the map. Its loaded flag is part of the
        // fingerprint, so the comparison shows the fault under that recording's key instead of a
        // map that is one short.
        if (EntryLoader::load(entry, &device, true, 60000) != EntryLoader::Outcome::Loaded)
            qWarning("a recording did not load");
        prints.insert(keyOf(entry->type(), entry->dateTime(), quint32(entry->absoluteAddress())),
                      fingerprint(entry));
    }
    CatalogueWait::stop(&device);
    return prints;
}

// Opens the archive on a connection of its own, so what it sees has been committed and is not
// merely in the memory of the test's own Archive. If the archive does not open the map is empty,
// which fails against a meter with recordings.
QMap<QString, QByteArray> TestArchive::archiveFingerprints(const QString& location)
{
    QMap<QString, QByteArray> prints;
    ArchiveLocation where;
    QString error;
    Archive archive;
    if (!ArchiveLocation::parse(location, &where, &error) || !archive.open(where))
        return prints;
    for (const ArchivedRecording& recording : archive.list()) {
        // The caller owns the entry that entry() makes, so it is freed at the end of each round. A
        // recording that gives none is left out, and its missing key makes the maps differ.
        std::unique_ptr<DataEntry> entry(archive.entry(recording.id));
        // Where a recording has several versions they share this key and the one listed last
        // stays. The test that stores versions therefore compares them by id instead.
        if (entry)
            prints.insert(keyOf(recording.kind, recording.start, recording.address),
                          fingerprint(entry.get()));
    }
    return prints;
}

// Runs the import as a separate program, for what one process cannot show: two at once, one that
// is killed, one that ends beside open connections.
QProcess* TestArchive::startImport(const QString& image, const QString& location,
                                   const QString& delay)
{
    auto* process = new QProcess(this);
    // The child gets a changed copy of the environment. This process's own KORVANE_SIMULATOR stays
    // as it is, so two children can be started without disturbing each other.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_SIMULATOR"), image + QStringLiteral(",frozen,") + delay);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvane.*.debug=false"));
    process->setProcessEnvironment(env);
    // The program's path is a string constant given to the build. If it cannot be started,
    // waitForFinished() returns false and the waiting test fails there.
    process->start(QStringLiteral(KORVANE_ARCHIVE_IMPORT), {location});
    return process;
}

// Opens an archive of the current kind, for checks.
#define OPEN_ARCHIVE(archive, location)                                                            \
    Archive archive;                                                                               \
    {                                                                                              \
        ArchiveLocation where_;                                                                    \
        QString error_;                                                                            \
        QVERIFY2(ArchiveLocation::parse(location, &where_, &error_), qPrintable(error_));          \
        QVERIFY2(archive.open(where_), qPrintable(archive.errorString()));                         \
    }

// The basic promise of the importer: a first import takes what the meter holds, a second one takes
// nothing, and the archived copies decode as the originals do.
void TestArchive::importReadsOnlyWhatIsNew()
{
    const MeterImage image = makeImage(3, 2);
    const QString location = freshLocation();
    QVERIFY(!location.isEmpty());

    const ImportCounts first = import(image, location);
    QCOMPARE(first.added, 5);
    QCOMPARE(first.failed, 0);

    // Every archived recording decodes to exactly what a read from the meter gives.
    const QMap<QString, QByteArray> fromMeter = meterFingerprints(image);
    // Checked before the maps are compared, because two empty maps would be equal as well.
    QCOMPARE(fromMeter.size(), 5);
    QCOMPARE(archiveFingerprints(location), fromMeter);

    OPEN_ARCHIVE(archive, location)
    const QVector<ArchivedRecording> listed = archive.list();
    QCOMPARE(listed.size(), 5);
    QSet<QString> ids;
    // What was stored about a recording besides its bytes. The expected identity comes from a
    // default MeterImage, since a saved image does not carry one.
    for (int i = 0; i < listed.size(); ++i) {
        const ArchivedRecording& r = listed.at(i);
        QCOMPARE(r.id.size(), 8);
        ids.insert(r.id);
        QCOMPARE(r.barcode, Barcode);
        QCOMPARE(r.databaseId, MeterImage().databaseNumber());
        QCOMPARE(r.hardwareVersion, int(MeterImage().hardwareVersion()));
        QVERIFY(!r.host.isEmpty() && r.imported.isValid());
        // Hashes the bytes as they are read back and compares with the hash in the list, so a loss
        // between storing and reading would show.
        QCOMPARE(Archive::sha256Hex(archive.bytes(r.id)), r.sha256);
        if (i > 0) // newest first
            QVERIFY(listed.at(i - 1).start >= r.start);
    }
    // A set keeps equal ids once, so five here means that the five ids differ.
    QCOMPARE(ids.size(), 5);

    // Again: nothing new, and the ids stay.
    const ImportCounts second = import(image, location);
    // The four counts together leave no recording unexplained: 0 added, 0 updated and 0 failed
    // beside 5 unchanged.
    QCOMPARE(second.added, 0);
    QCOMPARE(second.updated, 0);
    QCOMPARE(second.unchanged, 5);
    QCOMPARE(second.failed, 0);
    // Asked on the connection opened before the second import, so it also shows that an open
    // archive sees what others did since.
    QVector<ArchivedRecording> again = archive.list();
    QCOMPARE(again.size(), 5);
    for (int i = 0; i < again.size(); ++i)
        QCOMPARE(again.at(i).id, listed.at(i).id);

    // The filters.
    ArchiveFilter since;
    // This bound is the exact start of the second field recording, 10:00, and that one is counted.
    // The filter therefore includes its lower limit: 10:00, 10:30 and 11:00 pass, 09:00 and 09:30
    // do not.
    since.since = FirstStart.addSecs(3600);
    QCOMPARE(archive.list(since).size(), 3); // field 2 and 3, audio 2
    ArchiveFilter other;
    other.barcode = Barcode + 1;
    QCOMPARE(archive.list(other).size(), 0);
}

// The meter appends to its newest field recording between two imports. The archive must take the
// longer bytes for the same recording and not for a new one.
void TestArchive::newestRecordingGrows()
{
    const MeterImage image = makeImage(2, 1);
    const MeterImage longer = grown(image, 40);
    const QString location = freshLocation();
    QCOMPARE(import(image, location).added, 3);

    const ImportCounts counts = import(longer, location);
    // The recording of 10:00 grew from 120 to 160 readings and counts as updated. The other two
    // are known and unchanged, so the counts add up to the meter's three recordings.
    QCOMPARE(counts.updated, 1);
    QCOMPARE(counts.unchanged, 2);
    QCOMPARE(counts.added, 0);
    QCOMPARE(archiveFingerprints(location), meterFingerprints(longer));

    // A meter that shows less than the archive holds never shortens it, nor makes the shorter
    // bytes a version of their own, even when read in full.
    for (const bool fullRead : {false, true}) {
        // The shorter image is imported over the longer archive, first in the quick way and then
        // with each recording read again. Its bytes are an older state of what is archived.
        const ImportCounts older = import(image, location, fullRead);
        QCOMPARE(older.updated, 0);
        QCOMPARE(older.added + older.versions, 0);
        QCOMPARE(older.unchanged, 3);
    }
    // Compared with the longer image again, since counts alone would not show that 40 readings had
    // been cut off.
    QCOMPARE(archiveFingerprints(location), meterFingerprints(longer));

    OPEN_ARCHIVE(archive, location)
    const QVector<ArchivedRecording> listed = archive.list();
    QCOMPARE(listed.size(), 3);
    // Exactly one row may carry a time of update. Together with the three rows in the list this
    // shows that the growth was joined to its recording and the others were left alone.
    int grownRows = 0;
    for (const ArchivedRecording& r : listed)
        grownRows += r.updated.isValid() ? 1 : 0;
    QCOMPARE(grownRows, 1);
}

// A recording whose place, start and length are known but whose bytes differ. Neither reading may
// be lost, so the second is kept beside the first as version 2.
void TestArchive::fullReadKeepsDifferingBytesAsVersion()
{
    const MeterImage image = makeImage(3, 1);
    // Variant 9 changes the field values of the recording of 09:00 and leaves its length, so the
    // difference cannot be seen without reading the bytes.
    const MeterImage changed = makeImage(3, 1, 120, 9); // the oldest field recording differs
    const QString location = freshLocation();
    QCOMPARE(import(image, location).added, 4);

    // Without --all the changed bytes are not even read.
    QCOMPARE(import(changed, location).unchanged, 4);

    const ImportCounts counts = import(changed, location, true);
    // Three of the four recordings are equal in both images and stay unchanged. The fourth counts
    // as a version, not as added, so a caller can tell the two cases apart.
    QCOMPARE(counts.versions, 1);
    QCOMPARE(counts.unchanged, 3);
    QCOMPARE(counts.added, 0);

    OPEN_ARCHIVE(archive, location)
    ArchiveFilter oldest;
    // One second after the first start. It lets in the recording of 09:00 whether or not the bound
    // itself is included, and keeps out the audio recording of 09:30.
    oldest.until = FirstStart.addSecs(1);
    const QVector<ArchivedRecording> versions = archive.list(oldest);
    QCOMPARE(versions.size(), 2);
    // At the same start the higher version is listed first. The lines below depend on this order
    // when they take at(0) for the changed bytes and at(1) for the original.
    QCOMPARE(versions.at(0).version, 2);
    QCOMPARE(versions.at(1).version, 1);
    QVERIFY(versions.at(0).id != versions.at(1).id);
    QVERIFY(versions.at(0).sha256 != versions.at(1).sha256);

    // Both versions decode as the two meters gave them.
    const auto printOf = [&](const MeterImage& meter) {
        const QMap<QString, QByteArray> prints = meterFingerprints(meter);
        // One address serves for both meters, because the two versions lie at the same place and
        // only their values differ.
        return prints.value(keyOf(DataEntry::Field, FirstStart, versions.at(0).address));
    };
    std::unique_ptr<DataEntry> first(archive.entry(versions.at(1).id));
    std::unique_ptr<DataEntry> second(archive.entry(versions.at(0).id));
    QVERIFY(first && second);
    QCOMPARE(fingerprint(first.get()), printOf(image));
    QCOMPARE(fingerprint(second.get()), printOf(changed));

    // A further full read finds both versions archived.
    QCOMPARE(import(changed, location, true).unchanged, 4);
    // The original image matches version 1 although version 2 is the newer one. The importer must
    // compare with the kept versions and not just the latest, or switching between the two meters
    // would add a version each time.
    QCOMPARE(import(image, location, true).unchanged, 4);
}

// Two programs import the same meter into one new archive. Each recording must be stored by
// exactly one of them, and neither may fail because the other was quicker.
void TestArchive::twoImportersAtOnce()
{
    // 6 field and 2 audio recordings, 8 in all. The 400 readings in each field recording give the
    // two programs more to read, and so more time to meet.
    const QString image = saveImage(makeImage(6, 2, 400));
    const QString location = freshLocation();
    // Both create the archive too: the first use is a race as well.
    QProcess* a = startImport(image, location, QStringLiteral("delay=1"));
    QProcess* b = startImport(image, location, QStringLiteral("delay=1"));
    QVERIFY(a->waitForFinished(120000));
    QVERIFY(b->waitForFinished(120000));
    // The output is taken before the exit codes are checked, so both texts are at hand for the sum
    // below.
    const QByteArray outA = a->readAllStandardOutput(), outB = b->readAllStandardOutput();
    QVERIFY2(a->exitCode() == 0, a->readAllStandardError().constData());
    QVERIFY2(b->exitCode() == 0, b->readAllStandardError().constData());

    // Takes 5 from "added 5 updated 0 unchanged 3". A line with another number of updates gives
    // -1, since neither importer may take the other's finished recording for one that grew.
    const auto added = [](const QByteArray& out) {
        const QRegularExpression pattern(QStringLiteral("added (\\d+) updated 0 unchanged (\\d+)"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(out));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    // The split between the two is open, 5 and 3 or 8 and 0. A sum above 8 would mean that both
    // claim the same recording, one below that a recording got lost.
    QCOMPARE(added(outA) + added(outB), 8);

    // The sum comes from what the programs say; the list shows what is there, without duplicates.
    OPEN_ARCHIVE(archive, location)
    QCOMPARE(archive.list().size(), 8);
}

// The window holds the archive open more than once (its view, its keeper, a test's check) while
// korvane-cli works on the same file and ends. Ending, the other program must not take itself
// for the archive's last user: that would fold the write-ahead log into the file and delete it
// under this program, whose next writes go to a log that is gone ("disk I/O error", or lost).
void TestArchive::anotherProgramEndsBesideTwoConnections()
{
    const QString image = saveImage(makeImage(2, 1));
    const QString location = freshLocation();
    // The image is built a second time instead of being loaded. Its recordings equal those saved
    // above, so the other program finds nothing new and only opens, reads and closes the archive.
    QCOMPARE(import(makeImage(2, 1), location).added, 3);
    OPEN_ARCHIVE(first, location)
    const QString id = first.list().first().id;
    // An empty optional leaves a field as it is, so just the site is written here. This write
    // comes before the other program runs, the next one after it has ended.
    QVERIFY2(first.annotate(id, QStringLiteral("before"), std::nullopt, std::nullopt),
             qPrintable(first.errorString()));
    OPEN_ARCHIVE(second, location)
    QCOMPARE(second.list().size(), 3);

    QProcess* other = startImport(image, location, QStringLiteral("delay=0"));
    QVERIFY(other->waitForFinished(120000));
    QVERIFY2(other->exitCode() == 0, other->readAllStandardError().constData());
    // Shows that the other program really read the archive and its three recordings, and did not
    // end before touching it.
    QVERIFY(other->readAllStandardOutput().contains("unchanged 3"));

    // The write that would fail or go to a lost log if the other program had removed the log while
    // ending.
    QVERIFY2(first.annotate(id, QStringLiteral("after"), std::nullopt, std::nullopt),
             qPrintable(first.errorString()));
    ArchivedRecording found;
    // The second connection was open throughout, the third one below is new. Both must see the
    // text, so the old connections and a newcomer work on the same archive.
    QVERIFY2(second.find(id, &found), qPrintable(second.errorString()));
    QCOMPARE(found.site, QStringLiteral("after"));
    {
        OPEN_ARCHIVE(third, location)
        QVERIFY2(third.find(id, &found), qPrintable(third.errorString()));
        QCOMPARE(found.site, QStringLiteral("after"));
    }
    // Both are closed by hand, because they would otherwise stay open to the end of the test and
    // the last check needs an archive that no one holds.
    first.close();
    second.close();
    // And once every connection has ended, for the next program to start.
    OPEN_ARCHIVE(later, location)
    QVERIFY2(later.find(id, &found), qPrintable(later.errorString()));
    QCOMPARE(found.site, QStringLiteral("after"));
    QCOMPARE(later.list().size(), 3);
}

// SIGKILL cannot be caught, so the importer has no chance to tidy up. What the archive then holds
// must be whole recordings, and a second run must fetch exactly the rest.
void TestArchive::importKilledHalfWay()
{
    const QString image = saveImage(makeImage(10, 2, 1500));
    const QString location = freshLocation();
    QProcess* process = startImport(image, location, QStringLiteral("delay=2"));
    QByteArray out;
    // The program writes a line after each recording and flushes it, so two lines mean that two
    // recordings are done. Counting in the collected text also finds a word whose halves came in
    // two reads.
    while (out.count("stored") < 2) {
        QVERIFY2(process->waitForReadyRead(120000), "the import stored nothing");
        out += process->readAllStandardOutput();
    }
    ::kill(pid_t(process->processId()), SIGKILL);
    QVERIFY(process->waitForFinished(30000));
    // A normal exit here would mean that the import was over before the signal came, and the test
    // would have shown nothing.
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);

    int kept = 0;
    {
        OPEN_ARCHIVE(archive, location)
        const QVector<ArchivedRecording> listed = archive.list();
        kept = listed.size();
        // A line is written after its recording is stored, so the two that were reported have to
        // be there. More may be, if the signal came after a store and before its line was read.
        QVERIFY(kept >= 2);
        QVERIFY(kept < 12);
        // Whatever is there is whole.
        for (const ArchivedRecording& r : listed) {
            // The hash is compared and the entry decoded, so a row that was written in part would
            // show in one of the two ways.
            QCOMPARE(Archive::sha256Hex(archive.bytes(r.id)), r.sha256);
            std::unique_ptr<DataEntry> entry(archive.entry(r.id));
            QVERIFY(entry && entry->isValid() && entry->isLoaded());
        }
    }

    QProcess* again = startImport(image, location, QStringLiteral("delay=0"));
    QVERIFY(again->waitForFinished(120000));
    QVERIFY2(again->exitCode() == 0, again->readAllStandardError().constData());
    // With 5 kept, the second run must say "added 7 updated 0". An update would mean that the
    // killed run had left a recording that was too short.
    QVERIFY(again->readAllStandardOutput().contains(
        QStringLiteral("added %1 updated 0").arg(12 - kept).toLatin1()));
    OPEN_ARCHIVE(archive, location)
    QCOMPARE(archive.list().size(), 12);
}

void TestArchive::migratesFromVersion1()
{
    QFETCH_GLOBAL(bool, postgres);
    // One recording as the first version stored it: its bytes from an import into a scratch
    // archive of today's version.
    const MeterImage image = makeImage(2, 1);
    // The scratch archive is a SQLite file on both rows. It only lends the bytes and the
    // description of one recording, and those do not depend on the kind of archive.
    const QString scratch = m_folder.filePath(QStringLiteral("scratch%1.sqlite").arg(++m_counter));
    QCOMPARE(import(image, scratch).added, 3);
    ArchivedRecording oldest;
    QByteArray oldestBytes;
    {
        // The list is newest first, so the last one is the field recording of 09:00. Importing the
        // same image later must recognise it.
        OPEN_ARCHIVE(archive, scratch)
        oldest = archive.list().last();
        oldestBytes = archive.bytes(oldest.id);
    }

    // The archive of the first version, from its schema as it was released.
    const QString location = freshLocation();
    {
        // The old tables come from a file of their own, not from today's code, which could not
        // show that an archive from then still opens.
        QFile file(QFINDTESTDATA("archive-version1.sql"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString schema = QString::fromUtf8(file.readAll());
        // The file is written for both kinds, and the two places where their SQL differs are
        // filled in here: the key that numbers itself and the type for raw bytes.
        schema.replace(QLatin1String("{ID}"),
                       postgres
                           ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                           : QStringLiteral("INTEGER PRIMARY KEY"));
        schema.replace(QLatin1String("{BLOB}"),
                       postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"));
        ArchiveLocation where;
        QString error;
        QVERIFY(ArchiveLocation::parse(location, &where, &error));
        // A plain Qt connection under a name of its own. Going through Archive would create the
        // tables of today's version instead.
        QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL")
                                                             : QStringLiteral("QSQLITE"),
                                                    QStringLiteral("version1"));
        if (postgres) {
            db.setHostName(where.host());
            db.setUserName(where.user());
            db.setDatabaseName(where.database());
        } else {
            db.setDatabaseName(where.filePath());
        }
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        // The statements are run one at a time, since SQLite's driver takes one per call. The
        // split is at each semicolon, so the schema file must not hold one inside a text or a
        // comment.
        for (const QString& statement : schema.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (statement.trimmed().isEmpty())
                continue;
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO meters (id, barcode) VALUES (1, ?)"));
        // The barcode is an unsigned 32-bit number and is bound as a signed 64-bit one, which
        // holds its whole range.
        query.addBindValue(qint64(Barcode));
        QVERIFY(query.exec());
        query.prepare(QStringLiteral(
            "INSERT INTO recordings (uid, meter_id, kind, start_utc, address, match_key, version, "
            "header, data, byte_count, sha256, end_address, growing, is_public, identity, "
            "database_id, hardware_version, firmware, bootloader, imported_utc, updated_utc, "
            "host, os_user, program) VALUES ('v1recrd0', 1, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, 0, 0, "
            "'676d0041', 321, 3, '1.0.0', '1.0.0', '2026-12-01T10:00:00Z', NULL, 'field-pc', "
            "'ana', 'Korvane 2.4.2')"));
        query.addBindValue(int(oldest.kind));
        query.addBindValue(oldest.start.toString(Qt::ISODate));
        query.addBindValue(qint64(oldest.address));
        query.addBindValue(oldest.start.toString(Qt::ISODate));
        // A recording is stored in two columns, its first 7 bytes as the header and the rest as
        // the data. The length and the hash below are those of the whole, so a reader has to join
        // the two before it compares.
        query.addBindValue(oldestBytes.left(7));
        query.addBindValue(oldestBytes.mid(7));
        query.addBindValue(qint64(oldestBytes.size()));
        query.addBindValue(Archive::sha256Hex(oldestBytes));
        query.addBindValue(qint64(oldest.endAddress));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        db.close();
    }
    // Qt wants the connection's objects gone before its name is removed, so this stands outside
    // the block that holds the database and its queries.
    QSqlDatabase::removeDatabase(QStringLiteral("version1"));

    {
        // Opening the archive is what brings it up to today's version; the checks below look at
        // the result.
        OPEN_ARCHIVE(archive, location)
        QSqlQuery versions(archive.database());
        QVERIFY(versions.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")));
        QVERIFY(versions.next());
        QCOMPARE(versions.value(0).toInt(), ArchiveSchema::CurrentVersion);
        // The old recording is there under its id, and takes what users add now.
        ArchivedRecording kept;
        // Asked in capitals and stored in small letters: an id is found whichever way it is typed.
        QVERIFY(archive.find(QStringLiteral("V1RECRD0"), &kept));
        QCOMPARE(kept.host, QStringLiteral("field-pc"));
        QVERIFY(
            archive.annotate(kept.id, QStringLiteral("Substation 4"), std::nullopt, std::nullopt));
        QVERIFY(archive.setMeter(Barcode, QStringLiteral("Blue"), QDate(2026, 6, 30)));
    }
    // The rest of the meter comes in beside it; the old one is not read again.
    const ImportCounts counts = import(image, location);
    // The meter holds three recordings and the old row is one of them, although its id was made up
    // here. It is recognised by what it describes, not by its id.
    QCOMPARE(counts.added, 2);
    QCOMPARE(counts.unchanged, 1);
    // Opened once more after the import, to show that the id, the site and the meter's name lasted
    // through it.
    OPEN_ARCHIVE(archive, location)
    ArchivedRecording kept;
    QVERIFY(archive.find(QStringLiteral("v1recrd0"), &kept));
    QCOMPARE(kept.site, QStringLiteral("Substation 4"));
    ArchiveMeter meter;
    QVERIFY(archive.meter(Barcode, &meter));
    QCOMPARE(meter.name, QStringLiteral("Blue"));
    QCOMPARE(meter.calibrated, QDate(2026, 6, 30));
}

// Copies from one kind of archive to the other. Each row tests one direction, so the two together
// cover SQLite to PostgreSQL and back.
void TestArchive::copiesBetweenKinds()
{
    const MeterImage image = makeImage(3, 1);
    const QString source = freshLocation();
    QCOMPARE(import(image, source).added, 4);
    QString annotatedId;
    {
        OPEN_ARCHIVE(archive, source)
        annotatedId = archive.list().first().id;
        QVERIFY(archive.annotate(annotatedId, QStringLiteral("Roof"), QStringLiteral("Ana"),
                                 QStringLiteral("near the mast")));
        // The name is set and the date left out, so the copy has one known and one unknown value
        // of the meter to carry.
        QVERIFY(archive.setMeter(Barcode, QStringLiteral("Blue"), std::nullopt));
    }

    const QString target = otherKindLocation();
    QVERIFY(!target.isEmpty());
    // makeImage(1, 0) holds the same recording of 09:00 as the source. The copy meets it in the
    // target and must count it as unchanged instead of storing it twice.
    QCOMPARE(import(makeImage(1, 0), target).added, 1); // the target has one already

    {
        OPEN_ARCHIVE(from, source)
        OPEN_ARCHIVE(to, target)
        ArchiveImporter importer(&to);
        const ImportCounts counts = importer.copyFrom(&from);
        QCOMPARE(counts.added, 3);
        QCOMPARE(counts.unchanged, 1);
        QCOMPARE(counts.failed, 0);
        // A second copy finds all four in place, so a copy that broke off can simply be started
        // again.
        QCOMPARE(importer.copyFrom(&from).unchanged, 4);

        const QVector<ArchivedRecording> copied = to.list();
        const QVector<ArchivedRecording> original = from.list();
        QCOMPARE(copied.size(), original.size());
        for (int i = 0; i < copied.size(); ++i) {
            // This holds for the oldest recording too, which both archives imported on their own.
            // An id therefore follows from the recording and is neither random nor the number of a
            // row.
            QCOMPARE(copied.at(i).id, original.at(i).id);
            QCOMPARE(copied.at(i).sha256, original.at(i).sha256);
            // Where and when it was imported travels with it; the oldest was in the target
            // already, from an import of its own.
            if (i < copied.size() - 1)
                QCOMPARE(copied.at(i).imported, original.at(i).imported);
        }
        ArchivedRecording annotated;
        // The id known from the source finds the recording in the target, with the annotation that
        // was written before the copy.
        QVERIFY(to.find(annotatedId, &annotated));
        QCOMPARE(annotated.site, QStringLiteral("Roof"));
        QCOMPARE(annotated.operatorName, QStringLiteral("Ana"));
        QCOMPARE(annotated.note, QStringLiteral("near the mast"));
        ArchiveMeter meter;
        QVERIFY(to.meter(Barcode, &meter));
        QCOMPARE(meter.name, QStringLiteral("Blue"));
    }
    // The last word is with the bytes: the target decodes as the meter does, the recording it had
    // before and the three copied ones alike.
    QCOMPARE(archiveFingerprints(target), meterFingerprints(image));
}

void TestArchive::refusesNewerArchive()
{
    const QString location = freshLocation();
    QCOMPARE(import(makeImage(1, 0), location).added, 1);
    // A later program's step, as that program applies it.
    const auto addStep = [&](int version, int readableBy, const QStringList& changes) {
        // The step gets a connection that ends with the lambda, so the open that follows meets an
        // archive someone else has changed. A failed check in here returns from the lambda alone.
        OPEN_ARCHIVE(archive, location)
        QSqlQuery query(archive.database());
        for (const QString& change : changes)
            QVERIFY2(query.exec(change), qPrintable(query.lastError().text()));
        query.prepare(QStringLiteral("INSERT INTO schema_version (version, readable_by, program, "
                                     "applied_utc) VALUES (?, ?, 'Korvane 3.1.0', "
                                     "'2027-01-01T00:00:00Z')"));
        // The two numbers are the version the step makes and the lowest version that can still
        // work with it. A program compares itself with the second: it accepts N + 1 readable by N
        // and refuses N + 2 readable by N + 2.
        query.addBindValue(version);
        query.addBindValue(readableBy);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    };
    // A later step that only adds (a column, a table) keeps today's program working: it reads,
    // stores and annotates as before, and leaves the archive at the later version.
    addStep(ArchiveSchema::CurrentVersion + 1, ArchiveSchema::CurrentVersion,
            {QStringLiteral("ALTER TABLE recordings ADD COLUMN colour TEXT"),
             QStringLiteral("CREATE TABLE later_notes (id INTEGER PRIMARY KEY, body TEXT)")});
    // The image holds three recordings, of which the archive has one. Storing works although the
    // table has a column this program does not know, so its statements must name the columns they
    // fill.
    QCOMPARE(import(makeImage(2, 1), location).added, 2);
    {
        OPEN_ARCHIVE(archive, location)
        QCOMPARE(archive.schema().working, ArchiveSchema::CurrentVersion + 1);
        const QVector<ArchivedRecording> all = archive.list();
        QCOMPARE(all.size(), 3);
        QVERIFY2(
            archive.annotate(all.first().id, QStringLiteral("Roof"), std::nullopt, std::nullopt),
            qPrintable(archive.errorString()));
        // An archive that is ahead has no step to take, and that counts as success.
        QVERIFY(archive.upgrade()); // nothing to climb
        QSqlQuery steps(archive.database());
        QVERIFY(steps.exec(QStringLiteral("SELECT COUNT(*), MAX(version) FROM schema_version")));
        QVERIFY(steps.next());
        // The table holds one row for each version from 1 on, so the count equals the highest
        // version. An upgrade that wrote rows again would make the count larger than the maximum.
        QCOMPARE(steps.value(0).toInt(), ArchiveSchema::CurrentVersion + 1);
        QCOMPARE(steps.value(1).toInt(), ArchiveSchema::CurrentVersion + 1);
    }
    // One they cannot: refused, naming who wrote it.
    addStep(ArchiveSchema::CurrentVersion + 2, ArchiveSchema::CurrentVersion + 2, {});

    ArchiveLocation where;
    QString error;
    QVERIFY(ArchiveLocation::parse(location, &where, &error));
    Archive archive;
    // The refusal comes when the archive is opened, before anything is read or written with a
    // wrong idea of its tables.
    QVERIFY(!archive.open(where));
    QVERIFY2(archive.errorString().contains(QLatin1String("Korvane 3.1.0 or later")),
             qPrintable(archive.errorString()));
    QVERIFY(archive.errorString().contains(
        QStringLiteral("version %1").arg(ArchiveSchema::CurrentVersion + 2)));
    // A refused archive must not be left half open, or a later call could still use its
    // connection.
    QVERIFY(!archive.isOpen());
}

void TestArchive::archiveOfItsOwnSchema()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("schemas are the server's");
    // Another program's tables in another schema of the same database are no concern.
    const QString shared = freshLocation();
    ArchiveLocation where;
    QString error;
    QVERIFY(ArchiveLocation::parse(shared, &where, &error));
    // Tables of others are made before the first import, so the archive has to decide that this
    // database is free for it even though it is not empty.
    QVERIFY2(m_server->sql(QStringLiteral("CREATE SCHEMA music; CREATE TABLE music.songs (title "
                                          "TEXT)"),
                           where.database()),
             qPrintable(m_server->error()));
    QCOMPARE(import(makeImage(1, 1), shared).added, 2);

    // An archive in a schema of its own, which the database's search path names.
    const QString own = freshLocation();
    QVERIFY(ArchiveLocation::parse(own, &where, &error));
    // The other program's table now lies in the public schema, while the archive is to go into
    // survey. Neither may be taken for the other.
    QVERIFY2(m_server->sql(QStringLiteral("CREATE SCHEMA survey; CREATE TABLE public.songs (title "
                                          "TEXT)"),
                           where.database()),
             qPrintable(m_server->error()));
    // PostgreSQL applies this setting to sessions that start later. The import below opens a new
    // one and so gets it.
    QVERIFY2(
        m_server->sql(
            QStringLiteral("ALTER DATABASE %1 SET search_path = survey").arg(where.database())),
        qPrintable(m_server->error()));
    QCOMPARE(import(makeImage(1, 1), own).added, 2);
    // The second import finds the first one's tables through the same search path: of three
    // recordings, one is new.
    QCOMPARE(import(makeImage(2, 1), own).added, 1);
    OPEN_ARCHIVE(archive, own)
    QCOMPARE(archive.list().size(), 3);
    QSqlQuery query(archive.database());
    // pg_tables lists the tables of every schema, so a second set of tables in public would give a
    // second row, and the last check would fail.
    QVERIFY(query.exec(QStringLiteral("SELECT schemaname FROM pg_tables WHERE tablename = "
                                      "'recordings'")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("survey"));
    QVERIFY(!query.next());
}

// What a user reads when the database refuses: the reason itself in one line, without what the
// server and the driver wrap around it.
void TestArchive::serverReasonInOneLine()
{
    const QString location = freshLocation();
    QCOMPARE(import(makeImage(1, 0), location).added, 1);
    QFETCH_GLOBAL(bool, postgres);
    OPEN_ARCHIVE(archive, location)
    QSqlQuery query(archive.database());
    // A server that refuses a change says why, and that is what the message says, even where
    // the change is one step of several.
    const QStringList refuse =
        postgres ? QStringList{QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ "
                                              "BEGIN RAISE EXCEPTION 'annotations are kept "
                                              "elsewhere'; END $$ LANGUAGE plpgsql"),
                               QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON amendments "
                                              "FOR EACH ROW EXECUTE FUNCTION refuse()")}
                 : QStringList{QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON amendments "
                                              "BEGIN SELECT RAISE(ABORT, 'annotations are kept "
                                              "elsewhere'); END")};
    // The trigger lets recordings be stored and refuses amendments, so the failure comes after the
    // store has begun.
    for (const QString& statement : refuse)
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    ArchivedRecording copy = archive.list().value(0);
    const QByteArray copied = archive.bytes(copy.id);
    copy.site = QStringLiteral("Roof");
    // The bytes are those already archived and only the site is new. The store still has to fail:
    // an annotation that was not kept may not pass for an unchanged recording.
    QCOMPARE(archive.store(copy, copied), Archive::StoreOutcome::Failed);
    // PostgreSQL adds a CONTEXT part to an error raised inside a function, and it comes on lines
    // of its own. Both are looked for, as is the colon that joins the reason to the archive's own
    // words.
    QVERIFY2(archive.errorString().contains(QLatin1String(": annotations are kept elsewhere")) &&
                 !archive.errorString().contains(QLatin1String("CONTEXT")) &&
                 !archive.errorString().contains(QLatin1Char('\n')),
             qPrintable(archive.errorString()));

    // With the table gone under its name, the next question fails in the database itself and not
    // by a trigger with a chosen text.
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE recordings RENAME TO recordings_gone")));
    bool ok = true;
    archive.list(ArchiveFilter(), &ok);
    // A failed list is an empty one, so the flag is what tells a failure from an archive without
    // recordings.
    QVERIFY(!ok);
    const QString message = archive.errorString();
    // The server's reason, without the statement it quotes or the driver's words.
    QVERIFY2(
        message.contains(QLatin1String("recordings")) && !message.contains(QLatin1Char('\n')) &&
            !message.contains(QLatin1String("SELECT")) &&
            !message.contains(QLatin1String("LINE")) &&
            !message.contains(QLatin1String("ERROR:")) && !message.contains(QLatin1String("QPSQL")),
        qPrintable(message));
    // The message also names the archive, since a user may have several.
    QVERIFY(message.contains(archive.location().toString()));
}

void TestArchive::connectsExactlyWhereItSays()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("connection settings are the server's");
    // A database whose name holds what a connection string quotes: it is that one value.
    const QString name = QStringLiteral("o'brien \\ team");
    // Inside double quotes SQL takes the apostrophe and the backslash as part of the name. The
    // doubled backslash is C++ and reaches the server as one.
    QVERIFY2(m_server->sql(QStringLiteral("CREATE DATABASE \"o'brien \\ team\"")),
             qPrintable(m_server->error()));
    // In the address the name is percent-encoded, "o%27brien%20%5C%20team", so it cannot end
    // early. The host is left empty and given as a parameter, because it is the folder of a
    // socket.
    const QString location =
        QStringLiteral("postgresql://%1@/%2?host=%3")
            .arg(QLatin1String(PostgresServer::User),
                 QString::fromLatin1(QUrl::toPercentEncoding(name)), m_server->socketFolder());
    OPEN_ARCHIVE(archive, location)
    QSqlQuery query(archive.database());
    // The server is asked where the connection ended up. A name cut at the space or the quote
    // would lead to another database or to an error.
    QVERIFY(query.exec(QStringLiteral("SELECT current_database()")) && query.next());
    QCOMPARE(query.value(0).toString(), name);
    // A service that names nothing it knows stops the connection before anything is asked.
    ArchiveLocation where;
    QString error;
    // The location is well formed, so parsing succeeds. That the service does not exist comes out
    // when the connection is made.
    QVERIFY(
        ArchiveLocation::parse(location + QStringLiteral("&service=korv-none"), &where, &error));
    Archive other;
    QVERIFY(!other.open(where));
    QVERIFY2(other.errorString().contains(QLatin1String("korv-none")),
             qPrintable(other.errorString()));
}

void TestArchive::annotationsAreUserText()
{
    const QString location = freshLocation();
    QCOMPARE(import(makeImage(1, 1), location).added, 2);
    OPEN_ARCHIVE(archive, location)
    const QString id = archive.list().first().id;
    // Holds what could break a statement or a search pattern: both quotes, a semicolon, a comment
    // sign, a backslash, the wildcards % and _, and a letter outside ASCII. It has to come back
    // unchanged.
    const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE recordings; -- \\ %_ ü");
    QVERIFY(archive.annotate(id.toUpper(), hostile, hostile, QString()));
    ArchivedRecording annotated;
    QVERIFY(archive.find(id, &annotated));
    QCOMPARE(annotated.site, hostile);
    QCOMPARE(annotated.operatorName, hostile);
    // An empty string clears a field and an absent value leaves it. The note was empty before, so
    // clearing it is allowed and changes nothing.
    QVERIFY(annotated.note.isEmpty());
    QCOMPARE(archive.list().size(), 2);
    ArchiveFilter site;
    // Small letters and just the beginning of the stored text: the site filter ignores case and
    // finds a part. The quote inside it has to reach the database as text.
    site.site = QStringLiteral("o'brien\"; drop");
    QCOMPARE(archive.list(site).size(), 1);

    // A NUL character is refused where it comes in, and nothing changes.
    QVERIFY(!archive.annotate(id, QString(), std::nullopt, QString::fromLatin1("a\0b", 3)));
    QVERIFY2(archive.errorString().contains(QLatin1String("note holds a NUL character")),
             qPrintable(archive.errorString()));
    // The length is passed along, because a C string would end before the NUL. This one stands at
    // the very end, where it is easily overlooked.
    QVERIFY(!archive.setMeter(Barcode, QString::fromLatin1("Blue\0", 5), std::nullopt));
    QVERIFY(archive.errorString().contains(QLatin1String("NUL")));
    // The refused call also asked for the site to be cleared. That the site is still there shows
    // that the call is checked as a whole before a part of it is written.
    QVERIFY(archive.find(id, &annotated));
    QCOMPARE(annotated.site, hostile);

    // An unknown id and an unknown meter are errors, not silence.
    QVERIFY(!archive.annotate(QStringLiteral("zzzzzzzz"), QStringLiteral("x"), std::nullopt,
                              std::nullopt));
    QVERIFY(archive.errorString().contains(QLatin1String("zzzzzzzz")));
    ArchiveMeter meter;
    // 99 is a barcode this archive holds nothing of.
    QVERIFY(!archive.meter(99, &meter));
}

namespace {

// The entries of a record as "kind field: old -> new", for comparing.
QStringList entries(const QVector<ArchiveChange>& changes)
{
    // Turns the record into lines that can be compared at once: an edit reads "changed site: Attic
    // -> Roof". An import has no field and no values and reads "imported :  -> ".
    QStringList lines;
    for (const ArchiveChange& change : changes) {
        const char* kind = change.kind == ArchiveChange::Kind::Imported ? "imported"
                           : change.kind == ArchiveChange::Kind::Grown  ? "grown"
                                                                        : "changed";
        // The values are passed in one call, so a "%1" inside a user's text stays as it is and is
        // not filled in by the next argument.
        lines << QStringLiteral("%1 %2: %3 -> %4")
                     .arg(QLatin1String(kind), change.field, change.oldValue, change.newValue);
    }
    return lines;
}

} // namespace

void TestArchive::changesAreAddedNeverRewritten()
{
    QFETCH_GLOBAL(bool, postgres);
    // Who the archive names: on the server the role the test connects as, in a file the user.
    const QString who = postgres ? QLatin1String(PostgresServer::User) : QStringLiteral("ana");
    // One second early, and one second late at the end, so a time that was stored in whole seconds
    // still falls between the two.
    const QDateTime began = QDateTime::currentDateTimeUtc().addSecs(-1);
    const MeterImage image = makeImage(2, 1);
    const QString location = freshLocation();
    QCOMPARE(import(image, location).added, 3);
    qint64 before = 0; // the length of the newest recording as first archived
    {
        // From here on the database refuses to change or remove any row it holds.
        OPEN_ARCHIVE(archive, location)
        for (const ArchivedRecording& recording : archive.list())
            before =
                recording.growing && recording.kind == DataEntry::Field ? recording.bytes : before;
        // The length is taken from the field recording that is still growing. If none were marked
        // so, the later comparison of lengths would have nothing to start from.
        QVERIFY(before > 0);
        QSqlQuery query(archive.database());
        if (postgres)
            QVERIFY(query.exec(QStringLiteral("CREATE FUNCTION frozen() RETURNS trigger AS $$ "
                                              "BEGIN RAISE EXCEPTION 'rewritten'; END $$ "
                                              "LANGUAGE plpgsql")));
        // Four tables and two kinds of change make eight triggers, with names such as
        // frozen_meters_UPDATE. Inserting stays free, so the rest of the test passes only if
        // growth, closing and edits are written as new rows.
        for (const char* table : {"recordings", "meters", "amendments", "recording_tails"}) {
            for (const char* change : {"UPDATE", "DELETE"}) {
                const QString name =
                    QStringLiteral("frozen_%1_%2").arg(QLatin1String(table), QLatin1String(change));
                QVERIFY2(
                    query.exec(postgres
                                   ? QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR "
                                                    "EACH ROW EXECUTE FUNCTION frozen()")
                                         .arg(name, QLatin1String(change), QLatin1String(table))
                                   : QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN "
                                                    "SELECT RAISE(ABORT, 'rewritten'); END")
                                         .arg(name, QLatin1String(change), QLatin1String(table))),
                    qPrintable(query.lastError().text()));
            }
        }
    }
    // The newest recording grows, then a new one closes it: both come in as rows of their own.
    MeterImage longer = grown(image, 40);
    // An update in the count, though no row may be updated: what the recording gained has to be
    // stored beside its first bytes.
    const ImportCounts grew = import(longer, location);
    QCOMPARE(grew.updated, 1);
    QCOMPARE(grew.failed, 0);
    MeterImage closed = longer;
    {
        ImageWriter writer(&closed);
        QString error;
        // A new recording a day later. With it the grown one is no longer the newest and the meter
        // has finished writing it.
        QVERIFY2(writer.addFieldRecording(FirstStart.addDays(1),
                                          QVector<ImageWriter::Reading>(20, {1, 30, 40}), &error),
                 qPrintable(error));
    }
    const ImportCounts after = import(closed, location);
    QCOMPARE(after.added, 1);
    // The grown recording is among these three. That it is finished changes no byte, so it does
    // not count as updated.
    QCOMPARE(after.unchanged, 3);
    QCOMPARE(after.failed, 0);
    QCOMPARE(archiveFingerprints(location), meterFingerprints(closed));

    OPEN_ARCHIVE(archive, location)
    QString id;
    for (const ArchivedRecording& recording : archive.list()) {
        if (recording.updated.isValid()) {
            // No longer growing, although its row cannot have been changed: this state must come
            // from rows added since.
            QVERIFY(!recording.growing);
            id = recording.id;
        }
    }
    QVERIFY(!id.isEmpty());
    QVERIFY2(archive.annotate(id, QStringLiteral("Attic"), QStringLiteral("Ana"), std::nullopt),
             qPrintable(archive.errorString()));
    QVERIFY(archive.annotate(id, QStringLiteral("Roof"), std::nullopt, std::nullopt));
    // What is already so adds nothing.
    QVERIFY(archive.annotate(id, QStringLiteral("Roof"), std::nullopt, QString()));
    QVERIFY(archive.setMeter(Barcode, QStringLiteral("Blue"), QDate(2026, 6, 30)));
    // An invalid date clears the calibration, where an absent value would have left it.
    QVERIFY(archive.setMeter(Barcode, QStringLiteral("Red"), QDate()));

    ArchivedRecording now;
    QVERIFY(archive.find(id, &now));
    QCOMPARE(now.site, QStringLiteral("Roof"));
    // The second annotation named no operator, so the first one's has to show through.
    QCOMPARE(now.operatorName, QStringLiteral("Ana"));
    ArchiveMeter meter;
    QVERIFY(archive.meter(Barcode, &meter));
    QCOMPARE(meter.name, QStringLiteral("Red"));
    QVERIFY(!meter.calibrated.isValid());

    bool ok = false;
    const QVector<ArchiveChange> history = archive.history(id.toUpper(), &ok);
    QVERIFY2(ok, qPrintable(archive.errorString()));
    // Oldest first: the import, the growth, then the edits, with the site before the operator
    // within one call. The annotation that changed nothing has no line, and a new value brings the
    // old one with it.
    const QStringList expected{
        QStringLiteral("imported :  -> "),
        QStringLiteral("grown bytes: %1 -> %2").arg(before).arg(now.bytes),
        QStringLiteral("changed site:  -> Attic"),
        QStringLiteral("changed operator:  -> Ana"),
        QStringLiteral("changed site: Attic -> Roof"),
    };
    QCOMPARE(entries(history), expected);
    const QDateTime ended = QDateTime::currentDateTimeUtc().addSecs(1);
    for (const ArchiveChange& change : history) {
        QCOMPARE(change.account, who);
        QVERIFY(change.program.startsWith(QLatin1String("Korvane ")));
        QVERIFY2(change.when >= began && change.when <= ended,
                 qPrintable(change.when.toString(Qt::ISODate)));
    }
    // Two calls of two fields each give four entries. A cleared date appears as an empty new
    // value, so the record shows that it was taken away.
    const QVector<ArchiveChange> meterHistory = archive.meterHistory(Barcode, &ok);
    QVERIFY(ok);
    QCOMPARE(entries(meterHistory),
             (QStringList{QStringLiteral("changed name:  -> Blue"),
                          QStringLiteral("changed calibrated:  -> 2026-06-30"),
                          QStringLiteral("changed name: Blue -> Red"),
                          QStringLiteral("changed calibrated: 2026-06-30 -> ")}));

    // An unknown recording or meter is an error, not an empty record.
    QVERIFY(archive.history(QStringLiteral("zzzzzzzz"), &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(archive.errorString().contains(QLatin1String("zzzzzzzz")));
    // The flag is what counts here too, as an empty record alone could also mean a meter without
    // changes.
    archive.meterHistory(99, &ok);
    QVERIFY(!ok);
}

// Version 2 kept annotations in columns of the recordings and meters, later versions keep them as
// amendments. The test turns a new archive back, writes to the old columns and opens it again.
void TestArchive::carriesWhatVersion2Kept()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString location = freshLocation();
    QCOMPARE(import(makeImage(1, 0), location).added, 1);
    QString id;
    {
        // The archive as version 2 left it, with what users wrote in its columns.
        OPEN_ARCHIVE(archive, location)
        id = archive.list().value(0).id;
        QSqlQuery query(archive.database());
        // The order matters on PostgreSQL: CASCADE takes the triggers along with their functions,
        // and after that the tables and columns can go. Removing the row of version 3 is what
        // makes the archive count as version 2.
        QStringList rewind;
        if (postgres)
            rewind << QStringLiteral("DROP FUNCTION korvane_amendment_stamp, "
                                     "korvane_recording_account CASCADE");
        rewind << QStringLiteral("DROP TABLE amendments")
               << QStringLiteral("DROP TABLE recording_tails")
               << QStringLiteral("ALTER TABLE recordings DROP COLUMN account")
               << QStringLiteral("DELETE FROM schema_version WHERE version = 3")
               << QStringLiteral("UPDATE recordings SET site = 'Attic', note = 'by the window'")
               << QStringLiteral("UPDATE meters SET name = 'Blue', calibrated = '2026-06-30'");
        // qAsConst keeps the loop from copying the list, which a range over a changeable Qt
        // container may do.
        for (const QString& statement : qAsConst(rewind))
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    }
    OPEN_ARCHIVE(archive, location)
    QCOMPARE(archive.schema().found, 2);
    QCOMPARE(archive.schema().working, ArchiveSchema::CurrentVersion);
    ArchivedRecording kept;
    QVERIFY(archive.find(id, &kept));
    QCOMPARE(kept.site, QStringLiteral("Attic"));
    QCOMPARE(kept.note, QStringLiteral("by the window"));
    // A column that was empty gives an empty field and no entry in the record below. Only what
    // users had written is carried over.
    QVERIFY(kept.operatorName.isEmpty());
    ArchiveMeter meter;
    QVERIFY(archive.meter(Barcode, &meter));
    QCOMPARE(meter.name, QStringLiteral("Blue"));
    QCOMPARE(meter.calibrated, QDate(2026, 6, 30));

    const QVector<ArchiveChange> history = archive.history(id);
    QCOMPARE(entries(history), (QStringList{QStringLiteral("imported :  -> "),
                                            QStringLiteral("changed site:  -> Attic"),
                                            QStringLiteral("changed note:  -> by the window")}));
    // A recording stored before the record names the user it was imported by.
    QCOMPARE(history.first().account, QStringLiteral("ana"));
    // The entry names the climb as its origin, so it cannot be mistaken for an edit someone made
    // at that time.
    QVERIFY2(history.last().program.contains(QLatin1String("carried over from archive version 2")),
             qPrintable(history.last().program));
    QCOMPARE(entries(archive.meterHistory(Barcode)),
             (QStringList{QStringLiteral("changed name:  -> Blue"),
                          QStringLiteral("changed calibrated:  -> 2026-06-30")}));
    // Changed after the climb, the carried value is the old one.
    QVERIFY(archive.annotate(id, QStringLiteral("Cellar"), std::nullopt, std::nullopt));
    // The new entry names "Attic" as the old value. It finds it among the carried entries, so old
    // and new edits form one chain.
    QCOMPARE(entries(archive.history(id)).last(), QStringLiteral("changed site: Attic -> Cellar"));
}

// A view's watcher hears what other connections import, annotate and name, on the server as it
// happens and on a SQLite file at its next check; its own connection's edits it leaves out.
void TestArchive::othersChangesAreHeard()
{
    QFETCH_GLOBAL(bool, postgres);
    const QString location = freshLocation();
    ArchiveLocation where;
    QString error;
    QVERIFY2(ArchiveLocation::parse(location, &where, &error), qPrintable(error));
    Archive watched;
    QVERIFY2(watched.open(where), qPrintable(watched.errorString()));
    ArchiveWatcher watcher;
    QVERIFY2(watcher.watch(&watched), qPrintable(watcher.errorString()));
    // The spy begins after the watching, so a signal that watch() itself might give is not
    // counted.
    QSignalSpy changed(&watcher, &ArchiveWatcher::changed);
    // Whether a change was heard: the server's word, or the file looked at. The server answers
    // in milliseconds; where nothing is expected, a second stands for never.
    const auto heardWithin = [&](int ms) {
        // check() has a SQLite file looked at now, so 50 ms are enough there. A server sends word
        // by itself and needs the time that was asked for.
        watcher.check();
        const bool told = !changed.isEmpty() || changed.wait(postgres ? ms : 50);
        // Emptied after each question, so a change that was heard does not answer the next one
        // too.
        changed.clear();
        return told;
    };
    // The two waits differ because success returns at the first signal, while silence has to be
    // waited out in full. Ten seconds cost time only when the test fails.
    const auto heard = [&] { return heardWithin(10000); };
    const auto silent = [&] { return !heardWithin(1000); };
    // Nothing has changed since the watching began, and the watcher must not take the first look
    // at the archive for a change.
    QVERIFY(silent());

    QCOMPARE(import(makeImage(2, 1), location).failed, 0);
    QVERIFY(heard());
    const QVector<ArchivedRecording> listed = watched.list();
    QCOMPARE(listed.size(), 3);

    Archive other;
    // A second connection within this process. It counts as someone else just as another program
    // does, since the watcher tells connections apart.
    QVERIFY2(other.open(where), qPrintable(other.errorString()));
    QVERIFY(
        other.annotate(listed.first().id, QStringLiteral("Mast 7"), std::nullopt, std::nullopt));
    QVERIFY(heard());
    QVERIFY(other.setMeter(Barcode, QStringLiteral("Blue kit"), std::nullopt));
    QVERIFY(heard());

    // The watched connection's own edits, and another's failed one, are not news.
    QVERIFY(watched.annotate(listed.last().id, std::nullopt, QStringLiteral("Ana"), std::nullopt));
    QVERIFY(silent());
    // The failed edit leaves nothing behind, so there is nothing for others to read again.
    QVERIFY(!other.annotate(QStringLiteral("nosuchid"), QStringLiteral("x"), std::nullopt,
                            std::nullopt));
    QVERIFY(silent());

    // Watching stops with stop(), and starts again on another open.
    watcher.stop();
    QVERIFY(
        other.annotate(listed.first().id, QStringLiteral("Mast 8"), std::nullopt, std::nullopt));
    // The helper calls check() here as well, so a stopped watcher has to stay quiet even when it
    // is asked to look.
    QVERIFY(silent());
    watched.close();
    QVERIFY(watched.open(where));
    // The archive was closed and opened in between, so it is watched anew. The watcher must not
    // hold on to the old connection.
    QVERIFY(watcher.watch(&watched));
    QVERIFY(
        other.annotate(listed.first().id, QStringLiteral("Mast 9"), std::nullopt, std::nullopt));
    QVERIFY(heard());
}

void TestArchive::savesWhatTheMeterSaves()
{
    // The meter as first imported, then erased and recorded anew (the same meter, set to the
    // public limit meanwhile): the archive gives back the files of both.
    const MeterImage first = makeImage(3, 2);
    // Three days later and 90 readings long. As the starts differ, these are recordings of their
    // own, even where the meter uses the same addresses again.
    const MeterImage second = makeImage(2, 1, 90, 0, 3);
    const QString location = freshLocation();
    QCOMPARE(import(first, location).added, 5);
    // All three are added beside the five of before; an import does not remove what the meter no
    // longer shows.
    QCOMPARE(import(second, location, false, QStringLiteral(",public")).added, 3);

    QTemporaryDir folders;
    const QString fromMeter = folders.filePath(QStringLiteral("meter"));
    const QString fromArchive = folders.filePath(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(fromMeter) && QDir().mkpath(fromArchive));
    // Both exports go into one folder, as the archive later gives back both sets together. The
    // second is made under the public limit, like its import.
    saveFromMeter(first, QString(), fromMeter);
    saveFromMeter(second, QStringLiteral(",public"), fromMeter);

    OPEN_ARCHIVE(archive, location)
    BulkFileExporter exporter;
    exporter.setFolder(QUrl::fromLocalFile(fromArchive));
    for (const ArchivedRecording& recording : archive.list()) {
        std::unique_ptr<DataEntry> entry(archive.entry(recording.id));
        QVERIFY(entry);
        // The limit is taken from the recording, because no meter is connected here that could be
        // asked. It must be what was set when the recording was imported, not what was set last.
        if (recording.kind == DataEntry::Field)
            QVERIFY(exporter.writeFieldFile(entry.get(), recording.isPublic));
        else
            QVERIFY(exporter.writeAudioFile(entry.get()));
    }
    const QMap<QString, QByteArray> expected = filesIn(fromMeter);
    // Eight files of the first meter and five of the second, 13 in all. A smaller number would
    // mean that files of the two overwrote each other, and equal folders would then prove less.
    QCOMPARE(expected.size(), (3 * 2 + 2) + (2 * 2 + 1)); // .csv and .tsv per field recording
    const QMap<QString, QByteArray> actual = filesIn(fromArchive);
    // Names and contents are compared together, and on a difference the message says which files
    // it is about.
    QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
}

void TestArchive::damagedRecordingIsFoundAndRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("at");
    // One row for each column that holds a part of the bytes. The places lie inside them: 3 within
    // a header of 7 bytes, 100 within the much longer data.
    QTest::newRow("a byte of its data") << "data" << 100;
    QTest::newRow("a byte of its header") << "header" << 3;
}

// One byte of a stored recording changed behind the archive's back: the check finds exactly that
// recording, and no read hands its bytes out, neither to a view, nor to a copy, nor to an import
// that reads the meter again.
void TestArchive::damagedRecordingIsFoundAndRefused()
{
    QFETCH(QString, column);
    QFETCH(int, at);
    const MeterImage image = makeImage(2, 1);
    const QString location = freshLocation();
    QCOMPARE(import(image, location).added, 3);
    OPEN_ARCHIVE(archive, location)
    int checked = 0;
    bool ok = false;
    // The intact archive is checked first, so that what is found later comes from the changed byte
    // alone.
    QVERIFY(archive.damaged(ArchiveFilter(), &checked, &ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(checked, 3);

    // Newest first, the second of 10:00, 09:30 and 09:00 is the audio recording. It lies between
    // two good ones, so a check that stopped at the damage would be noticed.
    const ArchivedRecording victim = archive.list().at(1);
    QSqlQuery query(archive.database());
    // The column is put into the text because a placeholder can stand for a value but not for a
    // name. It comes from the rows above.
    query.prepare(QStringLiteral("SELECT %1 FROM recordings WHERE uid = ?").arg(column));
    query.addBindValue(victim.id);
    QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
    QByteArray stored = query.value(0).toByteArray();
    QVERIFY(stored.size() > at);
    // Flips the lowest bit. The byte is certain to change and the length stays, so just the hash
    // can tell.
    stored[at] = char(stored.at(at) ^ 0x01);
    query.prepare(QStringLiteral("UPDATE recordings SET %1 = ? WHERE uid = ?").arg(column));
    query.addBindValue(stored);
    query.addBindValue(victim.id);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

    const QVector<ArchivedRecording> damaged = archive.damaged(ArchiveFilter(), &checked, &ok);
    QVERIFY(ok);
    // Still three: the check goes on past a damaged recording and counts it among those it looked
    // at.
    QCOMPARE(checked, 3);
    QCOMPARE(damaged.size(), 1);
    QCOMPARE(damaged.first().id, victim.id);
    ArchiveFilter other;
    // A check of a single recording must not report the damage of its neighbour.
    other.id = archive.list().at(0).id;
    QVERIFY(archive.damaged(other).isEmpty());

    const QString refusal = QStringLiteral("recording %1 is damaged: its bytes no longer match the "
                                           "hash they were archived with")
                                .arg(victim.id);
    QVERIFY(archive.bytes(victim.id, &ok).isEmpty());
    QVERIFY(!ok);
    // The whole sentence is compared, and the same one again after entry(), so each way of reading
    // gives the user the same reason.
    QCOMPARE(archive.errorString(), refusal);
    QVERIFY(!archive.entry(victim.id));
    QCOMPARE(archive.errorString(), refusal);
    QVERIFY(archive.bytes(archive.list().at(0).id, &ok).size() > 0);
    QVERIFY(ok);

    // A copy takes the good ones and says which one it left.
    OPEN_ARCHIVE(copy, otherKindLocation())
    ArchiveImporter copier(&copy);
    const ImportCounts copied = copier.copyFrom(&archive);
    // The damaged recording counts as failed and does not stop the copy; the two others arrive.
    QCOMPARE(copied.added, 2);
    QCOMPARE(copied.failed, 1);
    QVERIFY2(copier.errorString().contains(refusal), qPrintable(copier.errorString()));
    QCOMPARE(copy.list().size(), 2);

    // Reading the meter again does not take the damaged copy for the meter's: the import says so.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(refusal)));
    // The full read compares the meter's bytes with the archived ones and so meets the damage. The
    // expected warning comes from import(), and QtTest fails the test if it does not appear.
    const ImportCounts again = import(image, location, true);
    QCOMPARE(again.failed, 1);
    QCOMPARE(again.unchanged, 2);
    // Still damaged, and still the only one: reading the meter again neither replaced the row nor
    // hid it.
    QCOMPARE(archive.damaged(ArchiveFilter()).size(), 1);
}

void TestArchive::grownRecordingIsCheckedWhole_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // One row for each table that holds a part of a grown recording, so neither part can go
    // unchecked.
    QTest::newRow("a byte of what it gained") << "recording_tails"
                                              << "tail";
    QTest::newRow("a byte of its first bytes") << "recordings"
                                               << "data";
}

// A grown recording's bytes are its first ones and what it gained after, held against the hash
// of the newest growth: whole they read back as they grew, and one byte changed in either part
// makes the recording damaged for every read.
void TestArchive::grownRecordingIsCheckedWhole()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    OPEN_ARCHIVE(archive, freshLocation())
    const ArchivedRecording recording = growingRecording();
    const QByteArray first = GrowingBytes;
    // 47 bytes and 16 more, 63 in all. The longer bytes begin with the shorter ones, which is what
    // makes them growth and not a version.
    const QByteArray grown = first + QByteArray(16, '\x06');
    QCOMPARE(archive.store(recording, first), Archive::StoreOutcome::Added);
    // Handed in whole, although the archive has the first 47 bytes already. That it answers
    // Updated shows that it compared the two itself.
    QCOMPARE(archive.store(recording, grown), Archive::StoreOutcome::Updated);
    const QString id = archive.list().at(0).id;
    int checked = 0;
    bool ok = false;
    QVERIFY(archive.damaged(ArchiveFilter(), &checked, &ok).isEmpty());
    QVERIFY(ok);
    // One recording was checked, not two: the tail belongs to the recording it continues.
    QCOMPARE(checked, 1);
    QCOMPARE(archive.bytes(id, &ok), grown);
    QVERIFY(ok);

    QSqlQuery query(archive.database());
    // The archive holds a single recording that grew once, so the first row of either table is the
    // one wanted.
    QVERIFY2(query.exec(QStringLiteral("SELECT id, %1 FROM %2").arg(column, table)) && query.next(),
             qPrintable(query.lastError().text()));
    const qint64 row = query.value(0).toLongLong();
    QByteArray stored = query.value(1).toByteArray();
    // Changes one byte, 0x06 to 0x07 for instance, and leaves the length. The hash covers both
    // parts together, so the place of the change does not matter.
    stored[5] = char(stored.at(5) ^ 0x01);
    query.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(table, column));
    query.addBindValue(stored);
    query.addBindValue(row);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

    const QVector<ArchivedRecording> damaged = archive.damaged(ArchiveFilter(), &checked, &ok);
    QVERIFY(ok);
    QCOMPARE(checked, 1);
    QCOMPARE(damaged.size(), 1);
    QCOMPARE(damaged.first().id, id);
    QVERIFY(archive.bytes(id, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY2(archive.errorString().contains(QStringLiteral("recording %1 is damaged").arg(id)),
             qPrintable(archive.errorString()));
    ArchivedRecording current;
    QByteArray bytes;
    // The importer's kind of question, by meter, kind, start and address instead of by id. It has
    // to refuse as well, or an import would go on from damaged bytes.
    QVERIFY(
        !archive.current(Barcode, DataEntry::Field, FirstStart, GrowingAddress, &current, &bytes));
    QVERIFY(bytes.isEmpty());
    QVERIFY2(archive.errorString().contains(QStringLiteral("is damaged")),
             qPrintable(archive.errorString()));
}

void TestArchive::failedStatementGivesItsReason_data()
{
    // Without growth the annotation is what the store would write; with growth the new bytes are
    // written before it. The rows therefore show a failure with and without something to undo.
    QTest::addColumn<bool>("grows");
    QTest::newRow("the same bytes") << false;
    QTest::newRow("grown bytes") << true;
}

// A store that fails half-way says why, in the server's own words, and leaves the recording as
// it was. The server refuses every change of a site, so that the statement before (the lookup,
// or the tail of the grown bytes) succeeds and only the filling of the annotation fails.
void TestArchive::failedStatementGivesItsReason()
{
    QFETCH_GLOBAL(bool, postgres);
    QFETCH(bool, grows);
    const QString location = freshLocation();
    OPEN_ARCHIVE(archive, location)
    const ArchivedRecording recording = growingRecording();
    const QByteArray bytes = GrowingBytes;
    QCOMPARE(archive.store(recording, bytes), Archive::StoreOutcome::Added);

    QSqlQuery query(archive.database());
    // The trigger looks at the field and refuses the site alone, so what the store writes before
    // the annotation goes through.
    const QStringList refusal =
        postgres ? QStringList{QStringLiteral("CREATE FUNCTION frozen() RETURNS trigger LANGUAGE "
                                              "plpgsql AS $$ BEGIN RAISE EXCEPTION "
                                              "'sites are frozen here'; END $$"),
                               QStringLiteral("CREATE TRIGGER frozen BEFORE INSERT ON amendments "
                                              "FOR EACH ROW WHEN (NEW.field = 'site') EXECUTE "
                                              "FUNCTION frozen()")}
                 : QStringList{QStringLiteral("CREATE TRIGGER frozen BEFORE INSERT ON amendments "
                                              "WHEN NEW.field = 'site' BEGIN SELECT "
                                              "RAISE(ABORT, 'sites are frozen here'); END")};
    for (const QString& statement : refusal)
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));

    ArchivedRecording again = recording;
    again.site = QStringLiteral("Hall 3");
    // 55 bytes or the same 47 as before.
    const QByteArray next = grows ? bytes + QByteArray(8, '\x06') : bytes;
    QCOMPARE(archive.store(again, next), Archive::StoreOutcome::Failed);
    // Both parts are looked for: what the archive was doing and why the server refused. One
    // without the other would leave the user guessing.
    QVERIFY2(archive.errorString().contains(QLatin1String("cannot annotate a recording")) &&
                 archive.errorString().contains(QLatin1String("sites are frozen here")),
             qPrintable(archive.errorString()));

    const QVector<ArchivedRecording> stored = archive.list();
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.first().site.isEmpty());
    // On the row with grown bytes this is the point: the 8 bytes were accepted before the
    // annotation failed and must be gone again. The store is one unit, and either the whole of it
    // stays or nothing.
    QCOMPARE(archive.bytes(stored.first().id), bytes);
}

// Runs the tests under a QCoreApplication, so no display is needed. The event loop it brings is
// what the waits for processes and signals use.
QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
