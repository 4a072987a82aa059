// SPDX-License-Identifier: GPL-3.0-or-later
// Writing files: BinaryFileExporter, and BulkFileExporter's files for entries it is handed
// loaded (naming, counters, contents, failures). Reading from a meter is tst_folderexport's.

#include "EntryFixture.h"
#include "FileSizeLimit.h"
#include "ReferenceExport.h"
#include "ScriptedTransport.h"
#include "TestDevice.h"

#include "AudioDataEntry.h"
#include "BinaryFileExporter.h"
#include "BulkFileExporter.h"
#include "FieldDataEntry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EntryFixture;

namespace {

// Local time, because the expected file names carry the local start: 14:25:01 here must give
// 142501 in whatever time zone the test runs.
const QDateTime March17 = QDateTime(QDate(2015, 3, 17), QTime(14, 25, 1), Qt::LocalTime);

// A missing or unreadable file reads as empty, so comparing with non-empty data also proves that
// the file exists.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates a file that is already there. The flush pushes buffered bytes out, so that a failed
// write shows in the result and not later, when the file closes.
bool put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

// Hidden and system files are listed too, so that a temporary file left behind by an exporter
// shows up. Folders are left out, and the names come sorted, which the expected lists rely on.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Builds a loaded audio entry, or null if the codes could not be delivered, so callers check it
// first. The codes run through 0 to 254 (i = 36 gives 252, i = 37 gives 4), and the byte 0xff
// never occurs among them.
std::unique_ptr<AudioDataEntry> audioEntry(const QDateTime& stamp, int samples)
{
    auto entry = std::make_unique<AudioDataEntry>(stamp.toUTC(), 0xF0100000ul);
    QByteArray codes(samples, '\0');
    for (int i = 0; i < samples; ++i)
        codes[i] = char(i * 7 % 255);
    return deliver(entry.get(), codes) ? std::move(entry) : nullptr;
}

// The error code is the signal's first argument. The index must exist, so the tests compare the
// spy's size before they call this.
QFile::FileError errorAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<QFile::FileError>();
}

} // namespace

// Each test writes into a temporary folder of its own and mostly compares the whole listing, not
// just the expected file, so that a stray or half-written file fails it as well.
class FileExportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void binaryWrite();
    void binaryTarget();
    void binaryFailures_data();
    void binaryFailures();
    void fieldFiles_data();
    void fieldFiles();
    void tabFileWithoutCommaFileIsReplaced();
    void audioCounter();
    void namesStayInTheFolder();
    void settings();
    void writeAllWithoutDeviceOrEntries();
    void folderFailures();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void FileExportTest::init()
{
    // Runs before each test function and each data row. Replacing the pointer deletes the previous
    // folder with its contents, so no file affects the counters of the next test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void FileExportTest::binaryWrite()
{
    BinaryFileExporter exporter;
    QSignalSpy written(&exporter, &BinaryFileExporter::dataWritten);
    QSignalSpy failed(&exporter, &BinaryFileExporter::error);
    const QString target = path(QStringLiteral("note.wav"));
    // The old file is far longer than the 12 new bytes: writing over its start without shortening
    // it would leave 4988 old bytes behind and fail the comparison.
    QVERIFY(put(target, QByteArray(5000, 'o'))); // replaced, not overwritten in place

    exporter.setFilename(target);
    // The length is given because the literal holds zero bytes; without it the array would end
    // after "RIFF", at 4 bytes.
    const QByteArray data("RIFF\0\0\0\0WAVE", 12);
    exporter.write(data);
    QCOMPARE(written.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(contents(target), data);
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("note.wav")});
}

void FileExportTest::binaryTarget()
{
    BinaryFileExporter exporter;
    QSignalSpy changed(&exporter, &BinaryFileExporter::filenameChanged);
    const QString target = path(QStringLiteral("a.wav"));
    exporter.setUrl(QUrl::fromLocalFile(target));
    QCOMPARE(exporter.filename(), target);
    QCOMPARE(exporter.url(), QUrl::fromLocalFile(target));
    // Setting the target as a URL changes the file name without sending filenameChanged;
    // setFilename() below does send it.
    QCOMPARE(changed.size(), 0);
    exporter.setFilename(path(QStringLiteral("b.wav")));
    QCOMPARE(changed.size(), 1);
    // Read by name through the meta-object, so this also checks that url is a declared property
    // and follows the file name.
    QCOMPARE(exporter.property("url").toUrl(), QUrl::fromLocalFile(path(QStringLiteral("b.wav"))));
}

