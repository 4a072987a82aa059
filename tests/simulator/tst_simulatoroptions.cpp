// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorOptions.h"

#include <QtTest>

// Checks how SimulatorOptions::parse turns a comma-separated setting into fields, and how it
// refuses a bad one. The default test parses several settings in a row into one object, so it also
// shows that no value is carried over from the parse before. The two table-driven tests take their
// rows from the slot of the same name ending in _data: good settings are compared with one
// expected field each, while bad ones must fail, leave the caller's options alone and give a
// message that names the problem.
class TestSimulatorOptions : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void goodSpecs_data();
    void goodSpecs();
    void badSpecs_data();
    void badSpecs();
};

void TestSimulatorOptions::defaults()
{
    // The same object goes through every parse below, so each parse has to set all fields again.
    // For example live is true after "demo" and must be false after the file path.
    SimulatorOptions options;
    QString error;
    QVERIFY(SimulatorOptions::parse(QStringLiteral("demo"), &options, &error));
    QCOMPARE(options.source, SimulatorOptions::Source::Demo);
    QVERIFY(!options.isPublic);
    QCOMPARE(options.family, 1);
    QCOMPARE(options.versionFlag, 0xA5);
    QCOMPARE(options.delayMs, 0);
    QVERIFY(options.live);
    // -1 stands for a fault that is switched off. 0 cannot do so, because it means that the fault
    // is there from the first exchange, as the "stall" row below shows.
    QCOMPARE(options.stallAfter, -1);
    QCOMPARE(options.errorAfter, -1);
    QCOMPARE(options.unplugAfter, -1);
    QVERIFY(!options.foreignEcho);
    // Here 0 can mean off, since the setting counts headers from 1 and refuses corrupt-header=0.
    QCOMPARE(options.corruptHeader, 0);

    QVERIFY(SimulatorOptions::parse(QStringLiteral("/tmp/meter.bin"), &options, &error));
    QCOMPARE(options.source, SimulatorOptions::Source::ImageFile);
    QCOMPARE(options.imagePath, QStringLiteral("/tmp/meter.bin"));
    QVERIFY(!options.live); // a replayed dump does not grow unless asked to

    QVERIFY(options.plugFile.isEmpty());
    // Blanks around the name and the equals sign are dropped, but the blank inside the path stays.
    // The comma ends the path, so a path given this way cannot hold one.
    QVERIFY(SimulatorOptions::parse(QStringLiteral("demo,plug-file = /tmp/k plugged,public"),
                                    &options, &error));
    QCOMPARE(options.plugFile, QStringLiteral("/tmp/k plugged"));
    QVERIFY(options.stallFile.isEmpty());
    QVERIFY(SimulatorOptions::parse(QStringLiteral("demo,stall-file=/tmp/k stalled"), &options,
                                    &error));
    QCOMPARE(options.stallFile, QStringLiteral("/tmp/k stalled"));
}

// Each row names one field and the value it must take.
void TestSimulatorOptions::goodSpecs_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("field");
    // Flags share the integer column with the numbers: false is 0 and true is 1.
    QTest::addColumn<int>("value");

    QTest::newRow("public") << "demo,public"
                            << "isPublic" << 1;
    QTest::newRow("occupational") << "demo,occupational"
                                  << "isPublic" << 0;
    QTest::newRow("family") << "demo,family=2"
                            << "family" << 2;
    QTest::newRow("flag hex") << "demo,flag=0x5A"
                              << "versionFlag" << 0x5A;
    QTest::newRow("flag decimal") << "demo,flag=0"
                                  << "versionFlag" << 0;
    QTest::newRow("delay") << "demo,delay=2"
                           << "delayMs" << 2;
    QTest::newRow("rejoin") << "demo,rejoin=50"
                            << "rejoinMs" << 50;
    QTest::newRow("battery") << "demo,battery=1023"
                             << "batteryRaw" << 1023;
    // 16777215 is 2^24 - 1, the largest number that fits in 24 bits; the bad rows try the next
    // one.
    QTest::newRow("barcode, the largest") << "demo,barcode=16777215"
                                          << "barcode" << 16777215;
    // The bare word is short for stall-after with the value 0.
    QTest::newRow("stall") << "demo,stall"
                           << "stallAfter" << 0;
    QTest::newRow("stall after") << "demo,stall-after=7"
                                 << "stallAfter" << 7;
    QTest::newRow("error after") << "demo,error-after=3"
                                 << "errorAfter" << 3;
    QTest::newRow("unplug after") << "demo,unplug-after=40"
                                  << "unplugAfter" << 40;
    QTest::newRow("foreign echo") << "demo,foreign-echo"
                                  << "foreignEcho" << 1;
    QTest::newRow("corrupt header") << "demo,corrupt-header=2"
                                    << "corruptHeader" << 2;
    QTest::newRow("frozen demo") << "demo,frozen"
                                 << "live" << 0;
    QTest::newRow("live file") << "/tmp/m.bin,live"
                               << "live" << 1;
    QTest::newRow("memory disabled") << "demo,memory-disabled"
                                     << "memoryDisabled" << 1;
    // A version is compared as major times 256 plus minor, so 2.3 becomes 0x0203.
    QTest::newRow("bootloader") << "demo,bootloader=2.3"
                                << "bootloader" << 0x0203;
    QTest::newRow("firmware") << "demo,firmware=1.7"
                              << "firmware" << 0x0107;
    // The source, names and values may have blanks around them and any case. Only family is
    // compared, the other parts just have to be accepted.
    QTest::newRow("blanks and case") << " DEMO , Public , family = 3 "
                                     << "family" << 3;
    QTest::newRow("several") << "demo,public,delay=2,family=4,foreign-echo"
                             << "family" << 4;
}

