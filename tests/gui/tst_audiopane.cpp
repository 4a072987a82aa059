// SPDX-License-Identifier: GPL-3.0-or-later
// The audio pane: a voice note loads, plays, stops and is saved as a WAV file; playback stops when
// another recording or view is shown; without a sound output the pane says so. The run says
// through KORVANE_GUI_AUDIO whether a sound server is running ("device") or not ("none").

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "AudioDataEntry.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// Drives the window through the screen driver and compares three things: what the pane shows, the
// player's properties and signals, and the voice note's own entry. The playing, stopping and
// saving slots each wait for the index, find a voice note and select its row themselves, so none
// needs the selection another left behind. They wait for the entry to load before they use its
// sound or its buttons. Switching away and the Space key can only be tested with a sound output
// and fail without one, while the first slot covers both cases.
class AudioPaneTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void playsVoiceNote();
    void playbackStopsWhenAnotherIsShown();
    void savesVoiceNoteAsWav();
    void spacePlaysAndStops();
    // Stays the last slot: Qt Test runs the slots in the order they are declared, and the others
    // need the window open.
    void closeEndsProgram() { closeWindow(); }
};

// Loading and the save button are checked before the sound output is looked at, so they are
// required with or without one. After that the test splits on the player's isAvailable.
void AudioPaneTest::playsVoiceNote()
{
    QVERIFY(waitForIndex());
    // The demo's voice notes last two seconds or more: long enough to be seen playing.
    const int chosen = findEntry(DataEntry::Audio, 0);
    QVERIFY(chosen >= 0);
    auto* entry = qobject_cast<AudioDataEntry*>(entries().at(chosen));
    QVERIFY(selectRow(chosen));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("audioPane")), UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    QVERIFY(!entry->rawData().isEmpty());
    // Polled apart from isLoaded, so the panel may go a moment after the entry has its data.
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("loadingAudioPanel")),
                             UiTimeout);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("saveWavButton")));

    const QString expected = qEnvironmentVariable("KORVANE_GUI_AUDIO");
    const bool available = player()->property("isAvailable").toBool();
    // With the variable unset, either state of the player is accepted and the run follows
    // whichever branch applies. Once it is set, "device" demands an output and any other value,
    // such as "none", demands that there is none.
    if (!expected.isEmpty())
        QCOMPARE(available, expected == QLatin1String("device"));

    if (!available) {
        QVERIFY(m_driver->isViewItemVisible(QStringLiteral("noAudioPanel")));
        QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playPanel")));
        m_driver->screenshot(QStringLiteral("audio-no-device"));
        // Looking again finds no sound output either.
        QVERIFY(m_driver->clickViewItem(QStringLiteral("retryButton")));
        QVERIFY(!player()->property("isAvailable").toBool());
        QVERIFY(m_driver->isViewItemVisible(QStringLiteral("noAudioPanel")));
        return;
    }

    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playPanel")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
    m_driver->screenshot(QStringLiteral("audio-ready"));
    // The spy has to exist before the click, because the signal may already come while the click
    // is handled. QSignalSpy::wait only notices later emissions, which is why the count is looked
    // at first.
    QSignalSpy started(player(), SIGNAL(started()));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("playButton")));
    QVERIFY(started.count() > 0 || started.wait(UiTimeout));
    QVERIFY(player()->property("isPlaying").toBool());
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("playingStatus"), "text").toString(),
             QStringLiteral("Playing"));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("stopPanel")));
    m_driver->screenshot(QStringLiteral("audio-playing"));

    // Stop suspends the playback; play then starts the clip again.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->property("isPlaying").toBool(), UiTimeout);
    // Stopping has to leave the player paused: isPlaying alone would also be false after the clip
    // ran out.
    QVERIFY(player()->property("isPaused").toBool());
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playPanel")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
}

void AudioPaneTest::playbackStopsWhenAnotherIsShown()
{
    QVERIFY(waitForIndex());
    QVERIFY2(player()->property("isAvailable").toBool(), "no sound output in this run");
    const int first = findEntry(DataEntry::Audio, 0);
    // The search goes on one row past the first find: with the first note in row 4 it starts at
    // row 5, so the same note is not found twice.
    const int second = findEntry(DataEntry::Audio, first + 1);
    QVERIFY(first >= 0 && second > first);

    // Returns false at the first step that fails, since QVERIFY cannot be used in a lambda that
    // returns a value; the caller's QVERIFY reports it. The spy is local, so a start from an
    // earlier call is not counted for this one.
    auto playRow = [this](int row) {
        if (!selectRow(row))
            return false;
        auto* entry = qobject_cast<AudioDataEntry*>(entries().at(row));
        if (!QTest::qWaitFor([&] { return entry->isLoaded(); }, LoadTimeout) ||
            !QTest::qWaitFor(
                [&] { return m_driver->isViewItemVisible(QStringLiteral("playButton")); },
                UiTimeout))
            return false;
        QSignalSpy started(player(), SIGNAL(started()));
        return m_driver->clickViewItem(QStringLiteral("playButton")) &&
               (started.count() > 0 || started.wait(UiTimeout));
    };

    // At once: a voice note lasts a couple of seconds and could end on its own meanwhile.
    QVERIFY(playRow(first));
    QVERIFY(selectRow(second));
    QVERIFY(!player()->property("isPlaying").toBool());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("stopPanel")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));

    QVERIFY(playRow(second));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    // Checked before the wait for the diagnostics view, during which the clip could run out and
    // hide a playback that was never stopped.
    QVERIFY(!player()->property("isPlaying").toBool());
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    // Coming back to the data view must not take the playback up again.
    QVERIFY(!player()->property("isPlaying").toBool());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("playingStatus")));
}

