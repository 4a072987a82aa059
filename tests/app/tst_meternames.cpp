// SPDX-License-Identifier: GPL-3.0-or-later
// The meters' names in the window's choice of meter come from the archive this run uses: the
// one KORVANE_ARCHIVE gives, else the saved one, else the default file; and from another archive
// once the user has chosen another.

#include "MeterNames.h"

#include "Archive.h"
#include "ArchiveLocation.h"
#include "ArchiveSettings.h"
#include "TestSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr quint32 Barcode = 4711023;

} // namespace

class MeterNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void namesComeFromTheArchiveInUse_data();
    void namesComeFromTheArchiveInUse();
    void followsTheUsersChoiceOfArchive();

private:
    QString archiveNaming(const QString& file, const QString& name);

    QTemporaryDir m_folder;
    QString m_bench;
    QString m_field;
};

QString MeterNamesTest::archiveNaming(const QString& file, const QString& name)
{
    const QString path = m_folder.filePath(file);
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::parse(path, &location, &error))
        return QString();
    Archive archive;
    if (!archive.open(location) || !archive.setMeter(Barcode, name, std::nullopt))
        return QString();
    return path;
}

void MeterNamesTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    keepSettingsIn(m_folder.filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    m_bench = archiveNaming(QStringLiteral("bench.sqlite"), QStringLiteral("Bench meter"));
    m_field = archiveNaming(QStringLiteral("field.sqlite"), QStringLiteral("Field meter"));
    QVERIFY(!m_bench.isEmpty() && !m_field.isEmpty());
}

void MeterNamesTest::init()
{
    qunsetenv("KORVANE_ARCHIVE");
    QSettings().remove(QString::fromLatin1(ArchiveSettings::LocationKey));
}

void MeterNamesTest::namesComeFromTheArchiveInUse_data()
{
    QTest::addColumn<QString>("given"); // KORVANE_ARCHIVE; "bench"/"field" name the archives
    QTest::addColumn<QString>("saved"); // the settings' location
    QTest::addColumn<QString>("name");

    QTest::newRow("saved") << ""
                           << "bench"
                           << "Bench meter";
    QTest::newRow("given for this run") << "field"
                                        << "bench"
                                        << "Field meter";
    // A location this run cannot use is passed over, as the settings dialog passes it over.
    QTest::newRow("given but unusable") << "postgresql://host:70000/korvane"
                                        << "field"
                                        << "Field meter";
    QTest::newRow("default file, not made yet") << ""
                                                << ""
                                                << "";
    QTest::newRow("server: not asked from the window's thread") << "postgresql://127.0.0.1/korvane"
                                                                << "bench"
                                                                << "";
}

void MeterNamesTest::namesComeFromTheArchiveInUse()
{
    QFETCH(QString, given);
    QFETCH(QString, saved);
    QFETCH(QString, name);

    const auto path = [this](const QString& text) {
        return text == QLatin1String("bench")   ? m_bench
               : text == QLatin1String("field") ? m_field
                                                : text;
    };
    if (!given.isEmpty())
        qputenv("KORVANE_ARCHIVE", path(given).toUtf8());
    QSettings().setValue(QString::fromLatin1(ArchiveSettings::LocationKey), path(saved));

    MeterNames names;
    QCOMPARE(names.nameOf(Barcode), name);
    QCOMPARE(names.nameOf(Barcode + 1), QString());
}

// The user picks another archive in the settings dialog while the program runs: the names are
// that archive's from then on.
void MeterNamesTest::followsTheUsersChoiceOfArchive()
{
    QSettings().setValue(QString::fromLatin1(ArchiveSettings::LocationKey), m_bench);
    MeterNames names;
    QCOMPARE(names.nameOf(Barcode), QStringLiteral("Bench meter"));
    QSettings().setValue(QString::fromLatin1(ArchiveSettings::LocationKey), m_field);
    QCOMPARE(names.nameOf(Barcode), QStringLiteral("Field meter"));
}

QTEST_MAIN(MeterNamesTest)
#include "tst_meternames.moc"
