// SPDX-License-Identifier: GPL-3.0-or-later
// The version file parser: what it accepts, what it hands over, and every way a file is
// malformed.

#include <VersionFile.h>

#include <QtTest>

namespace {
// Forty hexadecimal digits, the length the parser demands. It contains letters, so toUpper()
// really changes it, and its first 39 digits serve to build ids that are wrong in one respect
// only.
const QByteArray Id = "3f5c9a0d2b7e4c1a8f6d0e9b2c4a7f1e5d3b8c6a";
} // namespace

// Feeds small files to VersionFile::parse() and checks the result. Qt Test runs the private slots;
// a slot ending in _data fills a table, and the slot of the same name without that ending then
// runs once for each row. parse() covers validity, id and name, version() the release number. A
// rejected row starts, where possible, from a file that would pass and spoils one thing, so a
// failure points at one rule.
class TestVersionFile : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void version_data();
    void version();
};

void TestVersionFile::parse_data()
{
    // The values of a row follow the order of these columns, and parse() fetches them by these
    // names and types; change both places together.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");

    const QString id = QString::fromLatin1(Id);
    QTest::newRow("plain") << "id=" + Id + "\nname=2.4.3\n" << true << id << "2.4.3";
    QTest::newRow("name first, no final line end")
        << "name=2.4.3\nid=" + Id << true << id << "2.4.3";
    // The indented "# id=0" must be skipped as a comment. Read as a key, it would be a second id,
    // and one of the wrong length.
    QTest::newRow("comments and blank lines")
        << "# Latest release\n\n   \n  # id=0\nid=" + Id + "\n\nname=2.4.3\n"
        << true << id << "2.4.3";
    QTest::newRow("Windows line ends") << "id=" + Id + "\r\nname=2.4.3\r\n"
                                       << true << id << "2.4.3";
    // Blanks and tabs are dropped at the edges of keys and values. A tab inside a name is refused
    // further down.
    QTest::newRow("blanks around keys and values") << " id =\t" + Id + " \n\tname = 2.4.3\t\n"
                                                   << true << id << "2.4.3";
    QTest::newRow("id in capitals is handed over in lower case")
        << "id=" + Id.toUpper() + "\nname=2.4.3\n"
        << true << id << "2.4.3";
    // Only the first "=" separates key from value, so "notes=a=b" is a well-formed line with an
    // unknown key.
    QTest::newRow("other keys are ignored")
        << "id=" + Id + "\nname=2.4.3\ndate=2024-05-01\nnotes=a=b\n"
        << true << id << "2.4.3";
    QTest::newRow("name with single spaces") << "id=" + Id + "\nname=2.5 beta 1\n"
                                             << true << id << "2.5 beta 1";
    // The longest name allowed; the row with 33 characters below is the other side of the limit.
    QTest::newRow("name of 32 characters") << "id=" + Id + "\nname=" + QByteArray(32, 'n') + "\n"
                                           << true << id << QString(32, QLatin1Char('n'));

    QTest::newRow("empty") << QByteArray() << false << QString() << QString();
    // The QByteArray() around a lone literal is needed: Qt Test stores a plain string literal as a
    // QString, which does not fit the column's type.
    QTest::newRow("no id") << QByteArray("name=2.4.3\n") << false << QString() << QString();
    QTest::newRow("no name") << "id=" + Id + "\n" << false << QString() << QString();
    QTest::newRow("empty name") << "id=" + Id + "\nname=\n" << false << QString() << QString();
    QTest::newRow("name of 33 characters") << "id=" + Id + "\nname=" + QByteArray(33, 'n') + "\n"
                                           << false << QString() << QString();
    QTest::newRow("name with a double space") << "id=" + Id + "\nname=2.4  3\n"
                                              << false << QString() << QString();
    QTest::newRow("name with a tab") << "id=" + Id + "\nname=2.4\t3\n"
                                     << false << QString() << QString();
    QTest::newRow("id of 39 digits") << "id=" + Id.left(39) + "\nname=2.4.3\n"
                                     << false << QString() << QString();
    QTest::newRow("id of 41 digits") << "id=" + Id + "0\nname=2.4.3\n"
                                     << false << QString() << QString();
    // 39 digits and a "g" make 40 characters, so the length is right and only the last digit can
    // be the reason.
    QTest::newRow("id not hexadecimal") << "id=" + Id.left(39) + "g\nname=2.4.3\n"
                                        << false << QString() << QString();
    // A repeated key is refused even when both lines carry the same value.
    QTest::newRow("second id") << "id=" + Id + "\nid=" + Id + "\nname=2.4.3\n"
                               << false << QString() << QString();
    QTest::newRow("second name") << "id=" + Id + "\nname=2.4.3\nname=2.4.4\n"
                                 << false << QString() << QString();
    // Id and name are complete here, so the stray last line alone makes the file malformed.
    QTest::newRow("line without =") << "id=" + Id + "\nname=2.4.3\nlatest\n"
                                    << false << QString() << QString();
    QTest::newRow("no key") << "id=" + Id + "\nname=2.4.3\n=x\n" << false << QString() << QString();
    QTest::newRow("keys are case-sensitive") << "ID=" + Id + "\nname=2.4.3\n"
                                             << false << QString() << QString();
    // A carriage return is accepted as part of a line end, as in the row with Windows line ends,
    // but not within a value.
    QTest::newRow("carriage return inside a line") << "id=" + Id + "\nname=2.4\r.3\n"
                                                   << false << QString() << QString();
    // Built with a length, because appending the literal "\0" would stop at the NUL and add
    // nothing.
    QTest::newRow("NUL byte") << "id=" + Id + "\nname=2.4.3\n" + QByteArray(1, '\0') << false
                              << QString() << QString();
    // Comments are skipped for their meaning, not for their bytes: an escape character in one
    // still spoils the file.
    QTest::newRow("control character in a comment") << "# \x1b[31m\nid=" + Id + "\nname=2.4.3\n"
                                                    << false << QString() << QString();
    QTest::newRow("not ASCII") << "id=" + Id + "\nname=2.4.3 \xc3\xa9t\xc3\xa9\n"
                               << false << QString() << QString();
    QTest::newRow("HTML error page")
        << QByteArray("<html><body>Not Found</body></html>\n") << false << QString() << QString();

    // The text so far has 44 + 11 + 1 = 56 bytes. Adding MaximumSize - 57 times "x" and a line end
    // gives exactly MaximumSize.
    QByteArray longest = "id=" + Id + "\nname=2.4.3\n#";
    longest += QByteArray(VersionFile::MaximumSize - longest.size() - 1, 'x') + "\n";
    QTest::newRow("exactly the size limit") << longest << true << id << "2.4.3";
    // The extra byte is only an empty line, which is allowed elsewhere, so the size alone must
    // cause the refusal.
    QTest::newRow("one byte over the size limit") << longest + "\n"
                                                  << false << QString() << QString();
}