void FileExportTest::binaryFailures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<int>("size");         // of the data written
    QTest::addColumn<int>("error");

    QTest::newRow("missing folder")
        << QStringLiteral("missing/x.wav") << qint64(0) << 200000 << int(QFile::OpenError);
    // Root may write into a read-only folder; nobody can create a file below a regular file.
    QTest::newRow("below a regular file")
        << QStringLiteral("plain/x.wav") << qint64(0) << 200000 << int(QFile::OpenError);
    QTest::newRow("file size limit")
        << QStringLiteral("x.wav") << qint64(4096) << 200000 << int(QFile::WriteError);
    // Data smaller than a file's write buffer reaches the disk only when the file is closed.
    QTest::newRow("file size limit, data within one write buffer")
        << QStringLiteral("x.wav") << qint64(4096) << 10000 << int(QFile::WriteError);
    QTest::newRow("no name") << QString() << qint64(0) << 200000 << int(QFile::OpenError);
}

void FileExportTest::binaryFailures()
{
    QFETCH(QString, target);
    QFETCH(qint64, sizeLimit);
    QFETCH(int, size);
    QFETCH(int, error);

    QVERIFY(put(path(QStringLiteral("plain")), "a file"));
    // An empty target has to stay empty: path() would turn it into the temporary folder itself.
    const QString full = target.isEmpty() ? QString() : path(target);
    const QByteArray old("the old file");
    // Only the size limit rows get an old file. The parent of the others is missing or is the
    // regular file "plain", which does not exist as a folder.
    if (!full.isEmpty() && QFileInfo(full).dir().exists())
        QVERIFY(put(full, old));
    const QStringList before = filesIn(m_dir->path());

    BinaryFileExporter exporter;
    exporter.setFilename(full);
    QSignalSpy written(&exporter, &BinaryFileExporter::dataWritten);
    QSignalSpy failed(&exporter, &BinaryFileExporter::error);
    {
        // Held by pointer so that rows without a limit create none, and in a block of its own so
        // that the limit object is gone before the folder is examined.
        std::unique_ptr<FileSizeLimit> limit;
        if (sizeLimit > 0) {
#ifndef Q_OS_UNIX
            QSKIP("a file size limit stands in for a full disk on POSIX only");
#endif
            limit = std::make_unique<FileSizeLimit>(sizeLimit);
            QVERIFY(limit->isActive());
        }
        exporter.write(QByteArray(size, 'x'));
    }
    QCOMPARE(written.size(), 0);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(int(errorAt(failed, 0)), error);
    QVERIFY(exporter.errorString().contains(full));
    // Nothing half-written, no temporary file left, an old file untouched.
    QCOMPARE(filesIn(m_dir->path()), before);
    // True for "x.wav" in the size limit rows. "missing/x.wav" has the same file name, but no such
    // file was in the folder beforehand, so there is nothing to compare.
    if (before.contains(QFileInfo(full).fileName()))
        QCOMPARE(contents(full), old);
}

void FileExportTest::fieldFiles_data()
{
    QTest::addColumn<bool>("sessionPublic");
    QTest::addColumn<bool>("recordingPublic");
    QTest::addColumn<int>("readingCount");

    // The session's limit labels the files, whatever the readings say.
    QTest::newRow("public session, occupational readings") << true << false << 40;
    // The two flags differ in this row and the one above, in opposite directions, so a writer that
    // took the recording's flag for the label would fail both.
    QTest::newRow("occupational session, public readings") << false << true << 40;
    QTest::newRow("no readings") << false << false << 0;
    QTest::newRow("one reading") << true << true << 1;
}

void FileExportTest::fieldFiles()
{
    QFETCH(bool, sessionPublic);
    QFETCH(bool, recordingPublic);
    QFETCH(int, readingCount);

    auto entry = fieldEntry(March17, recordingPublic, readings(readingCount, 3));
    QVERIFY(entry);
    BulkFileExporter exporter;
    QSignalSpy failed(&exporter, &BulkFileExporter::error);
    exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
    // The same entry three times: the first pair of files gets the plain name, the next two get _1
    // and _2.
    for (int i = 0; i < 3; ++i)
        QVERIFY(exporter.writeFieldFile(entry.get(), sessionPublic));
    QCOMPARE(failed.size(), 0);

    const QStringList names{"20150317-142501_data.csv",   "20150317-142501_data.tsv",
                            "20150317-142501_data_1.csv", "20150317-142501_data_1.tsv",
                            "20150317-142501_data_2.csv", "20150317-142501_data_2.tsv"};
    QCOMPARE(filesIn(m_dir->path()), names);
    const auto rows = ReferenceExport::rowsOf(entry->fieldReadings());
    for (const QString& name : names) {
        const QString separator = name.endsWith(QLatin1String(".csv")) ? "," : "\t";
        const QByteArray text = contents(path(name));
        // One header line and two lines for each reading: 81 for 40 readings, and the header alone
        // for none.
        QCOMPARE(text.count('\n'), 1 + 2 * readingCount);
        QCOMPARE(text, ReferenceExport::text(rows, separator, sessionPublic, true));
    }
    // The list grows over the calls: three calls with two files each.
    QCOMPARE(exporter.writtenFiles().size(), 6);
}

