// SPDX-License-Identifier: GPL-3.0-or-later
// Which of several attached meters the device opens, as a table: what the bus lists, what the
// meters said before, the barcode asked for.

#include "MeterChoice.h"

#include <QtTest>

// Checks the two decision steps of MeterChoice with plain values: decide() on the bus's list plus
// earlier answers, afterAsking() on the list once the answers are in. Rows spell meters as short
// texts, which metersOf() turns into AttachedMeter values just before the call. Declaring Action
// as a metatype lets a row hold it in a QVariant and QFETCH take it out again.
Q_DECLARE_METATYPE(MeterChoice::Action)

namespace {

// "hidraw0" not known yet, "hidraw0=4711" said it is 4711, "hidraw0!reason" could not be asked.
AttachedMeter meterOf(const QString& text)
{
    AttachedMeter meter;
    // Without a mark this is -1, and left(-1) returns the whole text, so "a" becomes a meter with
    // path "a" and nothing else set. Only the first mark splits, so a reason may itself contain
    // "=" or "!".
    const int mark = text.indexOf(QRegularExpression(QStringLiteral("[=!]")));
    meter.path = text.left(mark).toLatin1();
    if (mark < 0)
        return meter;
    const QString rest = text.mid(mark + 1);
    if (text.at(mark) == QLatin1Char('!')) {
        meter.problem = rest;
    } else {
        meter.identified = true;
        meter.barcode = rest.toUInt();
    }
    return meter;
}

QList<AttachedMeter> metersOf(const QStringList& texts)
{
    QList<AttachedMeter> meters;
    for (const QString& text : texts)
        meters.append(meterOf(text));
    return meters;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data, and runs it once per row.
class TestMeterChoice : public QObject
{
    Q_OBJECT

private slots:
    void decide_data()
    {
        QTest::addColumn<QStringList>("attached"); // the bus's list: paths only
        QTest::addColumn<QStringList>("known");    // what meters said before
        // 0 stands for no particular barcode asked for.
        QTest::addColumn<uint>("wanted");
        QTest::addColumn<MeterChoice::Action>("action");
        // Position in the attached list; only Open rows carry one, the others expect -1.
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("toAsk");
        const QStringList ab{"a", "b"};
        QTest::newRow("none attached")
            << QStringList() << QStringList() << 0u << MeterChoice::OpenOnly << -1 << QList<int>();
        QTest::newRow("one, whoever it is") << QStringList{"a"} << QStringList() << 0u
                                            << MeterChoice::OpenOnly << -1 << QList<int>();
        QTest::newRow("one asked for: asked first") << QStringList{"a"} << QStringList() << 4711u
                                                    << MeterChoice::Ask << -1 << QList<int>{0};
        // toAsk holds positions in the attached list: a is known, so b and c are asked as 1 and 2.
        QTest::newRow("several: the unknown ones asked")
            << QStringList{"a", "b", "c"} << QStringList{"a=1"} << 0u << MeterChoice::Ask << -1
            << QList<int>{1, 2};
        QTest::newRow("the one asked for known: opened without asking")
            << QStringList{"a", "b", "c"} << QStringList{"b=4711"} << 4711u << MeterChoice::Open
            << 1 << QList<int>();
        QTest::newRow("several known, none asked for")
            << ab << QStringList{"a=1", "b=2"} << 0u << MeterChoice::Choose << -1 << QList<int>();
        // Nobody is left to ask, so the result is Missing, not Ask.
        QTest::newRow("all known, not the one asked for")
            << ab << QStringList{"a=1", "b=2"} << 4711u << MeterChoice::Missing << -1
            << QList<int>();
        // x said 4711 but is not attached, so it must not lead to Open. a is known as 1, which
        // leaves b, position 1, as the only candidate.
        QTest::newRow("a meter that left is not taken for one attached")
            << ab << QStringList{"x=4711", "a=1"} << 4711u << MeterChoice::Ask << -1
            << QList<int>{1};
    }
    void decide()
    {
        QFETCH(QStringList, attached);
        QFETCH(QStringList, known);
        QFETCH(uint, wanted);
        QFETCH(MeterChoice::Action, action);
        QFETCH(int, index);
        QFETCH(QList<int>, toAsk);
        const MeterChoice choice = MeterChoice::decide(metersOf(attached), wanted,
                                                       MeterChoice::identified(metersOf(known)));
        QCOMPARE(choice.action, action);
        QCOMPARE(choice.index, index);
        QCOMPARE(choice.toAsk, toAsk);
        // The bus's list, in its order, with what is known of each.
        QCOMPARE(choice.meters.size(), attached.size());
        // A failed QCOMPARE leaves the function, so the size check above keeps at(i) in range
        // here.
        for (int i = 0; i < attached.size(); ++i) {
            QCOMPARE(choice.meters.at(i).path, attached.at(i).toLatin1());
            // The anchor and the "=" make the whole path match: for "a", "a=1" is found and
            // "x=4711" is not. With no match value(0) is an empty string, meaning the meter must
            // still be unidentified.
            const QString said =
                known.filter(QRegularExpression("^" + attached.at(i) + "=")).value(0);
            QCOMPARE(choice.meters.at(i).identified, !said.isEmpty());
        }
    }

    void afterAsking_data()
    {
        QTest::addColumn<QStringList>("meters"); // with the answers
        QTest::addColumn<uint>("wanted");
        QTest::addColumn<MeterChoice::Action>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("problem");
        QTest::newRow("the one asked for answered")
            << QStringList{"a=1", "b=4711"} << 4711u << MeterChoice::Open << 1 << QString();
        // a has no reason to give, so the first non-empty one, b's, is expected.
        QTest::newRow("none could be asked: the first reason")
            << QStringList{"a", "b!no permission", "c!in use"} << 0u << MeterChoice::Report << -1
            << "no permission";
        QTest::newRow("none could be asked, without a reason: the transport's")
            << QStringList{"a", "b"} << 0u << MeterChoice::Report << -1 << QString();
        // Missing would claim too much here: b never answered and could be 4711.
        QTest::newRow("one that cannot be opened may be the one asked for")
            << QStringList{"a=1", "b!no permission"} << 4711u << MeterChoice::Report << -1
            << "no permission";
        // a can still be chosen, so b's reason is not reported.
        QTest::newRow("one that cannot be opened, none asked for")
            << QStringList{"a=1", "b!no permission"} << 0u << MeterChoice::Choose << -1
            << QString();
        QTest::newRow("the one asked for is not among those that answered")
            << QStringList{"a=1", "b=2"} << 4711u << MeterChoice::Missing << -1 << QString();
        QTest::newRow("several answered, none asked for")
            << QStringList{"a=1", "b=2"} << 0u << MeterChoice::Choose << -1 << QString();
    }
    void afterAsking()
    {
        QFETCH(QStringList, meters);
        QFETCH(uint, wanted);
        QFETCH(MeterChoice::Action, action);
        QFETCH(int, index);
        QFETCH(QString, problem);
        const MeterChoice choice = MeterChoice::afterAsking(metersOf(meters), wanted);
        QCOMPARE(choice.action, action);
        QCOMPARE(choice.index, index);
        QCOMPARE(choice.problem, problem);
        // Holds for every row, even those with unidentified meters: asking is not requested a
        // second time.
        QVERIFY(choice.toAsk.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMeterChoice)
#include "tst_meterchoice.moc"
