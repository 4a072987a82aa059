// SPDX-License-Identifier: GPL-3.0-or-later
// Which voice notes are marked on a field recording's graph: those whose start lies within the
// recording, from its stamp to its last reading, following a recording that grows.

#include "FieldEntryFixture.h"

#include "AudioDataEntry.h"
#include "VoiceNoteMarks.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

class VoiceNoteMarksTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesNotesWithinTheRecording_data();
    void matchesNotesWithinTheRecording();
    void notesComeOldestFirst();
    void findsTheFieldRecordingOfANote();
    void lengthInTheLocalesNumbers_data();
    void lengthInTheLocalesNumbers();
};

namespace {

// A voice note whose samples a read has delivered.
class LoadedNote : public AudioDataEntry
{
public:
    using AudioDataEntry::AudioDataEntry;
    void deliver(const QByteArray& codes) { onDataAvailable(codes, true); }
};

} // namespace

void VoiceNoteMarksTest::matchesNotesWithinTheRecording_data()
{
    QTest::addColumn<bool>("fromEnd");      // offset from the last reading, else from the stamp
    QTest::addColumn<int>("offset");        // seconds
    QTest::addColumn<bool>("validNote");    // the note's stamp could be read
    QTest::addColumn<bool>("validField");   // the field recording's stamp could be read
    QTest::addColumn<bool>("matches");      // before the recording grows
    QTest::addColumn<bool>("matchesGrown"); // after it grew by a reading (a minute)

    QTest::newRow("at the start") << false << 0 << true << true << true << true;
    QTest::newRow("a second before the start") << false << -1 << true << true << false << false;
    QTest::newRow("within") << false << 150 << true << true << true << true;
    QTest::newRow("at the last reading") << true << 0 << true << true << true << true;
    QTest::newRow("a second after the last reading") << true << 1 << true << true << false << true;
    QTest::newRow("beyond what the growth reaches") << true << 61 << true << true << false << false;
    QTest::newRow("note without a valid stamp") << false << 0 << false << true << false << false;
    QTest::newRow("field recording without a valid stamp")
        << false << 0 << true << false << false << false;
}

void VoiceNoteMarksTest::matchesNotesWithinTheRecording()
{
    QFETCH(bool, fromEnd);
    QFETCH(int, offset);
    QFETCH(bool, validNote);
    QFETCH(bool, validField);
    QFETCH(bool, matches);
    QFETCH(bool, matchesGrown);

    // Five readings a minute apart, the newest still being written.
    FieldEntryFixture recording;
    recording.grow(5);
    const QList<FieldReading*> readings = recording.fieldReadings();
    QCOMPARE(readings.size(), 5);
    const QDateTime start = recording.dateTime();
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(readings.last()->msecsSinceEpoch());
    QVERIFY(last > start);

    const QDateTime noteStart = (fromEnd ? last : start).addSecs(offset);
    AudioDataEntry note(validNote ? noteStart : QDateTime(), 0x300000);
    // Another field recording at the same moment is no voice note.
    FieldEntryFixture other;
    FieldDataEntry unstamped(QDateTime(), 0x2000, false);
    FieldDataEntry* field = validField ? static_cast<FieldDataEntry*>(&recording) : &unstamped;

    VoiceNoteMarks marks;
    QSignalSpy changed(&marks, &VoiceNoteMarks::notesChanged);
    marks.setEntries({&other, &note, field});
    marks.setFieldEntry(field);
    const QList<QObject*> expected = matches ? QList<QObject*>{&note} : QList<QObject*>{};
    QCOMPARE(marks.notes(), expected);
    QCOMPARE(changed.count(), matches ? 1 : 0);

    recording.grow(1);
    const QList<QObject*> expectedGrown = matchesGrown ? QList<QObject*>{&note} : QList<QObject*>{};
    QCOMPARE(marks.notes(), expectedGrown);
    QCOMPARE(changed.count(), (matches ? 1 : 0) + (matchesGrown != matches ? 1 : 0));

    // A note deleted from the catalogue is forgotten.
    if (matchesGrown) {
        marks.setEntries({&other, field});
        QVERIFY(marks.notes().isEmpty());
    }
}

