// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudio>
#include <QByteArray>
#include <QObject>

class QAudioOutput;
class QBuffer;

// Plays the raw samples of a voice note on the default sound output: 7000 Hz, mono, signed
// 16-bit little-endian PCM, no header (AudioDataEntry::rawData).
//
// The player is unavailable until an output could be set up (no sound device, or none that
// takes the format) and available for the rest of its life after that; initialize() tries again.
// With an output, its state follows the output's: stopped after set-up, active while playing,
// suspended after pause(), idle for a moment when the samples run out and then stopped again.
class AudiostreamPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
    Q_PROPERTY(QAudio::State state READ state NOTIFY stateChanged)
    // How much of the clip has been played, 0 to 1: 0 while stopped, held while paused.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    static constexpr int SampleRate = 7000;
    static constexpr int Channels = 1;
    static constexpr int SampleSize = 16; // bits

    explicit AudiostreamPlayer(QObject* parent = nullptr);
    ~AudiostreamPlayer() override;

    bool isAvailable() const;
    bool isPlaying() const;
    bool isPaused() const;
    // StoppedState while there is no output.
    QAudio::State state() const;
    double progress() const;

signals:
    void started();
    void paused();
    void finished();
    void stateChanged();
    void progressChanged();

public slots:
    // Sets up the output unless there is one already.
    void initialize();
    // Plays the samples from their start, replacing any clip that is playing or paused. Ignored
    // while the player is unavailable.
    void play(QByteArray audioData);
    // Suspends playback while the output is active; otherwise does nothing.
    void pause();
    void stop();

private slots:
    void onStateChanged(QAudio::State state);

private:
    QAudioOutput* m_output = nullptr;
    QByteArray m_samples;
    QBuffer* m_buffer = nullptr; // reads m_samples
    qint64 m_clipUSecs = 0;      // the clip's length at the output's format
};
