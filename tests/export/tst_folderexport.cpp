// SPDX-License-Identifier: GPL-3.0-or-later
// The folder export end to end against the virtual meter: every recording read afresh and
// written as a plain decode of the image expects, and the ways a read can end badly (the meter
// unplugged, a read that fails, a read that makes no progress), each reported and skipped
// without holding up the rest.

#include "EntryFixture.h"
#include "FolderFiles.h"
#include "MeterFixture.h"
#include "RandomRecordings.h"
#include "ReferenceDecode.h"
#include "ScriptedTransport.h"
#include "SimulatedTransport.h"
#include "TestDevice.h"

#include "AudioDataEntry.h"
#include "BulkFileExporter.h"
#include "KorvaneDevice.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using MeterFixture::imageOf;
using MeterFixture::Recording;
using MeterFixture::utc;
using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

namespace {

constexpr int Bound = 30000;

// Newest first, as the catalogue lists them; one across the spring daylight-saving change.
QList<Recording> sampleRecordings()
{
    return {{true, utc(3, 29, 0, 40, 17), randomReadings(400, 1), {}},
            {false, utc(3, 28, 9, 0, 17), {}, randomCodes(9000, 2)},
            {true, utc(3, 27, 8, 0, 17), randomReadings(3000, 3), {}},
            {true, utc(3, 26, 7, 0, 17), randomReadings(1, 4), {}}};
}

} // namespace

class FolderExportTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> m_device;
    std::unique_ptr<QTemporaryDir> m_dir;

    bool attach(const MeterImage& image, SimulatorOptions options = {})
    {
        options.live = false;
        m_device =
            std::make_unique<SimulatedDevice>(std::make_unique<VirtualMeter>(image, options));
        m_device->setIntervals(300, 20);
        m_device->start();
        if (!QTest::qWaitFor([&] { return m_device->hasAllHeaders(); }, Bound))
            return false;
        // The walk sets the flag on the worker thread after it has posted the last entry to the
        // catalogue; the entry is listed once that event has been delivered.
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // Exchanges that the handshake and the catalogue walk take for this image.
    int exchangesToCatalogue(const MeterImage& image)
    {
        if (!attach(image))
            return -1;
        const int count = MeterFixture::completedExchanges(m_device.get());
        m_device.reset();
        return count;
    }

    void exportAll(BulkFileExporter* exporter)
    {
        exporter->setDevice(m_device.get());
        exporter->setDataEntries(m_device->dataEntries());
        exporter->setFolder(QUrl::fromLocalFile(m_dir->path()));
        exporter->writeAll();
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        m_device.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The files a recording is saved to: named after its local start, or, without a valid
    // stamp, after its address, so that no two recordings share a name and `--new-only` finds
    // each one's own files.
    void namesOfTheFiles_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<uint>("address");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("field") << int(DataEntry::Field) << utc(3, 29, 0, 40, 17) << 0xF0000008u
                               << QStringList{"20260329-014017_data.csv",
                                              "20260329-014017_data.tsv"};
        QTest::newRow("audio") << int(DataEntry::Audio) << utc(3, 28, 9, 0, 17) << 0xF0100008u
                               << QStringList{"20260328-100017_audio.wav"};
        QTest::newRow("field without a stamp")
            << int(DataEntry::Field) << QDateTime() << 0xF0000008u
            << QStringList{"invalid-f0000008_data.csv", "invalid-f0000008_data.tsv"};
        QTest::newRow("another field without a stamp")
            << int(DataEntry::Field) << QDateTime() << 0xF0012a40u
            << QStringList{"invalid-f0012a40_data.csv", "invalid-f0012a40_data.tsv"};
        QTest::newRow("audio without a stamp")
            << int(DataEntry::Audio) << QDateTime() << 0xF0100008u
            << QStringList{"invalid-f0100008_audio.wav"};
    }
    void namesOfTheFiles()
    {
        QFETCH(int, type);
        QFETCH(QDateTime, start);
        QFETCH(uint, address);
        QFETCH(QStringList, files);
        std::unique_ptr<DataEntry> entry;
        if (type == DataEntry::Field)
            entry = std::make_unique<FieldDataEntry>(start, address, false);
        else
            entry = std::make_unique<AudioDataEntry>(start, address);
        BulkFileExporter exporter;
        exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
        QStringList names;
        for (const QString& path : exporter.targetFiles(entry.get())) {
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_dir->path()).absolutePath());
            names << QFileInfo(path).fileName();
        }
        QCOMPARE(names, files);
    }

    void savesEveryRecording_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("occupational meter") << false;
        QTest::newRow("public meter") << true;
    }

    void savesEveryRecording()
    {
        QFETCH(bool, isPublic);
        const QList<Recording> recordings = sampleRecordings();
        SimulatorOptions options;
        options.isPublic = isPublic;
        QVERIFY(attach(imageOf(recordings), options));
        QCOMPARE(m_device->dataEntries().size(), recordings.size());

        BulkFileExporter exporter;
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        QSignalSpy progress(&exporter, &BulkFileExporter::progress);
        exportAll(&exporter);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(progress.size(), recordings.size());
        QCOMPARE(progress.last(), (QList<QVariant>{4, 4}));

        const auto expected = ReferenceDecode::files(recordings, isPublic);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));

        // Saving again numbers the new files; the first ones stay.
        exportAll(&exporter);
        QCOMPARE(failed.size(), 0);
        const auto twice = filesIn(m_dir->path());
        QCOMPARE(twice.size(), 2 * expected.size());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QString numbered = it.key();
            numbered.insert(numbered.lastIndexOf('.'), QStringLiteral("_1"));
            QCOMPARE(twice.value(it.key()), it.value());
            QCOMPARE(twice.value(numbered), it.value());
        }
    }

    void unpluggedMeterEndsTheExport()
    {
        const QList<Recording> recordings = sampleRecordings();
        QVERIFY(attach(imageOf(recordings)));

        BulkFileExporter exporter;
        exporter.setLoadTimeout(Bound); // a missed disconnection would show as a time-out
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        connect(&exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index == 2)
                m_device->plug(nullptr);
        });
        exportAll(&exporter);

        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 3);
        for (const QList<QVariant>& error : failed)
            QCOMPARE(error.at(0).value<QFile::FileError>(), QFile::ReadError);
        const auto expected = ReferenceDecode::files(recordings.mid(0, 1), false);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
    }

    void failedReadIsSkipped()
    {
        const QList<Recording> recordings = sampleRecordings();
        const MeterImage image = imageOf(recordings);

        // Count the exchanges up to the catalogue and those of the first recording's read.
        QVERIFY(attach(image));
        auto exchanges = [&] { return MeterFixture::completedExchanges(m_device.get()); };
        const int catalogue = exchanges();
        auto* newest = qobject_cast<DataEntry*>(m_device->dataEntries().value(0));
        QVERIFY(newest && newest->load(m_device.get(), true));
        QVERIFY(QTest::qWaitFor([&] { return newest->isLoaded(); }, Bound));
        const int firstRead = exchanges() - catalogue;
        m_device.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Then the meter falls silent two exchanges into the second recording's read.
        SimulatorOptions options;
        options.stallAfter = catalogue + firstRead + 2;
        QVERIFY(attach(image, options));
        BulkFileExporter exporter;
        exporter.setLoadTimeout(Bound); // the link's own time-out must end the read
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exportAll(&exporter);

        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 3);
        for (const QList<QVariant>& error : failed)
            QCOMPARE(error.at(0).value<QFile::FileError>(), QFile::ReadError);
        const auto expected = ReferenceDecode::files(recordings.mid(0, 1), false);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
    }

    void recordingWithBadHeaderIsSkipped()
    {
        // The catalogue lists the second recording in memory (the field area's second) a second
        // later than its own header says: it loads, but not valid.
        const QList<Recording> recordings = sampleRecordings();
        SimulatorOptions options;
        options.corruptHeader = 2;
        QVERIFY(attach(imageOf(recordings), options));
        BulkFileExporter exporter;
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exportAll(&exporter);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(exporter.errorString().contains(QLatin1String("did not match its header")),
                 qPrintable(exporter.errorString()));
        const auto expected =
            ReferenceDecode::files({recordings[0], recordings[1], recordings[3]}, false);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
    }

    void goodReloadAfterBadHeaderIsSaved()
    {
        // The third recording once came with data that failed its header check; the meter now
        // holds it intact, and the export reads it afresh: that read decides.
        const QList<Recording> recordings = sampleRecordings();
        QVERIFY(attach(imageOf(recordings)));
        auto* once = qobject_cast<DataEntry*>(m_device->dataEntries().value(2));
        QVERIFY(once);
        QTest::ignoreMessage(QtWarningMsg,
                             "Data entry started with an incorrect header marker, expected 0xff.");
        QVERIFY(QMetaObject::invokeMethod(once, "onMemoryRead", Qt::DirectConnection,
                                          Q_ARG(Device*, nullptr),
                                          Q_ARG(QByteArray, QByteArray(40, '\x01'))));
        QVERIFY(once->isLoaded() && !once->isValid());

        BulkFileExporter exporter;
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exportAll(&exporter);
        QVERIFY2(failed.isEmpty(), qPrintable(exporter.errorString()));
        const auto expected = ReferenceDecode::files(recordings, false);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
    }

    void slowReadIsNoTimeOut()
    {
        // A read that takes far longer than the time-out, but with a reply every few ms.
        const QList<Recording> recordings = {
            {true, utc(5, 1, 9, 0, 17), randomReadings(3000, 9), {}}};
        const MeterImage image = imageOf(recordings);
        QVERIFY(attach(image));
        auto exchanges = [&] { return MeterFixture::completedExchanges(m_device.get()); };
        const int catalogue = exchanges();
        auto* entry = qobject_cast<DataEntry*>(m_device->dataEntries().value(0));
        QVERIFY(entry && entry->load(m_device.get(), true));
        QVERIFY(QTest::qWaitFor([&] { return entry->isLoaded(); }, Bound));
        const int read = exchanges() - catalogue;
        m_device.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        SimulatorOptions options;
        options.delayMs = qMax(2, 2000 / qMax(1, read)); // the read takes 2 s or more
        QVERIFY(attach(image, options));
        BulkFileExporter exporter;
        exporter.setLoadTimeout(600);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exportAll(&exporter);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(filesIn(m_dir->path()), ReferenceDecode::files(recordings, false));
    }

    void noProgressTimesOut()
    {
        // A device that never runs its worker: the read is queued and nothing ever answers.
        ScriptedTransport<TestDevice> device;
        auto first = EntryFixture::fieldEntry(utc(3, 1, 10, 0, 17), false, {});
        auto second = EntryFixture::fieldEntry(utc(3, 2, 10, 0, 17), false, {});
        BulkFileExporter exporter;
        exporter.setLoadTimeout(200);
        exporter.setDevice(&device);
        exporter.setDataEntries({first.get(), second.get()});
        exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exporter.writeAll();

        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.at(0).at(0).value<QFile::FileError>(), QFile::TimeOutError);
        QVERIFY(exporter.errorString().contains(QLatin1String("stopped answering")));
        QVERIFY(filesIn(m_dir->path()).isEmpty());
    }

    void quitDuringExportWritesNothing()
    {
        // The program quits (its close button) while the export waits for the first recording:
        // the event loops of the thread end, and with them every wait of the export. Both
        // entries hold readings of an earlier read, which must not be written as if read anew.
        ScriptedTransport<TestDevice> device; // never started: nothing ever answers
        auto first =
            EntryFixture::fieldEntry(utc(3, 1, 10, 0, 17), false, EntryFixture::readings(5));
        auto second =
            EntryFixture::fieldEntry(utc(3, 2, 10, 0, 17), false, EntryFixture::readings(5));
        QVERIFY(first && second);
        BulkFileExporter exporter;
        exporter.setLoadTimeout(Bound);
        exporter.setDevice(&device);
        exporter.setDataEntries({first.get(), second.get()});
        exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);

        // As in the program: the export starts from the running event loop, the quit comes
        // while it waits.
        QTimer::singleShot(0, &exporter, [&] { exporter.writeAll(); });
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();

        QCOMPARE(saved.size(), 1);
        QVERIFY(!exporter.isRunning());
        QVERIFY(failed.size() >= 1);
        QCOMPARE(failed.first().at(0).value<QFile::FileError>(), QFile::AbortError);
        QVERIFY2(exporter.writtenFiles().isEmpty(),
                 qPrintable(exporter.writtenFiles().join(QLatin1Char(' '))));
        QVERIFY(filesIn(m_dir->path()).isEmpty());
    }

    void runningExportRefusesChanges()
    {
        const QList<Recording> recordings = sampleRecordings();
        QVERIFY(attach(imageOf(recordings)));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());

        BulkFileExporter exporter;
        QSignalSpy running(&exporter, &BulkFileExporter::runningChanged);
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        // Whatever the screens might do while the export waits for its second recording.
        QList<bool> accepted;
        bool wasRunning = false;
        connect(&exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index != 2)
                return;
            wasRunning = exporter.isRunning();
            accepted << exporter.setFolder(QUrl::fromLocalFile(elsewhere.path()))
                     << exporter.setDataEntries({}) << exporter.setDevice(nullptr)
                     << exporter.writeAll();
        });
        exportAll(&exporter);

        QVERIFY(wasRunning);
        QCOMPARE(accepted, (QList<bool>{false, false, false, false}));
        QCOMPARE(saved.size(), 1); // the refused writeAll() announces nothing
        QCOMPARE(failed.size(), 0);
        QCOMPARE(running.size(), 2);
        QVERIFY(!exporter.isRunning());
        const auto expected = ReferenceDecode::files(recordings, false);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
        QVERIFY(filesIn(elsewhere.path()).isEmpty());

        // Once it has ended, the exporter takes changes again.
        QVERIFY(exporter.setFolder(QUrl::fromLocalFile(elsewhere.path())));
        QCOMPARE(exporter.folder().absolutePath(), QDir(elsewhere.path()).absolutePath());
    }

    // Over a link with a delay, every read reports its progress as it goes: never falling, and
    // at 100 % when it ends; the export's percentage over all bytes likewise.
    void progressOverASlowLink()
    {
        const QList<Recording> recordings = sampleRecordings();
        SimulatorOptions options;
        options.delayMs = 2;
        QVERIFY(attach(imageOf(recordings), options));
        BulkFileExporter exporter;
        QList<int> percents;
        QList<int> indexes;
        connect(&exporter, &BulkFileExporter::progressChanged, this, [&] {
            percents.append(exporter.percent());
            if (indexes.isEmpty() || indexes.last() != exporter.recordingIndex())
                indexes.append(exporter.recordingIndex());
        });
        QMap<DataEntry*, QList<int>> entryPercents;
        for (QObject* object : m_device->dataEntries()) {
            auto* entry = qobject_cast<DataEntry*>(object);
            QVERIFY(entry->expectedBytes() > 0);
            connect(entry, &DataEntry::loadProgressChanged, this, [&entryPercents, entry] {
                entryPercents[entry].append(entry->loadProgress());
            });
        }
        exportAll(&exporter);
        QCOMPARE(filesIn(m_dir->path()), ReferenceDecode::files(recordings, false));

        QCOMPARE(indexes, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QVERIFY(
            std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }));
        for (auto it = entryPercents.begin(); it != entryPercents.end(); ++it) {
            const QList<int>& seen = it.value();
            QVERIFY(std::is_sorted(seen.begin(), seen.end()));
            QCOMPARE(seen.last(), 100);
            QCOMPARE(it.key()->bytesRead(), it.key()->bytesExpected());
        }
        // The longest read (3000 readings, some 200 exchanges) showed how far it was.
        auto* longest = qobject_cast<DataEntry*>(m_device->dataEntries().at(2));
        const QList<int> seen = entryPercents.value(longest);
        QVERIFY2(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }),
                 qPrintable(QStringLiteral("%1").arg(seen.size())));
    }

    // The meter is connected again between handing the recordings over and the export (the
    // folder dialog was open meanwhile): the new connection's index deletes the entries handed
    // over. The export notices, says so and saves nothing of the earlier attachment.
    void replacedRecordingsSaveNothing()
    {
        const MeterImage image = imageOf(sampleRecordings());
        QVERIFY(attach(image));
        BulkFileExporter exporter;
        exporter.setDevice(m_device.get());
        exporter.setDataEntries(m_device->dataEntries());
        QPointer<QObject> handedOver = m_device->dataEntries().first();

        SimulatorOptions options;
        options.live = false;
        m_device->plug(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->isConnected(), Bound);
        m_device->plug(std::make_unique<VirtualMeter>(image, options));
        QTRY_VERIFY_WITH_TIMEOUT(m_device->hasAllHeaders(), Bound);
        QTRY_VERIFY_WITH_TIMEOUT(handedOver.isNull(), Bound);

        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exporter.setFolder(QUrl::fromLocalFile(m_dir->path()));
        QVERIFY(exporter.writeAll());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(exporter.errorString().contains(QLatin1String("read again")),
                 qPrintable(exporter.errorString()));
        QCOMPARE(filesIn(m_dir->path()).size(), 0);
    }

    // A folder typed into the dialog that does not exist yet is created, with its parents; one
    // that cannot be created is one error, and nothing is read.
    void missingFolderIsCreated()
    {
        const QList<Recording> recordings = sampleRecordings();
        QVERIFY(attach(imageOf(recordings)));
        BulkFileExporter exporter;
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        exporter.setDevice(m_device.get());
        exporter.setDataEntries(m_device->dataEntries());
        const QString folder = m_dir->filePath(QStringLiteral("new/export"));
        exporter.setFolder(QUrl::fromLocalFile(folder));
        QVERIFY(exporter.writeAll());
        QCOMPARE(failed.size(), 0);
        const auto expected = ReferenceDecode::files(recordings, false);
        const auto actual = filesIn(folder);
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));

        QFile blocker(m_dir->filePath(QStringLiteral("a-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy progress(&exporter, &BulkFileExporter::progress);
        exporter.setFolder(QUrl::fromLocalFile(blocker.fileName() + QStringLiteral("/export")));
        QVERIFY(exporter.writeAll());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.last().at(0).value<QFile::FileError>(), QFile::OpenError);
        QCOMPARE(progress.size(), 0);
    }

    // Cancel: the read in transfer ends at the link with its one failure notice, nothing more
    // is written, the files written so far stay whole, and the export ends as cancelled.
    void cancelEndsTheExport_data()
    {
        QTest::addColumn<int>("atRecording"); // 1-based
        QTest::addColumn<QString>("when");
        QTest::newRow("between recordings") << 3 << "before its read";
        QTest::newRow("during a recording read") << 3 << "during its read";
        QTest::newRow("during the last recording") << 4 << "as its read is queued";
    }
    void cancelEndsTheExport()
    {
        QFETCH(int, atRecording);
        QFETCH(QString, when);
        const QList<Recording> recordings = sampleRecordings();
        SimulatorOptions options;
        options.delayMs = 2;
        QVERIFY(attach(imageOf(recordings), options));
        auto* target = qobject_cast<DataEntry*>(m_device->dataEntries().at(atRecording - 1));

        BulkFileExporter exporter;
        bool armed = true; // cancel the first export only
        auto cancel = [&] {
            if (armed)
                exporter.cancel();
            armed = false;
        };
        if (when == QLatin1String("before its read")) {
            connect(&exporter, &BulkFileExporter::progress, this, [&](int index) {
                if (index == atRecording)
                    cancel();
            });
        } else if (when == QLatin1String("during its read")) {
            connect(target, &DataEntry::loadProgressChanged, this, [&] {
                if (target->bytesRead() > 0 && target->loadProgress() < 100)
                    cancel();
            });
        } else {
            connect(target, &DataEntry::loadingChanged, this, [&] {
                if (target->isLoading())
                    cancel();
            });
        }
        QSignalSpy saved(&exporter, &BulkFileExporter::dataSaved);
        QSignalSpy cancelled(&exporter, &BulkFileExporter::cancelled);
        QSignalSpy failed(&exporter, &BulkFileExporter::error);
        QList<uchar> linkFailures;
        connect(m_device.get(), &Device::sendFailed, this,
                [&](Message*, uchar code) { linkFailures.append(code); });
        connect(m_device.get(), &Device::receiveFailed, this,
                [&](Message*, uchar code) { linkFailures.append(code); });
        exportAll(&exporter);
        QCoreApplication::processEvents(); // the link's notices come queued

        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(saved.size(), 0);
        QCOMPARE(failed.size(), 0);
        QVERIFY(exporter.wasCancelled());
        const auto expected = ReferenceDecode::files(recordings.mid(0, atRecording - 1), false);
        const auto actual = filesIn(m_dir->path());
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
        const bool readStarted = when != QLatin1String("before its read");
        QCOMPARE(linkFailures, readStarted ? QList<uchar>{uchar(Device::Failed)} : QList<uchar>{});
        QVERIFY(!target->isLoading());
        QCOMPARE(target->isLoaded(), false);

        // The link is whole: a new export reads everything, the cancelled recording too.
        QVERIFY(m_device->isConnected());
        exportAll(&exporter);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(filesIn(m_dir->path()).size(),
                 expected.size() + ReferenceDecode::files(recordings, false).size());
    }
};

QTEST_GUILESS_MAIN(FolderExportTest)
#include "tst_folderexport.moc"
