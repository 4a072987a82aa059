// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudiostreamPlayer.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QBuffer>
#include <QDebug>

namespace {

// Plays one clip of raw samples at a time through a QAudioOutput that reads from a QBuffer opened
// over m_samples. The constructor runs initialize(), which settles the format and creates both
// objects; play() then refills m_samples and starts the output. From there the output's state
// signal drives onStateChanged(), which passes each change on as the player's own signals. While
// no output exists m_output is null, and the playback calls do nothing.
QAudioFormat playbackFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudiostreamPlayer::SampleRate);
    format.setChannelCount(AudiostreamPlayer::Channels);
    format.setSampleSize(AudiostreamPlayer::SampleSize);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

// What a device offers, for a log that explains why it could not play.
void logSupportedFormats(const QAudioDeviceInfo& device)
{
    qDebug("Supported Codecs:");
    for (const QString& codec : device.supportedCodecs())
        qDebug().noquote().nospace() << " - " << codec;
    qDebug("Supported Sample Rates:");
    for (int rate : device.supportedSampleRates())
        qDebug(" - %dHz", rate);
    qDebug("Supported Sample Sizes:");
    for (int size : device.supportedSampleSizes())
        qDebug(" - %d bytes", size);
    qDebug("Supported Byte Orders:");
    for (QAudioFormat::Endian order : device.supportedByteOrders())
        qDebug().nospace() << " - " << order;
    qDebug("Supported Sample Types:");
    for (QAudioFormat::SampleType type : device.supportedSampleTypes())
        qDebug().nospace() << " - " << type;
}

} // namespace

AudiostreamPlayer::AudiostreamPlayer(QObject* parent) : QObject(parent)
{
    // Registered by name so that the state can travel through queued connections and be held in a
    // QVariant.
    qRegisterMetaType<QAudio::State>("QAudio::State");
    initialize();
}

// Both objects are children of this one, but QObject deletes children after the members are gone,
// too late for m_samples. Deleting a child by hand takes it off its parent's list, so it is not
// deleted twice.
AudiostreamPlayer::~AudiostreamPlayer()
{
    // The output reads the buffer, which reads m_samples: end playback before either goes.
    delete m_output;
    delete m_buffer;
}

bool AudiostreamPlayer::isAvailable() const
{
    return m_output != nullptr;
}

bool AudiostreamPlayer::isPlaying() const
{
    return m_output && m_output->state() == QAudio::ActiveState;
}

bool AudiostreamPlayer::isPaused() const
{
    return m_output && m_output->state() == QAudio::SuspendedState;
}

QAudio::State AudiostreamPlayer::state() const
{
    return m_output ? m_output->state() : QAudio::StoppedState;
}

double AudiostreamPlayer::progress() const
{
    // state() gives StoppedState without an output, so m_output is not null past this test. With a
    // clip of 1000000 µs, 250000 µs processed gives 0.25.
    const QAudio::State now = state();
    if (now == QAudio::StoppedState || m_clipUSecs <= 0)
        return 0;
    return qBound(0.0, double(m_output->processedUSecs()) / double(m_clipUSecs), 1.0);
}

void AudiostreamPlayer::initialize()
{
    if (m_output)
        return;

    QAudioFormat format = playbackFormat();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull()) {
        qWarning("No default audio output device available.");
        return;
    }
    if (!device.isFormatSupported(format)) {
        qWarning("Default format not supported by backend, falling back to nearest format.");
        format = device.nearestFormat(format);
        qWarning().noquote().nospace()
            << format.codec() << " @ " << format.sampleRate() << "Hz " << format.byteOrder();
    }
    // Tested again because the nearest format may still be one the device cannot play. Returning
    // here leaves m_output null, so a later call can try again.
    if (!device.isFormatSupported(format)) {
        qWarning("Raw audio format not supported by backend, cannot play audio.");
        logSupportedFormats(device);
        return;
    }

    m_output = new QAudioOutput(device, format, this);
    connect(m_output, &QAudioOutput::stateChanged, this, &AudiostreamPlayer::onStateChanged);
    // The progress bar moves in steps of a tenth of a second.
    m_output->setNotifyInterval(100);
    connect(m_output, &QAudioOutput::notify, this, &AudiostreamPlayer::progressChanged);
    m_buffer = new QBuffer(&m_samples, this);
    m_buffer->open(QIODevice::ReadOnly);
    // isAvailable has just become true, and stateChanged is its notify signal.
    emit stateChanged();
}

void AudiostreamPlayer::play(QByteArray audioData)
{
    if (!m_output)
        return;

    qDebug().nospace() << "mAudioOutput State: " << m_output->state();
    // Playback ends before the samples change, as the output may still be reading them.
    if (m_output->state() != QAudio::StoppedState)
        m_output->stop();
    m_buffer->seek(0);
    // Changed in place: the buffer holds the address of m_samples, so it sees the new clip without
    // being opened again.
    m_samples.clear();
    m_samples.append(audioData);
    qDebug("Audio data: %d bytes, %d samples", m_samples.size(), m_samples.size() / 2);
    // An empty clip plays one sample of silence. Qt's PulseAudio output never reports running
    // dry on a source that was empty from the start, so the player would claim to play for ever.
    if (m_samples.isEmpty())
        m_samples.append(2, '\0');
    // Measured after the silence is added, so an empty clip still has a length above zero for
    // progress() to divide by.
    m_clipUSecs = m_output->format().durationForBytes(m_samples.size());
    m_output->start(m_buffer);
    emit progressChanged();
}

void AudiostreamPlayer::pause()
{
    if (m_output && m_output->state() == QAudio::ActiveState)
        m_output->suspend();
}

void AudiostreamPlayer::stop()
{
    if (m_output)
        m_output->stop();
}

// Progress is announced first for every state, since progress() depends on the state as well as on
// the time played.
void AudiostreamPlayer::onStateChanged(QAudio::State state)
{
    emit progressChanged();
    switch (state) {
    case QAudio::ActiveState:
        emit started();
        emit stateChanged();
        break;
    case QAudio::SuspendedState:
        emit paused();
        emit stateChanged();
        break;
    case QAudio::StoppedState:
        emit stateChanged();
        break;
    case QAudio::IdleState:
        // All samples played.
        emit finished();
        emit stateChanged();
        // Takes the output from idle to stopped, after which progress() reads 0 again.
        m_output->stop();
        break;
    case QAudio::InterruptedState:
        emit stateChanged();
        break;
    }
}
