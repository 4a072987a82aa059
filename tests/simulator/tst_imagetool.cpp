// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-image from the outside, as a user runs it.

#include "ProgramRun.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the built tool as a separate process and hands back its exit code and its output and
// error text. The path is fixed at compile time: KORVANE_IMAGE_TOOL has to be a string literal,
// since QStringLiteral accepts nothing else.
ProgramResult run(const QStringList& arguments)
{
    return runProgram(QStringLiteral(KORVANE_IMAGE_TOOL), arguments,
                      QProcessEnvironment::systemEnvironment(), 60000);
}

} // namespace

class TestImageTool : public QObject
{
    Q_OBJECT

private slots:
    void demoThenInfo();
    void buildFromDescription();
    void errors_data();
    void errors();

private:
    // Shared by demoThenInfo() and buildFromDescription(), which therefore use different file
    // names, and removed with the test object. errors() makes a folder of its own for each row, so
    // a file from one row cannot affect the next.
    QTemporaryDir m_dir;
};

void TestImageTool::demoThenInfo()
{
    QVERIFY(m_dir.isValid());
    const QString image = m_dir.filePath(QStringLiteral("demo.bin"));
    // The fixed time makes the demo's recordings, which are placed relative to it, the same on
    // every run, so that dates can be compared literally.
    const ProgramResult demo = run({"demo", image, "--now", "2024-05-06T10:30:00Z"});
    QCOMPARE(demo.exitCode, 0);
    QCOMPARE(QFileInfo(image).size(), qint64(4194304));

    const ProgramResult info = run({"info", image});
    QCOMPARE(info.exitCode, 0);
    const QStringList lines = info.outText().split('\n', Qt::SkipEmptyParts);
    // value() gives an empty string for a missing line, so short output fails the check with its
    // text shown instead of running past the list.
    QVERIFY2(lines.value(0).endsWith(QLatin1String("12 recording(s)")), qPrintable(info.outText()));
    QVERIFY2(lines.value(2).startsWith(
                 QLatin1String("field  0xf0000008  2024-05-02 08:55:10  9 readings, 9 s")),
             qPrintable(info.outText()));
    QVERIFY2(info.outText().contains(QLatin1String("audio  0xf0100008  2024-05-02 12:07:31")),
             qPrintable(info.outText()));
    // The newest recording ends at the given time: 1200 readings, 1199 s after its start.
    QVERIFY2(info.outText().contains(QLatin1String("2024-05-06 10:10:01  1200 readings, 1199 s")),
             qPrintable(info.outText()));
}

void TestImageTool::buildFromDescription()
{
    QVERIFY(m_dir.isValid());
    const QString description = m_dir.filePath(QStringLiteral("description.txt"));
    const QString image = m_dir.filePath(QStringLiteral("built.bin"));
    QFile file(description);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // The expected output follows from these lines: 1 + 1 + 100 readings make 102, and their steps
    // add up to 0 + 1 + 100 × 2 = 201 s. The audio line has 3 + 7000 samples, and 11:12 at +02:00
    // is 09:12 UTC. Blank lines and text after # are ignored.
    file.write("# two recordings\n"
               "field 2024-05-01T09:12:00Z 0:30:40 1:31:41 2:29:40*100   # a comment\n"
               "\n"
               "audio 2024-05-01T11:12:00+02:00 7f8081 7f*7000\n");
    // Closing flushes the text to disk; the tool runs as another process and would not see what is
    // still buffered here.
    file.close();

    const ProgramResult build = run({"build", description, image});
    QCOMPARE(build.exitCode, 0);
    const ProgramResult info = run({"info", image});
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.outText().contains(
                 QLatin1String("field  0xf0000008  2024-05-01 09:12:00  102 readings, 201 s")),
             qPrintable(info.outText()));
    QVERIFY2(info.outText().contains(
                 QLatin1String("audio  0xf0100008  2024-05-01 09:12:00  7003 samples, 1.0 s")),
             qPrintable(info.outText()));
}

void TestImageTool::errors_data()
{
    // An @ in an argument stands for the row's temporary folder, whose name is not known until
    // errors() runs. The output is named x.bin in the rows that have one, because errors() looks
    // for that name.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("description"); // written to description.txt when not empty
    QTest::addColumn<QString>("mentions");

    QTest::newRow("no command") << QStringList() << QByteArray() << "no command";
    QTest::newRow("unknown command")
        << QStringList{"show"} << QByteArray() << "unknown command 'show'";
    QTest::newRow("info without image") << QStringList{"info"} << QByteArray() << "usage";
    QTest::newRow("info of a missing image")
        << QStringList{"info", "@/missing.bin"} << QByteArray() << "does not exist";
    QTest::newRow("info of a short file")
        << QStringList{"info", "@/description.txt"} << QByteArray("field") << "exactly 4194304";
    QTest::newRow("bad demo time")
        << QStringList{"demo", "@/x.bin", "--now", "yesterday"} << QByteArray() << "yesterday";
    QTest::newRow("bad kind") << QStringList{"build", "@/description.txt", "@/x.bin"}
                              << QByteArray("\nvoice 2024-05-01T09:12:00Z 7f\n") << "line 2";
    QTest::newRow("bad time") << QStringList{"build", "@/description.txt", "@/x.bin"}
                              << QByteArray("field noon 1:2:3\n") << "start time";
    QTest::newRow("bad reading") << QStringList{"build", "@/description.txt", "@/x.bin"}
                                 << QByteArray("field 2024-05-01T09:12:00Z 1:2\n") << "'1:2'";
    QTest::newRow("bad step") << QStringList{"build", "@/description.txt", "@/x.bin"}
                              << QByteArray("field 2024-05-01T09:12:00Z 0:1:1 0:2:2\n")
                              << "time step 0";
    QTest::newRow("audio 255") << QStringList{"build", "@/description.txt", "@/x.bin"}
                               << QByteArray("audio 2024-05-01T09:12:00Z 7fff\n") << "code 255";
    // 4000000 samples are more than the 48 sectors of the audio area, 3145728 bytes, could hold
    // even without headers.
    QTest::newRow("does not fit") << QStringList{"build", "@/description.txt", "@/x.bin"}
                                  << QByteArray("audio 2024-05-01T09:12:00Z 7f*4000000\n")
                                  << "does not fit";
}

void TestImageTool::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, description);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!description.isEmpty()) {
        // Closed at the end of this block, before the tool is started.
        QFile file(dir.filePath(QStringLiteral("description.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(description);
    }
    for (QString& argument : arguments)
        argument.replace(QLatin1String("@"), dir.path());

    const ProgramResult result = run(arguments);
    // Wrong usage, unreadable input and bad descriptions share exit code 1; the text on the error
    // output is what tells them apart.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errText().contains(mentions), qPrintable(result.errText()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.bin")))); // no half-made image
}

QTEST_GUILESS_MAIN(TestImageTool)
#include "tst_imagetool.moc"
