// SPDX-License-Identifier: GPL-3.0-or-later
// A recording that is still being written is delivered again and again, each time longer. The
// entry keeps what it decoded before; the result must equal a fresh decode of the same bytes, and
// the readings it replaces must not pile up.

#include "LiveEntry.h"

#include "FieldReading.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Random recording bytes: mostly complete readings, some with a zero first step, a zero code,
// extra continuation codes, or a first unit alone.
QByteArray randomRecording(QRandomGenerator& random, int readings)
{
    return LiveEntry::randomRecording(random, readings, 255);
}

bool sameReadings(const QList<FieldReading*>& a, const QList<FieldReading*>& b, QString* why)
{
    if (a.size() != b.size()) {
        *why = QString("%1 readings instead of %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i]->dateTime() != b[i]->dateTime() || a[i]->EField() != b[i]->EField() ||
            a[i]->HField() != b[i]->HField() || a[i]->AlarmState() != b[i]->AlarmState() ||
            a[i]->SixMinAvg() != b[i]->SixMinAvg() ||
            a[i]->IsFieldReadingPublic() != b[i]->IsFieldReadingPublic()) {
            *why = QString("reading %1 differs").arg(i);
            return false;
        }
    }
    return true;
}

} // namespace

class LiveDecodeTest : public QObject
{
    Q_OBJECT

private slots:
    void growingDeliveriesEqualAFreshDecode_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("isPublic");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed << (seed % 2 == 0);
    }
    void growingDeliveriesEqualAFreshDecode()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, isPublic);
        QRandomGenerator random(seed);
        const QByteArray recording = randomRecording(random, 3000);
        LiveEntry entry(LiveEntry::beforeSpringChange(), isPublic);
        int cut = 0;
        while (cut < recording.size()) {
            // Cuts anywhere: between readings, inside one, on an odd byte.
            cut = qMin(recording.size(), cut + random.bounded(1, 40));
            const QByteArray delivered = recording.left(cut);
            entry.onDataAvailable(delivered, true);
            QObject scratch;
            const QList<FieldReading*> fresh =
                FieldDataEntry::decode(delivered, entry.dateTime(), isPublic, &scratch);
            QString why;
            QVERIFY2(sameReadings(entry.fieldReadings(), fresh, &why),
                     qPrintable(QString("after %1 bytes: %2").arg(cut).arg(why)));
        }
    }

    void changedBytesAreDecodedAfresh()
    {
        QRandomGenerator random(42);
        const QByteArray first = randomRecording(random, 500);
        QByteArray changed = first + randomRecording(random, 10);
        changed[100] = char(uchar(changed[100]) == 7 ? 8 : 7); // a time step or code changed
        LiveEntry entry(LiveEntry::beforeSpringChange(), false);
        entry.onDataAvailable(first, true);
        entry.onDataAvailable(changed, true);
        LiveEntry reference(LiveEntry::beforeSpringChange(), false);
        reference.onDataAvailable(changed, true);
        QString why;
        QVERIFY2(sameReadings(entry.fieldReadings(), reference.fieldReadings(), &why),
                 qPrintable(why));
    }

    void followingARecordingKeepsOneObjectPerReading()
    {
        QRandomGenerator random(7);
        QByteArray recording = randomRecording(random, 200);
        LiveEntry entry(LiveEntry::beforeSpringChange(), false);
        for (int tick = 0; tick < 600; ++tick) {
            recording += randomRecording(random, 1);
            entry.onDataAvailable(recording, true);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const int readings = entry.fieldReadings().size();
        QVERIFY(readings >= 800);
        QCOMPARE(entry.findChildren<FieldReading*>(QString(), Qt::FindDirectChildrenOnly).size(),
                 readings);
    }
};

QTEST_GUILESS_MAIN(LiveDecodeTest)
#include "tst_livedecode.moc"