void FileExportTest::tabFileWithoutCommaFileIsReplaced()
{
    auto entry = fieldEntry(March17, false, readings(5));
    // The comma file decides the counter. A tab file on its own does not move the pair on to _1
    // but is replaced, so both files of a recording keep the same name.
    QVERIFY(put(path(QStringLiteral("20150317-142501_data.tsv")), "old tab file"));
    BulkFileExporter exporter;
    exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(exporter.writeFieldFile(entry.get(), false));
    QCOMPARE(filesIn(m_dir->path()),
             QStringList({"20150317-142501_data.csv", "20150317-142501_data.tsv"}));
    QCOMPARE(contents(path(QStringLiteral("20150317-142501_data.tsv"))),
             ReferenceExport::text(ReferenceExport::rowsOf(entry->fieldReadings()),
                                   QStringLiteral("\t"), false, true));
}

void FileExportTest::audioCounter()
{
    auto entry = audioEntry(March17, 4000);
    QVERIFY(entry);
    // With the plain name and _1 taken, the next free number is 2, and the two files already there
    // must keep their contents.
    QVERIFY(put(path(QStringLiteral("20150317-142501_audio.wav")), "first"));
    QVERIFY(put(path(QStringLiteral("20150317-142501_audio_1.wav")), "second"));
    BulkFileExporter exporter;
    exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(exporter.writeAudioFile(entry.get()));
    QCOMPARE(contents(path(QStringLiteral("20150317-142501_audio_2.wav"))), entry->wavData());
    QCOMPARE(contents(path(QStringLiteral("20150317-142501_audio.wav"))), QByteArray("first"));
    // That is 5044 bytes: the 44-byte WAV header and two bytes for each of the 4000 samples, less
    // 3000 bytes, so the audio written is shorter than the audio delivered.
    QCOMPARE(entry->wavData().size(), 44 + 8000 - 3000);
    // Each writer takes only its own kind.
    QVERIFY(!exporter.writeFieldFile(entry.get(), false));
    QCOMPARE(filesIn(m_dir->path()).size(), 3);
}