void TestSimulatorOptions::goodSpecs()
{
    QFETCH(QString, setting);
    QFETCH(QString, field);
    QFETCH(int, value);

    SimulatorOptions options;
    QString error;
    QVERIFY2(SimulatorOptions::parse(setting, &options, &error), qPrintable(error));
    // Maps the field names used in the rows to the parsed values. A new field needs an entry here
    // before a row can name it. The shift binds tighter than the or, so firmware 1.7 gives (1 <<
    // 8) | 7 = 0x0107.
    const QMap<QString, int> fields = {
        {"isPublic", options.isPublic},
        {"family", options.family},
        {"versionFlag", options.versionFlag},
        {"delayMs", options.delayMs},
        {"rejoinMs", options.rejoinMs},
        {"batteryRaw", options.batteryRaw},
        {"barcode", options.barcode},
        {"stallAfter", options.stallAfter},
        {"errorAfter", options.errorAfter},
        {"unplugAfter", options.unplugAfter},
        {"foreignEcho", options.foreignEcho},
        {"corruptHeader", options.corruptHeader},
        {"live", options.live},
        {"memoryDisabled", options.memoryDisabled},
        {"bootloader", options.bootloaderMajor << 8 | options.bootloaderMinor},
        {"firmware", options.firmwareMajor << 8 | options.firmwareMinor},
    };
    // QMap::value gives 0 for a missing key, so without this check a misspelt field name would
    // pass in each row that expects 0.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), value);
}

// Each bad setting is refused with a message that names the offending part.
void TestSimulatorOptions::badSpecs_data()
{
    QTest::addColumn<QString>("setting");
    // A piece of text the error message must contain, in upper or lower case.
    QTest::addColumn<QString>("mentions");

    QTest::newRow("empty") << ""
                           << "demo";
    QTest::newRow("no source") << ",public"
                               << "demo";
    QTest::newRow("unknown option") << "demo,pubic"
                                    << "pubic";
    QTest::newRow("empty option") << "demo,,public"
                                  << "empty";
    QTest::newRow("trailing comma") << "demo,public,"
                                    << "empty";
    // The message has to show the right form by example, not just name the option.
    QTest::newRow("family missing value") << "demo,family"
                                          << "family=2";
    QTest::newRow("family empty value") << "demo,family="
                                        << "family";
    QTest::newRow("family not a number") << "demo,family=two"
                                         << "two";
    // 256 is one above the range. The message must tell the limit, 255, which does not occur in
    // the setting itself.
    QTest::newRow("family too big") << "demo,family=256"
                                    << "255";
    QTest::newRow("flag bad hex") << "demo,flag=0xZZ"
                                  << "0xZZ";
    QTest::newRow("negative delay") << "demo,delay=-1"
                                    << "delay";
    QTest::newRow("delay with unit") << "demo,delay=2ms"
                                     << "2ms";
    QTest::newRow("battery too big") << "demo,battery=1024"
                                     << "1023";
    QTest::newRow("barcode beyond 24 bits") << "demo,barcode=16777216"
                                            << "16777215";
    QTest::newRow("barcode zero") << "demo,barcode=0"
                                  << "barcode";
    QTest::newRow("corrupt header zero") << "demo,corrupt-header=0"
                                         << "corrupt-header";
    QTest::newRow("flag option with value") << "demo,public=1"
                                            << "public";
    // stall takes no value, so the message has to point to the option that does.
    QTest::newRow("stall with value") << "demo,stall=3"
                                      << "stall-after";
    QTest::newRow("both limits") << "demo,public,occupational"
                                 << "occupational";
    QTest::newRow("bad version") << "demo,firmware=1"
                                 << "MAJOR.MINOR";
    // The form MAJOR.MINOR is right here, but the part 300 is above what one byte of the version
    // reply can carry.
    QTest::newRow("version part too big") << "demo,bootloader=1.300"
                                          << "bootloader";
    QTest::newRow("plug file without path") << "demo,plug-file="
                                            << "plug-file";
    QTest::newRow("stall file without path") << "demo,stall-file="
                                             << "stall-file";
    QTest::newRow("record file without path") << "demo,record-file="
                                              << "record-file";
}

void TestSimulatorOptions::badSpecs()
{
    QFETCH(QString, setting);
    QFETCH(QString, mentions);

    SimulatorOptions options;
    // 77 differs from the default of 1, so both a parse that resets the options before it fails
    // and one that stores values as it goes would show up.
    options.family = 77; // must stay untouched
    QString error;
    QVERIFY(!SimulatorOptions::parse(setting, &options, &error));
    QVERIFY2(error.contains(mentions, Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(options.family, 77);
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The moc file has to be
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimulatorOptions)
#include "tst_simulatoroptions.moc"