void VoiceNoteMarksTest::notesComeOldestFirst()
{
    FieldEntryFixture recording;
    recording.grow(10);
    const QDateTime start = recording.dateTime();
    // The catalogue lists the newest first.
    AudioDataEntry later(start.addSecs(300), 0x300000);
    AudioDataEntry earlier(start.addSecs(120), 0x301000);
    AudioDataEntry outside(start.addSecs(-60), 0x302000);
    VoiceNoteMarks marks;
    marks.setFieldEntry(&recording);
    marks.setEntries({&later, &earlier, &outside});
    QCOMPARE(marks.notes(), (QList<QObject*>{&earlier, &later}));
    QCOMPARE(VoiceNoteMarks::startOf(&earlier), double(start.addSecs(120).toMSecsSinceEpoch()));
    // Its length is known once it is loaded.
    QCOMPARE(VoiceNoteMarks::lengthOf(&earlier), -1.0);
    QVERIFY(VoiceNoteMarks::describe(&earlier).startsWith(QStringLiteral("Voice note ")));
    QVERIFY(VoiceNoteMarks::describe(&earlier).endsWith(QStringLiteral(", loading")));

    // No field recording shown: no marks.
    marks.setFieldEntry(nullptr);
    QVERIFY(marks.notes().isEmpty());
}

// The other way round, for the voice-note pane: the field recording a note was spoken in, and,
// while the one that may hold it has not been read, which one to read.
void VoiceNoteMarksTest::findsTheFieldRecordingOfANote()
{
    // 9:00 (read, five readings a minute apart: to 9:04), and 10:00, not read yet.
    FieldEntryFixture morning;
    morning.grow(5);
    FieldDataEntry later(morning.dateTime().addSecs(3600), 0x2000, false);
    const QList<DataEntry*> entries{&later, &morning};

    AudioDataEntry within(morning.dateTime().addSecs(150), 0x300000);
    QCOMPARE(VoiceNoteMarks::spokenIn(within, entries), &morning);
    QCOMPARE(VoiceNoteMarks::fieldToRead(within, entries), nullptr);

    // After the read one's last reading and before the next: none, and nothing to read.
    AudioDataEntry between(morning.dateTime().addSecs(1800), 0x301000);
    QCOMPARE(VoiceNoteMarks::spokenIn(between, entries), nullptr);
    QCOMPARE(VoiceNoteMarks::fieldToRead(between, entries), nullptr);

    // During the one not read yet: it spans its stamp alone until it is read.
    AudioDataEntry unread(later.dateTime().addSecs(60), 0x302000);
    QCOMPARE(VoiceNoteMarks::spokenIn(unread, entries), nullptr);
    QCOMPARE(VoiceNoteMarks::fieldToRead(unread, entries), &later);

    // Before every field recording, or without a stamp: none to read.
    AudioDataEntry early(morning.dateTime().addSecs(-60), 0x303000);
    AudioDataEntry unstamped(QDateTime(), 0x304000);
    QCOMPARE(VoiceNoteMarks::fieldToRead(early, entries), nullptr);
    QCOMPARE(VoiceNoteMarks::fieldToRead(unstamped, entries), nullptr);
    QCOMPARE(VoiceNoteMarks::spokenIn(unstamped, entries), nullptr);
}

// The note's length in its description is a number on screen: written the way the user's
// locale writes numbers.
void VoiceNoteMarksTest::lengthInTheLocalesNumbers_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("length");

    QTest::newRow("C") << "C"
                       << ", 2.5 s";
    QTest::newRow("English") << "en_GB"
                             << ", 2.5 s";
    QTest::newRow("German") << "de_DE"
                            << ", 2,5 s";
}

void VoiceNoteMarksTest::lengthInTheLocalesNumbers()
{
    QFETCH(QString, locale);
    QFETCH(QString, length);

    // 2.5 s of samples once 1500 bytes are cut at each end: 19000 codes of 2 bytes each.
    LoadedNote note(QDateTime(QDate(2026, 5, 4), QTime(9, 2), Qt::UTC), 0x300000);
    note.deliver(QByteArray(19000, char(0x40)));
    QCOMPARE(VoiceNoteMarks::lengthOf(&note), 2.5);

    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const QString description = VoiceNoteMarks::describe(&note);
    QLocale::setDefault(before);
    QVERIFY2(description.endsWith(length), qPrintable(description));
}

QTEST_MAIN(VoiceNoteMarksTest)
#include "tst_voicenotemarks.moc"
