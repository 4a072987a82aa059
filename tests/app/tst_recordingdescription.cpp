// SPDX-License-Identifier: GPL-3.0-or-later
// What an index row says to a screen reader, for recordings delivered as a read of the meter
// delivers them: the kind, the local date and time, and how much a loaded recording holds.

#include "RecordingDescription.h"

#include "AudioDataEntry.h"
#include "DateTimeConverter.h"
#include "FieldDataEntry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QDateTime Start(QDate(2026, 11, 3), QTime(9, 15, 30), Qt::UTC);

// A recording as a read delivers it: the marker, the stamp and the bytes after them.
QByteArray recording(const QDateTime& stamp, const QByteArray& body)
{
    const DeviceDateTime bytes = DateTimeConverter::fromQDateTime(&stamp);
    return QByteArray(1, char(DataEntry::HeaderMarker)) +
           QByteArray(reinterpret_cast<const char*>(&bytes), sizeof bytes) + body;
}

// Field readings one minute apart.
QByteArray readings(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(60)).append(char(40)).append('\0').append(char(50));
    return bytes;
}

// Voice-note codes that play for the given seconds once both ends are cut.
QByteArray voice(int seconds)
{
    const int samples = seconds * AudioDataEntry::SampleRate +
                        2 * AudioDataEntry::CutBytes / AudioDataEntry::BytesPerSample;
    return QByteArray(samples, char(128));
}

} // namespace

class RecordingDescriptionTest : public QObject
{
    Q_OBJECT

private slots:
    void describes_data();
    void describes();
    void followsTheRecording();
};

void RecordingDescriptionTest::describes_data()
{
    QTest::addColumn<bool>("field");
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<QByteArray>("delivered"); // empty: not read yet
    QTest::addColumn<QString>("text");
    // Europe/Berlin: 09:15 UTC is 10:15 local.
    QTest::newRow("field, not read")
        << true << Start << QByteArray() << "Field recording, 3 November 2026 10:15";
    QTest::newRow("field, one reading") << true << Start << recording(Start, readings(1))
                                        << "Field recording, 3 November 2026 10:15, 1 reading";
    QTest::newRow("field, ten readings") << true << Start << recording(Start, readings(10))
                                         << "Field recording, 3 November 2026 10:15, 10 readings";
    QTest::newRow("field, another recording's bytes")
        << true << Start << recording(Start.addSecs(60), readings(3))
        << "Field recording, 3 November 2026 10:15, unreadable";
    QTest::newRow("field, no time stamp")
        << true << QDateTime() << QByteArray() << "Field recording, no time stamp";
    QTest::newRow("voice note, one second") << false << Start << recording(Start, voice(1))
                                            << "Voice note, 3 November 2026 10:15, 1 second";
    QTest::newRow("voice note, seconds") << false << Start << recording(Start, voice(4))
                                         << "Voice note, 3 November 2026 10:15, 4 seconds";
    QTest::newRow("voice note, minutes") << false << Start << recording(Start, voice(65))
                                         << "Voice note, 3 November 2026 10:15, 1 min 5 s";
}

void RecordingDescriptionTest::describes()
{
    QFETCH(bool, field);
    QFETCH(QDateTime, stamp);
    QFETCH(QByteArray, delivered);
    QFETCH(QString, text);
    std::unique_ptr<DataEntry> entry;
    if (field)
        entry = std::make_unique<FieldDataEntry>(stamp, 0x1000, false);
    else
        entry = std::make_unique<AudioDataEntry>(stamp, 0x1000);
    if (!delivered.isEmpty())
        entry->deliverRecording(delivered);
    QCOMPARE(RecordingDescription::describe(entry.get()), text);
}

void RecordingDescriptionTest::followsTheRecording()
{
    FieldDataEntry entry(Start, 0x1000, false);
    RecordingDescription description;
    QSignalSpy changed(&description, &RecordingDescription::textChanged);
    description.setEntry(&entry);
    QCOMPARE(description.text(), QStringLiteral("Field recording, 3 November 2026 10:15"));
    // A live recording grows with each read.
    entry.deliverRecording(recording(Start, readings(2)));
    QCOMPARE(description.text(),
             QStringLiteral("Field recording, 3 November 2026 10:15, 2 readings"));
    entry.deliverRecording(recording(Start, readings(5)));
    QCOMPARE(description.text(),
             QStringLiteral("Field recording, 3 November 2026 10:15, 5 readings"));
    QCOMPARE(changed.size(), 3);
    description.setEntry(nullptr);
    QCOMPARE(description.text(), QString());
}

QTEST_GUILESS_MAIN(RecordingDescriptionTest)

#include "tst_recordingdescription.moc"