void FileExportTest::namesStayInTheFolder()
{
    // A folder named the long way round, and stamps that no meter writes.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a/b")));
    // Resolves to a/b. The parent steps in it must not lead a file out of that folder.
    const QString folder = m_dir->path() + QStringLiteral("/a/b/../b/./");
    std::vector<std::unique_ptr<FieldDataEntry>> entries;
    // A null stamp, a negative year and a five-digit year, followed by an ordinary stamp for
    // comparison.
    entries.push_back(fieldEntry(QDateTime(), false, {}));
    entries.push_back(fieldEntry(QDateTime(QDate(-12, 1, 1), QTime(0, 0), Qt::UTC), false, {}));
    entries.push_back(
        fieldEntry(QDateTime(QDate(12345, 6, 7), QTime(8, 9, 10), Qt::UTC), false, {}));
    entries.push_back(fieldEntry(March17, false, readings(2)));

    BulkFileExporter exporter;
    exporter.setFolder(QUrl::fromLocalFile(folder));
    for (const auto& entry : entries) {
        QVERIFY(entry);
        QVERIFY(exporter.writeFieldFile(entry.get(), false));
    }
    // Canonical on both sides of the comparison, since the temporary folder may itself be reached
    // through a symbolic link.
    const QString canonical = QDir(m_dir->filePath(QStringLiteral("a/b"))).canonicalPath();
    // A recording without a valid stamp is named after its address.
    const QRegularExpression name(
        QStringLiteral("^([0-9-]*|invalid-[0-9a-f]{8})_data(_[0-9]+)?\\.(csv|tsv)$"));
    QCOMPARE(exporter.writtenFiles().size(), 8);
    for (const QString& file : exporter.writtenFiles()) {
        const QFileInfo info(file);
        QCOMPARE(info.dir().canonicalPath(), canonical);
        QVERIFY2(name.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
    }
    // As many files on disk as names reported, so none of the odd stamps made one recording
    // overwrite another.
    QCOMPARE(filesIn(canonical).size(), 8);
    QCOMPARE(filesIn(m_dir->path()).size(), 0);
}

void FileExportTest::settings()
{
    BulkFileExporter exporter;
    QCOMPARE(exporter.folder().path(), QStringLiteral("."));
    exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
    QCOMPARE(exporter.folder().absolutePath(), QDir(m_dir->path()).absolutePath());
    exporter.setFolder(QUrl(QStringLiteral("https://example.org/folder")));
    // A URL that is not a local file puts the folder back to the current one; the folder set
    // before is not kept.
    QCOMPARE(exporter.folder().path(), QStringLiteral("."));

    QObject notADevice;
    ScriptedTransport<TestDevice> device;
    exporter.setDevice(&device);
    QCOMPARE(exporter.device(), static_cast<Device*>(&device));
    exporter.setDevice(&notADevice);
    // An object that is not a Device clears the device set before.
    QCOMPARE(exporter.device(), nullptr);

    auto entry = fieldEntry(March17, false, {});
    exporter.setDataEntries({entry.get(), &notADevice});
    // The list comes back as it was handed over, including the object that is no entry.
    QCOMPARE(exporter.dataEntries(), (QList<QObject*>{entry.get(), &notADevice}));
    // The folder is still the current one after the refused URL, and asking for the names writes
    // nothing.
    QCOMPARE(exporter.targetFiles(entry.get()),
             QStringList({QDir::currentPath() + "/20150317-142501_data.csv",
                          QDir::currentPath() + "/20150317-142501_data.tsv"}));
}

void FileExportTest::writeAllWithoutDeviceOrEntries()
{
    auto entry = fieldEntry(March17, false, readings(4));
    BulkFileExporter exporter;
    exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
    QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
    QSignalSpy failed(&exporter, &BulkFileExporter::error);

    // No device: nothing can be read, so nothing is written; the export still ends.
    exporter.setDataEntries({entry.get()});
    exporter.writeAll();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(errorAt(failed, 0), QFile::ReadError);
    QVERIFY(!exporter.errorString().isEmpty());
    QCOMPARE(filesIn(m_dir->path()), QStringList());

    // No entries: done at once, without a read and without an error.
    ScriptedTransport<TestDevice> device;
    exporter.setDevice(&device);
    exporter.setDataEntries({});
    exporter.writeAll();
    QCOMPARE(saved.size(), 2);
    // The spies count over both runs, so this is still the error of the first one; errorCount()
    // starts again with each run.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(exporter.errorCount(), 0);
    QCOMPARE(filesIn(m_dir->path()), QStringList());
}

void FileExportTest::folderFailures()
{
    auto small = fieldEntry(March17, false, readings(3));
    // 3000 readings make 6001 lines, well past the limit set below, while the 7 lines of the small
    // entry fit. Stamps on different days keep the file names apart.
    auto large = fieldEntry(March17.addDays(1), false, readings(3000));
    auto audio = audioEntry(March17.addDays(2), 20000);
    QVERIFY(small && large && audio);

    // A folder that cannot exist: every file fails to open, and each failure is reported.
    QVERIFY(put(path(QStringLiteral("plain")), "a file"));
    BulkFileExporter exporter;
    QSignalSpy failed(&exporter, &BulkFileExporter::error);
    exporter.setFolder(QUrl::fromLocalFile(path(QStringLiteral("plain/folder"))));
    QVERIFY(!exporter.writeFieldFile(small.get(), false));
    QVERIFY(!exporter.writeAudioFile(audio.get()));
    // Two for the field entry, since the tab file is tried even after the comma file has failed,
    // and one for the audio file.
    QCOMPARE(failed.size(), 3);
    for (int i = 0; i < failed.size(); ++i)
        QCOMPARE(errorAt(failed, i), QFile::OpenError);
    QVERIFY(exporter.errorString().contains(QLatin1String("plain/folder")));
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("plain")});
    // Removed so that the last listing holds nothing but the small entry's pair.
    QFile::remove(path(QStringLiteral("plain")));

    // A full disk, as a file size limit: what fits is written whole, the rest not at all.
    failed.clear();
    exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
    {
#ifndef Q_OS_UNIX
        QSKIP("a file size limit stands in for a full disk on POSIX only");
#endif
        // The limit holds for each file, not for the folder: both files of the small entry fit
        // under it, and both of the large one exceed it.
        FileSizeLimit limit(16384);
        QVERIFY(limit.isActive());
        QVERIFY(exporter.writeFieldFile(small.get(), false));
        QVERIFY(!exporter.writeFieldFile(large.get(), false));
        QVERIFY(!exporter.writeAudioFile(audio.get()));
    }
    QCOMPARE(failed.size(), 3);
    QCOMPARE(filesIn(m_dir->path()),
             QStringList({"20150317-142501_data.csv", "20150317-142501_data.tsv"}));
    QCOMPARE(contents(path(QStringLiteral("20150317-142501_data.csv"))),
             ReferenceExport::text(ReferenceExport::rowsOf(small->fieldReadings()),
                                   QStringLiteral(","), false, true));
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(FileExportTest)
#include "tst_fileexport.moc"