void AudioPaneTest::savesVoiceNoteAsWav()
{
    QVERIFY(waitForIndex());
    const int row = findEntry(DataEntry::Audio, 0);
    QVERIFY(row >= 0);
    auto* entry = qobject_cast<AudioDataEntry*>(entries().at(row));
    QVERIFY(selectRow(row));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("saveWavButton")),
                             UiTimeout);
    // The pane's save request: a save dialog that suggests the folder export's name.
    QObject* request = m_driver->find(QStringLiteral("wavSave"), m_driver->currentView());
    QVERIFY(request);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("saveWavButton")));
    QTRY_VERIFY_WITH_TIMEOUT(request->property("visible").toBool(), UiTimeout);
    QCOMPARE(request->property("title").toString(), QStringLiteral("Save Audio File"));
    QCOMPARE(request->property("nameFilters").toStringList(),
             QStringList{QStringLiteral("WAV Audio Files (*.wav)")});
    QFileDialog* files = waitForFileDialog();
    QVERIFY(files);
    QCOMPARE(files->acceptMode(), QFileDialog::AcceptSave);
    // The suggested name is built from the recording's local time: one of 5 March 2024, 14:07:09
    // gives "20240305-140709_audio.wav".
    QTRY_COMPARE_WITH_TIMEOUT(
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
        entry->dateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
            QStringLiteral("_audio.wav"),
        UiTimeout);
    // The dialog is closed without a choice, so the file checked below can only come from the
    // direct call to accept.
    QVERIFY(QMetaObject::invokeMethod(request, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!request->property("visible").toBool(), UiTimeout);

    // What the dialog's acceptance does with the chosen file: a name without an extension
    // gets ".wav".
    QObject* window = m_driver->window();
    const QString path = m_folder.filePath(QStringLiteral("note.wav"));
    QVERIFY(QMetaObject::invokeMethod(
        request, "accept",
        Q_ARG(QUrl, QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("note"))))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Comparing with wavData alone would also pass if both were empty; the RIFF mark rules that
    // out.
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes, entry->wavData());

    // The folder "missing" does not exist and opening a file for writing does not create it, so
    // the save has to fail.
    const QString unwritable = m_folder.filePath(QStringLiteral("missing/note.wav"));
    // The argument goes as a QVariant, the type QML gives to untyped function parameters;
    // invokeMethod finds a method only if the argument types match.
    QVERIFY(QMetaObject::invokeMethod(window, "saveAudioFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(unwritable))));
    QVERIFY(waitForNotification(QStringLiteral("Failed to save file")));
    QVERIFY(!QFile::exists(unwritable));
}

// Space plays the voice note shown and stops it again, with the index holding the keyboard.
void AudioPaneTest::spacePlaysAndStops()
{
    QVERIFY(waitForIndex());
    QVERIFY2(player()->property("isAvailable").toBool(), "no sound output in this run");
    const int row = findEntry(DataEntry::Audio, 0);
    QVERIFY(row >= 0);
    auto* entry = qobject_cast<AudioDataEntry*>(entries().at(row));
    QVERIFY(selectRow(row));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("playButton")), UiTimeout);
    QQuickWindow* window = m_driver->window();
    // The key is sent only once the window has the focus, since shortcuts depend on the focus
    // window.
    window->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == window, UiTimeout);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("playButton"), "tooltip").toString(),
             QStringLiteral("Play (Space)"));

    QSignalSpy started(player(), SIGNAL(started()));
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(started.count() > 0 || started.wait(UiTimeout));
    QVERIFY(player()->property("isPlaying").toBool());
    // Sent right after the start, while the note still plays; after its end, Space would be a
    // request to play.
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->property("isPlaying").toBool(), UiTimeout);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("playPanel")));
}

int main(int argc, char** argv)
{
    // The test is handed over as a factory because its constructor needs the driver, which run
    // passes in.
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new AudioPaneTest(driver); });
}

#include "tst_audiopane.moc"
