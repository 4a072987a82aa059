// SPDX-License-Identifier: GPL-3.0-or-later
// The field series follow a growing recording by building only the vertices of what is new.
// After every delivery they must hold exactly what building from scratch gives, with the
// readings' own instants on the time axis.

#include "FieldSeriesOf.h"
#include "LiveEntry.h"

#include "FieldReading.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Exactly equal points (QPointF's == allows a little), bounds and order.
bool sameSeries(const GraphSeries& a, const GraphSeries& b, QString* why)
{
    const QVector<QPointF>& va = a.vertices();
    const QVector<QPointF>& vb = b.vertices();
    if (va.size() != vb.size()) {
        *why = QString("%1 vertices instead of %2").arg(va.size()).arg(vb.size());
        return false;
    }
    for (int i = 0; i < va.size(); ++i) {
        if (!same(va[i].x(), vb[i].x()) || !same(va[i].y(), vb[i].y())) {
            *why = QString("vertex %1 differs").arg(i);
            return false;
        }
    }
    const QRectF ba = a.bounds(), bb = b.bounds();
    if (a.hasBounds() != b.hasBounds() || ba.x() != bb.x() || ba.y() != bb.y() ||
        ba.width() != bb.width() || ba.height() != bb.height() ||
        a.isSortedByX() != b.isSortedByX()) {
        *why = QStringLiteral("bounds or order differ");
        return false;
    }
    return true;
}

} // namespace

class LiveSeriesTest : public QObject
{
    Q_OBJECT

private slots:
    void followingEqualsRebuilding_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quint32>("seed");
        for (const char* kind : {"E", "H", "X"}) {
            for (quint32 seed = 1; seed <= 3; ++seed)
                QTest::newRow(qPrintable(QString("%1, seed %2").arg(kind).arg(seed)))
                    << QString(kind) << seed;
        }
    }
    void followingEqualsRebuilding()
    {
        QFETCH(QString, kind);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QByteArray recording = LiveEntry::randomRecording(random, 3000);
        LiveEntry entry;
        const std::unique_ptr<FieldGraphSeries> series = makeSeries(kind);
        series->setFieldEntry(&entry);

        int cut = 0;
        for (int delivery = 0; cut < recording.size(); ++delivery) {
            // Cuts anywhere: between readings, inside one, on an odd byte.
            cut = qMin(recording.size(), cut + random.bounded(1, 40));
            QByteArray delivered = recording.left(cut);
            if (delivery % 50 == 49) {
                // Now and then the bytes already shown change, or the recording is shorter:
                // the entry decodes it afresh, and so must the series follow.
                if (delivery % 100 == 49) {
                    const int at = random.bounded(delivered.size());
                    delivered[at] = char(uchar(delivered[at]) % 200 + 1);
                    recording.replace(at, 1, delivered.mid(at, 1));
                } else {
                    cut = qMax(0, cut - random.bounded(1, 200));
                    delivered = recording.left(cut);
                }
            }
            entry.onDataAvailable(delivered, true);
            // The replaced readings go, so that their addresses can come back for new ones.
            if (delivery % 3 == 0)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            const std::unique_ptr<FieldGraphSeries> rebuilt = makeSeries(kind);
            rebuilt->setFieldEntry(&entry);
            QString why;
            QVERIFY2(sameSeries(*series, *rebuilt, &why),
                     qPrintable(QString("delivery %1 (%2 bytes): %3")
                                    .arg(delivery)
                                    .arg(delivered.size())
                                    .arg(why)));
        }
        QVERIFY(series->vertices().size() > 1000);
    }

    // Decoded readings keep their instants and make local QDateTimes when asked: the times on
    // the chart are those instants, across the change from summer to winter time.
    void timesAreTheReadingsInstants()
    {
        QRandomGenerator random(5);
        LiveEntry entry;
        entry.onDataAvailable(LiveEntry::randomRecording(random, 400), true);
        ExposureGraphSeries series;
        series.setFieldEntry(&entry);

        const QList<FieldReading*> readings = entry.fieldReadings();
        QVERIFY(readings.size() == 400);
        QVERIFY(readings.first()->dateTime().isDaylightTime());
        QVERIFY(!readings.last()->dateTime().isDaylightTime());
        for (int k = 0; k < readings.size(); ++k) {
            const QDateTime time = readings[k]->dateTime();
            QCOMPARE(time.timeSpec(), Qt::LocalTime);
            QCOMPARE(readings[k]->msecsSinceEpoch(), time.toMSecsSinceEpoch());
            if (k > 0) {
                // The steps of the recording are 1..39 seconds, also over the change.
                const qint64 step = readings[k - 1]->dateTime().secsTo(time);
                QVERIFY2(step >= 1 && step <= 39, qPrintable(QString::number(step)));
                QCOMPARE(series.vertices()[2 * (k - 1)].x(), double(time.toMSecsSinceEpoch()));
                QCOMPARE(series.vertices()[2 * k - 1].x(), double(time.toMSecsSinceEpoch()));
            }
        }
    }

    // Replacing the tail of a series gives the bounds and the order that setting all its points
    // gives, whatever the points: across blocks, with points that are not finite, and with x
    // values that go back.
    void replacingTheTailKeepsBoundsAndOrder()
    {
        QRandomGenerator random(9);
        auto point = [&](double x) {
            const int kind = random.bounded(200);
            const double y = kind == 0 ? qQNaN() : kind == 1 ? qInf() : random.bounded(100.0) - 50;
            return QPointF(kind == 2 ? qQNaN() : x, y);
        };
        GraphSeries following;
        QVector<QPointF> all;
        double x = 0;
        for (int round = 0; round < 300; ++round) {
            // Mostly the last few points go, now and then many.
            const int size = all.size();
            const int keep = round % 100 == 99 ? random.bounded(size + 1)
                                               : size - random.bounded(qMin(size, 20) + 1);
            all.resize(keep);
            x = all.isEmpty() ? 0 : all.last().x();
            if (std::isnan(x))
                x = keep;
            QVector<QPointF> tail;
            for (int i = random.bounded(0, 60); i > 0; --i) {
                x += random.bounded(3) == 0 && round % 7 == 0 ? -1 : random.bounded(2.0);
                tail.append(point(x));
            }
            all += tail;
            following.replaceTail(keep, tail);

            GraphSeries whole;
            whole.setVertices(all);
            QString why;
            QVERIFY2(sameSeries(following, whole, &why),
                     qPrintable(QString("round %1: %2").arg(round).arg(why)));
        }
        QVERIFY(all.size() > 2 * 1024);

        // A step back just where one block of points ends and the next begins.
        QVector<QPointF> edge;
        for (int i = 0; i < 2048; ++i)
            edge.append(QPointF(i == 1024 ? 1022.5 : i, i % 5));
        GraphSeries pieces;
        pieces.replaceTail(0, edge.mid(0, 1024));
        QVERIFY(pieces.isSortedByX());
        pieces.replaceTail(1024, edge.mid(1024));
        QVERIFY(!pieces.isSortedByX());
        pieces.replaceTail(1024, {QPointF(1023, 7)});
        QVERIFY(pieces.isSortedByX());
        QCOMPARE(pieces.bounds(), QRectF(0, 0, 1023, 7));
    }
};

QTEST_GUILESS_MAIN(LiveSeriesTest)
#include "tst_liveseries.moc"
