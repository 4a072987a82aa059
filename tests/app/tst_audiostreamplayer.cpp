// SPDX-License-Identifier: GPL-3.0-or-later
// The audio player on the default sound output. Which half of this test runs depends on the
// sound server: CI runs it twice, once pointed at no server (the unavailable player) and once
// under scripts/with-audio, which starts PulseAudio with a null sink (the playing player). The
// half that cannot run is skipped and says why.

#include "AudiostreamPlayer.h"

#include <QAudioDeviceInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Signed 16-bit little-endian samples at 7000 Hz: a quiet 440 Hz tone.
QByteArray tone(int samples)
{
    QByteArray bytes;
    bytes.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const qint16 value = qint16(3000 * std::sin(2 * M_PI * 440 * i / 7000.0));
        bytes.append(char(value & 0xFF));
        bytes.append(char((value >> 8) & 0xFF));
    }
    return bytes;
}

bool haveOutput()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

#define REQUIRE_OUTPUT()                                                                           \
    do {                                                                                           \
        if (!haveOutput())                                                                         \
            QSKIP("No default audio output on this machine; run under scripts/with-audio");        \
    } while (false)

// Generous: the clip is one second long, the rest is for a busy machine.
constexpr int PlayTimeout = 15000;

} // namespace

class AudiostreamPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void playsToTheEnd();
    void pauseWhileStoppedDoesNothing();
    void pauseThenPlayStartsAgain();
    void emptyClipFinishesAtOnce();
    void destroyedWhilePlaying();

    void unavailableWithoutOutput();
};

void AudiostreamPlayerTest::init()
{
    qRegisterMetaType<QAudio::State>("QAudio::State");
}

void AudiostreamPlayerTest::playsToTheEnd()
{
    REQUIRE_OUTPUT();
    AudiostreamPlayer player;
    QVERIFY(player.isAvailable());
    QCOMPARE(player.state(), QAudio::StoppedState);
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.property("state").value<QAudio::State>(), QAudio::StoppedState);

    QSignalSpy started(&player, &AudiostreamPlayer::started);
    QSignalSpy finished(&player, &AudiostreamPlayer::finished);
    QSignalSpy stateChanged(&player, &AudiostreamPlayer::stateChanged);
    bool playingWhenStarted = false;
    connect(&player, &AudiostreamPlayer::started, this,
            [&] { playingWhenStarted = player.isPlaying(); });

    QTest::ignoreMessage(QtDebugMsg, "mAudioOutput State: StoppedState");
    QTest::ignoreMessage(QtDebugMsg, "Audio data: 14000 bytes, 7000 samples");
    player.play(tone(7000));

    // The output may report its state changes from inside play(): count them, do not wait for
    // the next one.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, PlayTimeout);
    QCOMPARE(started.count(), 1);
    QVERIFY(playingWhenStarted);
    // The stop after the idle state has reached the player before finished() returned.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!player.isPlaying());
    QVERIFY(!player.isPaused());
    QCOMPARE(player.state(), QAudio::StoppedState);
    // started, finished (idle) and the stop that follows.
    QVERIFY(stateChanged.count() >= 3);
}

void AudiostreamPlayerTest::pauseWhileStoppedDoesNothing()
{
    REQUIRE_OUTPUT();
    AudiostreamPlayer player;
    QSignalSpy stateChanged(&player, &AudiostreamPlayer::stateChanged);
    QSignalSpy paused(&player, &AudiostreamPlayer::paused);
    player.pause();
    QCoreApplication::processEvents();
    QCOMPARE(stateChanged.count(), 0);
    QCOMPARE(paused.count(), 0);
    QCOMPARE(player.state(), QAudio::StoppedState);
}

void AudiostreamPlayerTest::pauseThenPlayStartsAgain()
{
    REQUIRE_OUTPUT();
    AudiostreamPlayer player;
    QSignalSpy started(&player, &AudiostreamPlayer::started);
    QSignalSpy paused(&player, &AudiostreamPlayer::paused);
    QSignalSpy finished(&player, &AudiostreamPlayer::finished);

    const QByteArray fiveSeconds = tone(5 * 7000);
    QSignalSpy progressed(&player, &AudiostreamPlayer::progressChanged);
    player.play(fiveSeconds);
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), PlayTimeout);
    // The progress moves on while it plays, a tenth of a second at a time.
    QTRY_VERIFY_WITH_TIMEOUT(player.progress() > 0.05, PlayTimeout);
    QVERIFY(progressed.count() >= 2);
    player.pause();
    QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, PlayTimeout);
    QVERIFY(player.isPaused());
    QCOMPARE(player.state(), QAudio::SuspendedState);
    // Paused, it stays where it stopped, short of the end.
    const double atPause = player.progress();
    QVERIFY(atPause > 0.05 && atPause < 1.0);
    QTest::qWait(300);
    QCOMPARE(player.progress(), atPause);

    // Play again: from the start of the new clip, not a resume of the old one.
    player.play(tone(700));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, PlayTimeout);
    QCOMPARE(started.count(), 2);
    QCOMPARE(player.state(), QAudio::StoppedState);
    QCOMPARE(player.progress(), 0.0);
}

void AudiostreamPlayerTest::emptyClipFinishesAtOnce()
{
    REQUIRE_OUTPUT();
    AudiostreamPlayer player;
    QSignalSpy finished(&player, &AudiostreamPlayer::finished);
    player.play(QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, PlayTimeout);
    QCOMPARE(player.state(), QAudio::StoppedState);
}

void AudiostreamPlayerTest::destroyedWhilePlaying()
{
    REQUIRE_OUTPUT();
    QPointer<AudiostreamPlayer> player = new AudiostreamPlayer;
    QSignalSpy started(player.data(), &AudiostreamPlayer::started);
    player->play(tone(3 * 7000));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, PlayTimeout);
    delete player.data();
    QVERIFY(player.isNull());
    // Whatever the sound system still had queued for the player is dropped with it.
    QCoreApplication::processEvents();
}

void AudiostreamPlayerTest::unavailableWithoutOutput()
{
    if (haveOutput())
        QSKIP("This machine has a default audio output; the unavailable player needs none");

    QTest::ignoreMessage(QtWarningMsg, "No default audio output device available.");
    AudiostreamPlayer player;
    QVERIFY(!player.isAvailable());
    QCOMPARE(player.property("isAvailable").toBool(), false);
    QCOMPARE(player.state(), QAudio::StoppedState);

    QSignalSpy stateChanged(&player, &AudiostreamPlayer::stateChanged);
    QSignalSpy started(&player, &AudiostreamPlayer::started);
    player.play(tone(7000)); // ignored, and logs nothing
    player.pause();
    player.stop();
    QCoreApplication::processEvents();
    QCOMPARE(stateChanged.count(), 0);
    QCOMPARE(started.count(), 0);
    QVERIFY(!player.isPlaying());

    // The screens' Retry button: the set-up is tried again and fails the same way.
    QTest::ignoreMessage(QtWarningMsg, "No default audio output device available.");
    player.initialize();
    QVERIFY(!player.isAvailable());
}

QTEST_GUILESS_MAIN(AudiostreamPlayerTest)
#include "tst_audiostreamplayer.moc"