void TestVersionFile::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QString, id);
    QFETCH(QString, name);

    const VersionFile file = VersionFile::parse(content);
    QCOMPARE(file.isValid(), valid);
    // An error text is present exactly when the file is invalid.
    QCOMPARE(file.error().isEmpty(), valid);
    if (!valid)
        return;
    QCOMPARE(file.id(), id);
    QCOMPARE(file.name(), name);
}

// The release's version number: the "version" key, or, in files without it, the name when it
// is a number. A bad version makes the file malformed; a name that is no number announces none.
void TestVersionFile::version_data()
{
    QTest::addColumn<QByteArray>("lines"); // after the id
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version"); // empty: the file announces none

    QTest::newRow("name only, a number") << QByteArray("name=2.4.3\n") << true << "2.4.3";
    QTest::newRow("name only, not a number") << QByteArray("name=2.5 beta 1\n") << true << "";
    QTest::newRow("name only, a number with a suffix")
        << QByteArray("name=2.4.3-rc1\n") << true << "";
    QTest::newRow("version key") << QByteArray("name=Spring\nversion=2.5.0\n") << true << "2.5.0";
    // The name is a number too, and stands last, yet the version key wins.
    QTest::newRow("version key before the name, blanks around")
        << QByteArray("version = 10.0.12 \nname=2.4.3\n") << true << "10.0.12";
    QTest::newRow("one part") << QByteArray("name=x\nversion=3\n") << true << "3";
    // Both limits at once. Nine digits always fit the int that QVersionNumber keeps for each part.
    QTest::newRow("eight parts, nine digits each")
        << QByteArray("name=x\nversion=1.2.3.4.5.6.7.999999999\n") << true
        << "1.2.3.4.5.6.7.999999999";
    // Parts are read as decimal: 010 is 10, not octal 8.
    QTest::newRow("leading zeros are numbers")
        << QByteArray("name=x\nversion=02.04.010\n") << true << "2.4.10";

    QTest::newRow("second version")
        << QByteArray("name=x\nversion=2.5\nversion=2.6\n") << false << "";
    // An empty version key does not fall back to the name, although 2.4.3 would be a number.
    QTest::newRow("empty version") << QByteArray("name=2.4.3\nversion=\n") << false << "";
    QTest::newRow("nine parts") << QByteArray("name=x\nversion=1.2.3.4.5.6.7.8.9\n") << false << "";
    // 1234567890 would still fit an int; the rule counts digits, not the value.
    QTest::newRow("a part of ten digits")
        << QByteArray("name=x\nversion=2.4.1234567890\n") << false << "";
    QTest::newRow("empty part") << QByteArray("name=x\nversion=2..4\n") << false << "";
    QTest::newRow("trailing point") << QByteArray("name=x\nversion=2.4.\n") << false << "";
    QTest::newRow("sign") << QByteArray("name=x\nversion=-2.4\n") << false << "";
    QTest::newRow("letters") << QByteArray("name=x\nversion=2.4b\n") << false << "";
}

void TestVersionFile::version()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, valid);
    QFETCH(QString, version);

    // The id line is put in front here, so the rows hold only what matters for the version.
    const VersionFile file = VersionFile::parse("id=" + Id + "\n" + lines);
    // Prints the parser's own reason when a row fails, where comparing two booleans would not.
    QVERIFY2(file.isValid() == valid, qPrintable(file.error()));
    // A null QVersionNumber turns into an empty string, which is how "" in the table stands for no
    // version.
    if (valid)
        QCOMPARE(file.version().toString(), version);
}

QTEST_GUILESS_MAIN(TestVersionFile)
#include "tst_versionfile.moc"
