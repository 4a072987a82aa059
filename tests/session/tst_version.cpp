// SPDX-License-Identifier: GPL-3.0-or-later
#include "Version.h"

#include <QSignalSpy>
#include <QtTest>

// Tests the text form of Version, its three comparisons and its change signal. The tables hold
// plain int values, which the tests cast to uchar before passing them on. Several rows use parts
// above 127, where signed handling would change the text or reverse an order.
class VersionTest : public QObject
{
    Q_OBJECT

private slots:
    void humanize_data();
    void humanize();
    void compare_data();
    void compare();
    void setVersionSignalsEveryTime();
};

void VersionTest::humanize_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<QString>("text");

    QTest::newRow("initial") << 0 << 0 << 0 << "0.0.0";
    QTest::newRow("release") << 1 << 0 << 0 << "1.0.0";
    QTest::newRow("no padding") << 10 << 2 << 255 << "10.2.255";
    // Read as signed bytes, these parts would print as -56, -128 and -127.
    QTest::newRow("parts above 127 stay unsigned") << 200 << 128 << 129 << "200.128.129";
}

void VersionTest::humanize()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(QString, text);

    const Version constructed{uchar(major), uchar(minor), uchar(patch)};
    QCOMPARE(constructed.humanize(), text);

    // The screens read it as a property.
    Version set;
    set.setVersion(uchar(major), uchar(minor), uchar(patch));
    // Reads through Qt's property system, by name. If the property were missing or renamed, the
    // result would be an empty string and the comparison would fail, though the C++ method still
    // worked.
    QCOMPARE(set.property("humanize").toString(), text);
}

// Exactly one of the three flags is true in each row, because two versions are either ordered one
// way or equal. Keep to that when adding rows.
void VersionTest::compare_data()
{
    QTest::addColumn<QList<int>>("version");
    QTest::addColumn<QList<int>>("other");
    QTest::addColumn<bool>("greater");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("equal");

    using L = QList<int>;
    QTest::newRow("patch ahead") << L{1, 0, 1} << L{1, 0, 0} << true << false << false;
    QTest::newRow("same") << L{1, 0, 0} << L{1, 0, 0} << false << false << true;
    QTest::newRow("same with patch") << L{1, 0, 1} << L{1, 0, 1} << false << false << true;
    // The first differing part settles the order. Here 2 beats 1 although both later parts are
    // behind, 0 against 255; comparing the parts independently would give the wrong answer.
    QTest::newRow("major decides") << L{2, 0, 0} << L{1, 255, 255} << true << false << false;
    QTest::newRow("major behind") << L{1, 255, 255} << L{2, 0, 0} << false << true << false;
    QTest::newRow("minor decides") << L{1, 2, 0} << L{1, 1, 9} << true << false << false;
    QTest::newRow("minor behind") << L{1, 2, 3} << L{1, 3, 0} << false << true << false;
    QTest::newRow("unsigned major") << L{128, 0, 0} << L{127, 0, 0} << true << false << false;
    // As a signed byte, 200 would be -56 and so less than 127, turning the expected result round.
    QTest::newRow("unsigned patch") << L{0, 0, 127} << L{0, 0, 200} << false << true << false;
}

void VersionTest::compare()
{
    QFETCH(QList<int>, version);
    QFETCH(QList<int>, other);
    QFETCH(bool, greater);
    QFETCH(bool, less);
    QFETCH(bool, equal);

    const Version v{uchar(version[0]), uchar(version[1]), uchar(version[2])};
    const uchar a = uchar(other[0]), b = uchar(other[1]), c = uchar(other[2]);
    QCOMPARE(v.greaterThan(a, b, c), greater);
    QCOMPARE(v.lessThan(a, b, c), less);
    QCOMPARE(v.equals(a, b, c), equal);
}

// Setting the same version again must still emit the signal, so a listener may not take it as
// proof of a change.
void VersionTest::setVersionSignalsEveryTime()
{
    Version v;
    QSignalSpy spy(&v, &Version::versionChanged);

    // Three different values, so that swapped signal arguments or getters show up.
    v.setVersion(2, 3, 200);
    v.setVersion(2, 3, 200);

    // Checked before the loop, which would pass without testing anything if no signal had arrived.
    QCOMPARE(spy.count(), 2);
    for (const QList<QVariant>& args : spy) {
        QCOMPARE(args.at(0).value<uchar>(), uchar(2));
        QCOMPARE(args.at(1).value<uchar>(), uchar(3));
        QCOMPARE(args.at(2).value<uchar>(), uchar(200));
    }
    QCOMPARE(v.major(), uchar(2));
    QCOMPARE(v.minor(), uchar(3));
    QCOMPARE(v.patch(), uchar(200));
}

QTEST_GUILESS_MAIN(VersionTest)
#include "tst_version.moc"
