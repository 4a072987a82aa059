// SPDX-License-Identifier: GPL-3.0-or-later
// The presenter tells the screens which pane shows the selected recording; the clipboard object
// carries text to and from the system clipboard.

#include "AudioDataEntry.h"
#include "Clipboard.h"
#include "DataEntryPresenter.h"
#include "FieldDataEntry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Given in UTC outright, so the entries built from it do not depend on the time zone of the
// machine that runs the tests.
const QDateTime Stamp(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);

// An entry of a type the screens have no pane for.
class UndefinedEntry : public DataEntry
{
public:
    // The first argument is a type code for which presenterMode expects the presenter to answer
    // Unknown.
    UndefinedEntry() : DataEntry(0x7E, Stamp, 0x1000) {}

protected:
    // The tests here never deliver a recording to this entry, so there is nothing to take in.
    void onDataAvailable(QByteArray, bool) override {}
};

// Names an entry in a row of the data table without building it there. The test function builds it
// with makeEntry, so that each row has a fresh entry with an owner.
enum class Kind
{
    None,
    Field,
    Audio,
    Undefined
};

// The caller owns the result. Kind::None gives a null pointer, which stands for writing null to
// the presenter.
std::unique_ptr<DataEntry> makeEntry(Kind kind)
{
    switch (kind) {
    case Kind::Field:
        return std::make_unique<FieldDataEntry>(Stamp, 0x1000, true);
    case Kind::Audio:
        return std::make_unique<AudioDataEntry>(Stamp, 0x1000);
    case Kind::Undefined:
        return std::make_unique<UndefinedEntry>();
    case Kind::None:
        break;
    }
    return nullptr;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a Kind inside a QVariant. It has to stand at global
// scope, outside the unnamed namespace, and ahead of the first use as a column type.
Q_DECLARE_METATYPE(Kind)

class PresentationTest : public QObject
{
    Q_OBJECT

private slots:
    void presenterStartsWithNothing();
    void presenterMode_data();
    void presenterMode();
    void presenterEmitsOnEveryWrite();
    void presenterForgetsADestroyedEntry();

    void clipboardRoundTrip();
    void clipboardFollowsOtherWriters();
    void clipboardClear();
};

void PresentationTest::presenterStartsWithNothing()
{
    DataEntryPresenter presenter;
    QCOMPARE(presenter.mode(), DataEntryPresenter::Nothing);
    QCOMPARE(presenter.dataEntry(), nullptr);
    QCOMPARE(presenter.fieldDataEntry(), nullptr);
    QCOMPARE(presenter.audioDataEntry(), nullptr);
}

// Builds eight rows: three through dataEntry, two through each of the typed properties, and one
// for the undefined type. A typed property gets no row for the other kind of entry, since a
// pointer of that class could not be handed to it.
void PresentationTest::presenterMode_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("property"); // the one written
    QTest::addColumn<int>("mode");

    for (const QByteArray property : {"dataEntry", "fieldDataEntry", "audioDataEntry"}) {
        const char* p = property.constData();
        if (property != "audioDataEntry")
            QTest::addRow("field through %s", p)
                << Kind::Field << property << int(DataEntryPresenter::Field);
        if (property != "fieldDataEntry")
            QTest::addRow("audio through %s", p)
                << Kind::Audio << property << int(DataEntryPresenter::Audio);
        QTest::addRow("null through %s", p)
            << Kind::None << property << int(DataEntryPresenter::Nothing);
    }
    QTest::addRow("undefined type")
        << Kind::Undefined << QByteArray("dataEntry") << int(DataEntryPresenter::Unknown);
}

void PresentationTest::presenterMode()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, property);
    QFETCH(int, mode);

    // Declared ahead of the presenter, so it is destroyed after it: the entry outlives the
    // presenter that points to it.
    const std::unique_ptr<DataEntry> entry = makeEntry(kind);
    DataEntryPresenter presenter;
    // Start from another selection, so that the write has something to replace.
    FieldDataEntry previous(Stamp, 0x2000, false);
    presenter.setDataEntry(&previous);

    // Written as the screens write it: through the property system.
    QVariant value;
    // The variant must hold a pointer of the class that the property is declared with. For
    // Kind::None the cast of null is null, so the variant still holds a typed null pointer and not
    // an invalid value.
    if (property == "fieldDataEntry")
        value = QVariant::fromValue(qobject_cast<FieldDataEntry*>(entry.get()));
    else if (property == "audioDataEntry")
        value = QVariant::fromValue(qobject_cast<AudioDataEntry*>(entry.get()));
    else
        value = QVariant::fromValue(entry.get());
    // False for a name the class does not declare: QObject then only adds a dynamic property, and
    // the presenter itself would be left unchanged.
    QVERIFY(presenter.setProperty(property.constData(), value));

    QCOMPARE(int(presenter.mode()), mode);
    QCOMPARE(presenter.property("mode").toInt(), mode);
    QCOMPARE(presenter.dataEntry(), entry.get());
    // The typed getters must agree with the kind whichever property was written, so a field entry
    // written through dataEntry also shows up here, and the audio getter is null for it.
    QCOMPARE(presenter.fieldDataEntry(),
             kind == Kind::Field ? static_cast<FieldDataEntry*>(entry.get()) : nullptr);
    QCOMPARE(presenter.audioDataEntry(),
             kind == Kind::Audio ? static_cast<AudioDataEntry*>(entry.get()) : nullptr);
}

