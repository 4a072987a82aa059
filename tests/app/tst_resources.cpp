// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resource bundle: the documents the start-up loads, the icon and the icon font
// with the names of the glyphs the screens ask for.

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

// The tests share one instance of the icon font's QML wrapper and the table of glyphs read from
// it. Both are set up once in initTestCase and only read afterwards; if that fails, Qt Test runs
// none of the others.
class ResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void bundleLayout();
    void iconHoldsEverySize();
    void wrapperLoadsTheFont();
    void glyphsAreThoseOfTheFontPackage();
    void everyGlyphTheScreensUseIsMapped();

private:
    // The wrapper's icons: from a name such as fa_plug to a string that holds the one character to
    // draw.
    QVariantMap m_icons;
    std::unique_ptr<QObject> m_wrapper;
    QQmlEngine m_engine;
};

void ResourcesTest::initTestCase()
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick 2.5\n"
                      "import \"qrc:/FontAwesome\" as FontAwesome\n"
                      "FontAwesome.FontAwesome {}\n",
                      QUrl(QStringLiteral("qrc:/test.qml")));
    m_wrapper.reset(component.create());
    QVERIFY2(m_wrapper, qPrintable(component.errorString()));
    // A property that is missing or cannot be turned into a map gives an empty one. The next check
    // catches that, as the loops over the icons would otherwise pass without testing anything.
    m_icons = m_wrapper->property("icons").toMap();
    QVERIFY(!m_icons.isEmpty());
}

void ResourcesTest::bundleLayout()
{
    QVERIFY(QFile::exists(QStringLiteral(":/main.qml")));
    QVERIFY(QFile::exists(QStringLiteral(":/icon.ico")));
    QVERIFY(QFile::exists(QStringLiteral(":/FontAwesome/Font.ttf")));
    QVERIFY(QFile::exists(QStringLiteral(":/FontAwesome/FontAwesome.qml")));
    // A resource folder exists only through the files in it, so this also says that it is not
    // empty.
    QVERIFY(QFileInfo(QStringLiteral(":/Views")).isDir());
    QVERIFY(QFileInfo(QStringLiteral(":/Controls")).isDir());

    // The vendor's address is the build's, whole, with the two fixed paths behind it.
    QFile vendor(QStringLiteral(":/Vendor.js"));
    QVERIFY(vendor.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(vendor.readAll());
    // The macro is a string literal that the compiler joins with its neighbours. The closing quote
    // is part of the search, so an address with anything added at its end does not match.
    QVERIFY2(script.contains(QStringLiteral("var siteUrl = \"" KORVANE_VENDOR_URL "\"")),
             qPrintable(script));
    QVERIFY(script.contains(QStringLiteral("\"/installer/VERSION\"")));
    QVERIFY(script.contains(QStringLiteral("\"/installer/KorvaneSetup.exe\"")));
}

void ResourcesTest::iconHoldsEverySize()
{
    QImageReader reader(QStringLiteral(":/icon.ico"));
    QCOMPARE(QString(reader.format()), QStringLiteral("ico"));
    QCOMPARE(reader.imageCount(), 4);
    QList<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        // Checked ahead of the pixels: an image without an alpha channel counts as opaque
        // throughout, and the corner check would then fail with a less telling message.
        QVERIFY(image.hasAlphaChannel());
        // Drawn, not blank: the corners are clear and the middle is not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) > 0);
        // The width is enough, since the image was found to be square above.
        sizes << image.width();
    }
    // The order of the images within the file is free; only the set of sizes counts.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{16, 32, 48, 256}));
}

void ResourcesTest::wrapperLoadsTheFont()
{
    // The font may finish loading after the wrapper is created, so the event loop gets up to five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(m_wrapper->property("loaded").toBool(), 5000);
    const QString family = m_wrapper->property("family").toString();
    QCOMPARE(family, QStringLiteral("FontAwesome"));
    QVERIFY(QFontDatabase().families().contains(family));

    QFile font(QStringLiteral(":/FontAwesome/Font.ttf"));
    QVERIFY(font.open(QIODevice::ReadOnly));
    // Built from the bundle's own bytes, so a font of the same name installed on the machine
    // cannot supply a missing glyph. The pixel size has no bearing on which characters are
    // covered.
    const QRawFont raw(font.readAll(), 14);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), family);
    for (auto it = m_icons.cbegin(); it != m_icons.cend(); ++it) {
        const QString glyph = it.value().toString();
        // Exactly one UTF-16 unit, which is what lets this test and the next one look at the first
        // character alone.
        QCOMPARE(glyph.size(), 1);
        QVERIFY2(raw.supportsCharacter(glyph.at(0)),
                 qPrintable(QString("the font has no glyph for %1").arg(it.key())));
    }
}

// Compares the wrapper's table with the stylesheet of the installed font package, name by name and
// code by code. Without that package the test is skipped, not failed.
void ResourcesTest::glyphsAreThoseOfTheFontPackage()
{
    QFile less(QStringLiteral(FONTAWESOME_VARIABLES_LESS));
    if (!less.open(QIODevice::ReadOnly))
        QSKIP("The font package's stylesheet variables.less is not installed");
    // @fa-var-cloud-download: "\f0ed";
    const QRegularExpression variable(
        QStringLiteral("^@fa-var-([a-z0-9-]+):\\s*\"\\\\([0-9a-f]+)\";"),
        QRegularExpression::MultilineOption);
    QHash<QString, uint> codePoints;
    auto matches = variable.globalMatch(QString::fromUtf8(less.readAll()));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        codePoints.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    // If the stylesheet's layout no longer fits the pattern, it shows here and not as a misleading
    // report of a missing icon.
    QVERIFY(codePoints.size() > 500);

    for (auto it = m_icons.cbegin(); it != m_icons.cend(); ++it) {
        QString name = it.key();
        QVERIFY2(name.startsWith(QStringLiteral("fa_")), qPrintable(name));
        // From the wrapper's spelling to the stylesheet's: fa_cloud_download loses its first three
        // characters and becomes cloud-download.
        name = name.mid(3).replace('_', '-');
        QVERIFY2(codePoints.contains(name),
                 qPrintable(QString("no icon %1 in FontAwesome 4").arg(name)));
        QCOMPARE(uint(it.value().toString().at(0).unicode()), codePoints.value(name));
    }
}

void ResourcesTest::everyGlyphTheScreensUseIsMapped()
{
    // Finds only names written out after "icons."; a name put together at run time is not seen.
    const QRegularExpression use(QStringLiteral("icons\\.(fa_[a-z0-9_]+)"));
    QSet<QString> used;
    // Starts at the root of the resources and goes through all folders below, so a new screen is
    // covered without a change here.
    QDirIterator documents(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
    while (documents.hasNext()) {
        QFile document(documents.next());
        QVERIFY(document.open(QIODevice::ReadOnly));
        auto matches = use.globalMatch(QString::fromUtf8(document.readAll()));
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            used.insert(name);
            QVERIFY2(m_icons.contains(name), qPrintable(QString("%1 uses %2, which the wrapper "
                                                                "does not map")
                                                            .arg(document.fileName(), name)));
        }
    }
    // The screens do use glyphs; an empty scan would prove nothing.
    QVERIFY(used.contains(QStringLiteral("fa_plug")));
}

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
