// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages of the console programs list exactly the options that their --help lists.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Option names ("-l", "--log") in a text: a dash or two, not inside a word.
QSet<QString> optionNames(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("(?<![\\w-])--?[A-Za-z?][\\w-]*"));
    QSet<QString> names;
    auto matches = name.globalMatch(text);
    while (matches.hasNext())
        names.insert(matches.next().captured());
    return names;
}

// The names in the first column of the "Options:" part of Qt's help text.
QSet<QString> helpOptions(const QString& help)
{
    QSet<QString> names;
    bool inOptions = false;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Options:")) {
            inOptions = true;
            continue;
        }
        if (inOptions && !line.startsWith(QLatin1Char(' ')))
            break;
        // "  -l, --log <logLevel>  Specify ...": the column ends at the first double blank.
        const QString column = line.trimmed().section(QStringLiteral("  "), 0, 0);
        if (inOptions && column.startsWith(QLatin1Char('-')))
            names.unite(optionNames(column));
    }
    return names;
}

// The names in the tag lines (the line after .TP) of the OPTIONS section of a man page.
QSet<QString> manOptions(const QString& page)
{
    QSet<QString> names;
    bool inOptions = false;
    bool tagNext = false;
    for (QString line : page.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH"))) {
            inOptions = line == QLatin1String(".SH OPTIONS");
            continue;
        }
        if (!inOptions)
            continue;
        if (line.startsWith(QLatin1String(".TP"))) {
            tagNext = true;
            continue;
        }
        if (tagNext) {
            line.replace(QLatin1String("\\-"), QLatin1String("-"));
            line.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
            names.unite(optionNames(line));
            tagNext = false;
        }
    }
    return names;
}

QString sorted(const QSet<QString>& names)
{
    QStringList list = names.values();
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

class ManPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void optionsMatchHelp_data();
    void optionsMatchHelp();
};

void ManPagesTest::optionsMatchHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::newRow("korvane-diagnostics") << QStringLiteral(DIAGNOSTICS_PROGRAM)
                                         << QStringLiteral(MAN_FOLDER "/korvane-diagnostics.1");
    QTest::newRow("korvane-cli") << QStringLiteral(KORVANE_CLI)
                                 << QStringLiteral(MAN_FOLDER "/korvane-cli.1");
}

void ManPagesTest::optionsMatchHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, page);

    QProcess process;
    process.start(program, {QStringLiteral("--help")});
    QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 0);
    const QSet<QString> help = helpOptions(QString::fromUtf8(process.readAllStandardOutput()));
    QVERIFY2(help.contains(QStringLiteral("--help")), "no options in the help text");

    QFile file(page);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QString manual = QString::fromUtf8(file.readAll());
    const QString name = QFileInfo(page).completeBaseName();
    QVERIFY2(manual.contains(QStringLiteral(".SH NAME\n") +
                             QString(name).replace(QLatin1String("-"), QLatin1String("\\-")) +
                             QStringLiteral(" \\-")),
             "the NAME section does not name the program");

    QCOMPARE(sorted(manOptions(manual)), sorted(help));
}

QTEST_GUILESS_MAIN(ManPagesTest)
#include "tst_manpages.moc"
