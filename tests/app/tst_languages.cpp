// SPDX-License-Identifier: GPL-3.0-or-later
// Which language the window speaks: the translation follows the locale's language (any German
// locale gets German), and a locale the program has no translation for, or the C locale of
// scripts and tests, leaves the English texts untouched.

#include "Translations.h"
#include "UdevRule.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTest>

class LanguagesTest : public QObject
{
    Q_OBJECT

private slots:
    void followsTheLocale_data();
    void followsTheLocale();
    void carriesQtsOwnTexts();
};

void LanguagesTest::followsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("connected");
    QTest::addColumn<QString>("heading");

    QTest::newRow("German") << "de_DE" << true << "Verbunden"
                            << "dd.MM.yyyy";
    QTest::newRow("Austrian German") << "de_AT" << true << "Verbunden"
                                     << "dd.MM.yyyy";
    QTest::newRow("Swiss German") << "de_CH" << true << "Verbunden"
                                  << "dd.MM.yyyy";
    QTest::newRow("C") << "C" << false << "Connected"
                       << "dd-MM-yyyy";
    QTest::newRow("English") << "en_GB" << false << "Connected"
                             << "dd-MM-yyyy";
    QTest::newRow("French, not translated") << "fr_FR" << false << "Connected"
                                            << "dd-MM-yyyy";
}

void LanguagesTest::followsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, connected);
    QFETCH(QString, heading);

    // Each row starts from English: the translations go with their owner.
    Translations translations;
    QCOMPARE(translations.install(QLocale(locale)), translated);
    QCOMPARE(QCoreApplication::translate("main", "Connected"), connected);
    QCOMPARE(QCoreApplication::translate("ListGroup", "dd-MM-yyyy"), heading);
    QCOMPARE(QCoreApplication::translate("FieldStatisticsSummary", "No readings"),
             translated ? QStringLiteral("Keine Messwerte") : QStringLiteral("No readings"));
    // The libraries' texts that the window shows: why a meter cannot be opened.
    QVERIFY(UdevRule::openProblem(QStringLiteral("/etc/udev/rules.d/70-korvane.rules"), QString())
                .startsWith(translated ? QStringLiteral("Ein Messgerät ist angeschlossen")
                                       : QStringLiteral("A meter is attached")));
}

// Where the program carries Qt's own German texts (the Windows build, whose Qt has none), the
// dialogs' standard buttons speak German with the window.
void LanguagesTest::carriesQtsOwnTexts()
{
    if (!QFile::exists(QStringLiteral(":/translations/qtbase_de.qm")))
        QSKIP("this build takes Qt's texts from the system's Qt");
    Translations translations;
    QVERIFY(translations.install(QLocale(QStringLiteral("de_DE"))));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

QTEST_GUILESS_MAIN(LanguagesTest)
#include "tst_languages.moc"