// Each write is announced, even one that changes nothing: five writes, five signals, although the
// second, third and fifth repeat the value already held.
void PresentationTest::presenterEmitsOnEveryWrite()
{
    AudioDataEntry entry(Stamp, 0x1000);
    DataEntryPresenter presenter;
    QSignalSpy changed(&presenter, &DataEntryPresenter::dataEntryChanged);

    presenter.setDataEntry(&entry);
    presenter.setDataEntry(&entry);
    presenter.setAudioDataEntry(&entry);
    presenter.setDataEntry(nullptr);
    presenter.setDataEntry(nullptr);
    QCOMPARE(changed.count(), 5);
}

// The presenter does not own its entry, so it has to let go of it when the entry is destroyed, and
// to tell the screens.
void PresentationTest::presenterForgetsADestroyedEntry()
{
    auto entry = std::make_unique<FieldDataEntry>(Stamp, 0x1000, false);
    DataEntryPresenter presenter;
    presenter.setDataEntry(entry.get());
    // Spied only after the entry is set, so the one signal counted below is that of the
    // destruction.
    QSignalSpy changed(&presenter, &DataEntryPresenter::dataEntryChanged);

    // What the screens see when they follow the signal.
    DataEntryPresenter::PresenterMode seen = DataEntryPresenter::Field;
    connect(&presenter, &DataEntryPresenter::dataEntryChanged, this,
            [&] { seen = presenter.mode(); });
    entry.reset();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(seen, DataEntryPresenter::Nothing);
    QCOMPARE(presenter.dataEntry(), nullptr);
    QCOMPARE(presenter.fieldDataEntry(), nullptr);

    // A replaced entry no longer speaks to the presenter.
    auto first = std::make_unique<FieldDataEntry>(Stamp, 0x1000, false);
    AudioDataEntry second(Stamp, 0x2000);
    presenter.setDataEntry(first.get());
    presenter.setDataEntry(&second);
    // Both writes above were counted, so the count starts afresh before the replaced entry is
    // destroyed.
    changed.clear();
    first.reset();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(presenter.mode(), DataEntryPresenter::Audio);
}

// The tabs and the line ends of a table must come back unchanged by three ways: the getter, the
// property, and the system clipboard itself.
void PresentationTest::clipboardRoundTrip()
{
    Clipboard clipboard;
    QSignalSpy changed(&clipboard, &Clipboard::dataChanged);
    const QString text = QStringLiteral("Date\tTime\tE-Field\r\n04-05-2026\t11:00:00\t12.5\r\n");

    clipboard.setText(text);
    // Runs the event loop for up to five seconds, as the notice need not arrive within setText. At
    // least one is asked for, not an exact number.
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
    QCOMPARE(clipboard.getText(), text);
    QCOMPARE(clipboard.property("text").toString(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
}

void PresentationTest::clipboardFollowsOtherWriters()
{
    Clipboard clipboard;
    QSignalSpy changed(&clipboard, &Clipboard::dataChanged);
    // Written past the Clipboard object, which must notice the change all the same.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"), QClipboard::Clipboard);
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
    QCOMPARE(clipboard.getText(), QStringLiteral("from elsewhere"));
}

void PresentationTest::clipboardClear()
{
    Clipboard clipboard;
    clipboard.setText(QStringLiteral("something"));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard.getText(), QStringLiteral("something"), 5000);

    // Made after the first text could be read back, so signals sent before that are not counted
    // for the reset.
    QSignalSpy changed(&clipboard, &Clipboard::dataChanged);
    // RESET of the text property, as a QML `text = undefined` does it.
    const QMetaProperty textProperty =
        clipboard.metaObject()->property(clipboard.metaObject()->indexOfProperty("text"));
    // True only if the property declares a RESET function.
    QVERIFY(textProperty.reset(&clipboard));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
    QCOMPARE(clipboard.getText(), QString());
}

// Creates the GUI application object, without which there is no system clipboard to ask.
QTEST_MAIN(PresentationTest)
#include "tst_presentation.moc"
