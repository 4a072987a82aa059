// SPDX-License-Identifier: GPL-3.0-or-later
// Which recording of the index the meter may still be writing: the last of its area of memory,
// whatever the stamps say.

#include "DataEntry.h"
#include "RecordingArea.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr quint32 FieldStart = 0xF0000000;
constexpr quint32 AudioStart = 0xF0100000; // the first address after the field area

// An entry of the index: a kind and an address; its bytes are never read here.
class Entry : public DataEntry
{
public:
    Entry(uchar type, quint32 address)
        : DataEntry(type, QDateTime(QDate(2026, 11, 3), QTime(10, 0), Qt::UTC), address)
    {
    }

protected:
    void onDataAvailable(QByteArray, bool) override {}
};

struct Listed
{
    int type;
    quint32 address;
};

} // namespace

Q_DECLARE_METATYPE(QVector<Listed>)

class RecordingAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void lastOfArea_data();
    void lastOfArea();
    void entriesOutsideTheIndex();
    void areaEnds();
};

void RecordingAreaTest::lastOfArea_data()
{
    QTest::addColumn<QVector<Listed>>("index"); // newest first, as the catalogue lists them
    QTest::addColumn<QVector<bool>>("last");    // per entry: the last of its area
    QTest::addColumn<int>("newestField");       // the row of the newest field recording, or -1

    const int F = DataEntry::Field;
    const int A = DataEntry::Audio;
    const int U = DataEntry::Undefined;
    QTest::newRow("empty index") << QVector<Listed>{} << QVector<bool>{} << -1;
    QTest::newRow("one field recording")
        << QVector<Listed>{{F, FieldStart + 0x100}} << QVector<bool>{true} << 0;
    QTest::newRow("field recordings newest first")
        << QVector<Listed>{{F, FieldStart + 0x2000}, {F, FieldStart + 0x100}}
        << QVector<bool>{true, false} << 0;
    // A voice note spoken while the field recording runs is newer and listed first.
    QTest::newRow("voice note newer than the growing recording")
        << QVector<Listed>{{A, AudioStart + 8}, {F, FieldStart + 0x2000}, {F, FieldStart + 0x100}}
        << QVector<bool>{true, true, false} << 1;
    QTest::newRow("two voice notes over an older field recording")
        << QVector<Listed>{{A, AudioStart + 0x800}, {A, AudioStart + 8}, {F, FieldStart + 0x100}}
        << QVector<bool>{true, false, true} << 2;
    QTest::newRow("only voice notes")
        << QVector<Listed>{{A, AudioStart + 0x800}, {A, AudioStart + 8}}
        << QVector<bool>{true, false} << -1;
    // The two areas meet: a recording ending the field area and one opening the audio area.
    QTest::newRow("recordings either side of the areas' border")
        << QVector<Listed>{{A, AudioStart}, {F, AudioStart - 0x100}} << QVector<bool>{true, true}
        << 1;
    // An entry of unknown kind after the field recording: the meter has gone on past it.
    QTest::newRow("unknown entry after the field recording")
        << QVector<Listed>{{F, FieldStart + 0x100}, {U, FieldStart + 0x2000}}
        << QVector<bool>{false, true} << -1;
    // Stamps do not order the memory: an entry whose stamp sorts it last may lie last.
    QTest::newRow("listed order against memory order")
        << QVector<Listed>{{F, FieldStart + 0x100}, {F, FieldStart + 0x2000}}
        << QVector<bool>{false, true} << 1;
}

void RecordingAreaTest::lastOfArea()
{
    QFETCH(QVector<Listed>, index);
    QFETCH(QVector<bool>, last);
    QFETCH(int, newestField);

    std::vector<std::unique_ptr<Entry>> owned;
    QList<QObject*> listed;
    for (const Listed& item : index) {
        owned.push_back(std::make_unique<Entry>(uchar(item.type), item.address));
        listed << owned.back().get();
    }
    for (int i = 0; i < index.size(); ++i)
        QVERIFY2(RecordingArea::isLastOfArea(listed, owned[size_t(i)].get()) == last.at(i),
                 qPrintable(QStringLiteral("row %1").arg(i)));
    DataEntry* const expected = newestField < 0 ? nullptr : owned[size_t(newestField)].get();
    QCOMPARE(RecordingArea::newestFieldRecording(listed), expected);
}

void RecordingAreaTest::entriesOutsideTheIndex()
{
    Entry listed(DataEntry::Field, FieldStart + 0x100);
    Entry archived(DataEntry::Field, FieldStart + 0x2000); // a recording of another meter's index
    const QList<QObject*> index{&listed};
    QVERIFY(RecordingArea::isLastOfArea(index, &listed));
    QVERIFY(!RecordingArea::isLastOfArea(index, &archived));
    QVERIFY(!RecordingArea::isLastOfArea(index, nullptr));
}

void RecordingAreaTest::areaEnds()
{
    constexpr quint32 MemoryEnd = 0xF0400000;
    QCOMPARE(RecordingArea::areaEnd(FieldStart), AudioStart);
    QCOMPARE(RecordingArea::areaEnd(AudioStart - 1), AudioStart);
    QCOMPARE(RecordingArea::areaEnd(AudioStart), MemoryEnd);
    QCOMPARE(RecordingArea::areaEnd(MemoryEnd - 1), MemoryEnd);
}

QTEST_GUILESS_MAIN(RecordingAreaTest)
#include "tst_recordingarea.moc"
