// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoMeter.h"

#include "AudioCodec.h"
#include "MeterLayout.h"
#include "SimulatorLogging.h"

#include <QVector>
#include <cmath>
#include <functional>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr quint32 LiveSeed = 9;

quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

quint32 hash(quint32 seed, quint32 a, quint32 b = 0)
{
    return mix(seed * 0x9E3779B9u ^ mix(a + 0x632BE5ABu) ^ mix(b * 0x85EBCA6Bu + 1));
}

// -0.5..0.5
double noise(quint32 seed, quint32 a, quint32 b = 0)
{
    return (hash(seed, a, b) & 0xFFFF) / 65535.0 - 0.5;
}

// Smooth noise: values at every period seconds, cosine-interpolated in between. -0.5..0.5.
double smooth(quint32 seed, qint64 second, int period)
{
    const qint64 knot = second / period;
    const double t = double(second % period) / period;
    const double w = (1 - std::cos(t * Pi)) / 2;
    const double a = noise(seed, quint32(knot), 17);
    const double b = noise(seed, quint32(knot + 1), 17);
    return a + (b - a) * w;
}

// How far a burst pushes the codes down at a second (0 outside bursts). Bursts come in some of
// the ten-minute windows, last tens of seconds and rise well above the limit at their peak.
double burst(quint32 seed, qint64 second)
{
    constexpr qint64 Window = 600;
    double depth = 0;
    const qint64 window = second / Window;
    for (qint64 w = window - 1; w <= window + 1; ++w) {
        if (w < 0 || hash(seed, quint32(w), 1) % 3 != 0)
            continue;
        const double centre = double(w * Window) + 60 + hash(seed, quint32(w), 2) % 480;
        const double width = 12 + hash(seed, quint32(w), 3) % 40;
        const double peak = 95 + hash(seed, quint32(w), 4) % 80;
        const double x = (double(second) - centre) / width;
        depth = qMax(depth, peak * std::exp(-x * x));
    }
    return depth;
}

int clampCode(double code)
{
    return qBound(0, int(std::lround(code)), 254);
}

QVector<ImageWriter::Reading> fieldReadings(quint32 seed, int count, int step, int firstStep)
{
    QVector<ImageWriter::Reading> readings;
    readings.reserve(count);
    for (int i = 0; i < count; ++i) {
        ImageWriter::Reading reading = DemoMeter::fieldReading(seed, qint64(i) * step);
        reading.step = i == 0 ? firstStep : step;
        readings.append(reading);
    }
    return readings;
}

// A note with a soft attack and a bell-like decay, its overtones given as (ratio, weight).
void addNote(QVector<double>* samples, double startSeconds, double frequency, double seconds,
             double amplitude, double decay, const QVector<QPair<double, double>>& partials)
{
    const int rate = AudioCodec::SampleRate;
    const int first = int(startSeconds * rate);
    const int count = int(seconds * rate);
    for (int i = 0; i < count && first + i < samples->size(); ++i) {
        const double t = double(i) / rate;
        const double attack = qMin(1.0, t / 0.012);
        const double release = qMin(1.0, (seconds - t) / 0.05);
        const double envelope = amplitude * attack * release * std::exp(-t * decay);
        double value = 0;
        for (const auto& partial : partials) {
            const double f = frequency * partial.first;
            if (f < rate / 2.0)
                value += partial.second * std::sin(2 * Pi * f * t);
        }
        (*samples)[first + i] += envelope * value;
    }
}

// Silence at both ends, so that the stretch a player trims from each end is quiet.
constexpr double Pad = 0.2;
// The largest sample the code can express, (1016 - 512) * 63.
constexpr double FullScale = 31752;

QByteArray render(double seconds, const std::function<void(QVector<double>*)>& compose)
{
    QVector<double> samples(int((seconds + 2 * Pad) * AudioCodec::SampleRate), 0.0);
    compose(&samples);
    for (double& sample : samples)
        sample *= FullScale;
    return AudioCodec::encode(samples);
}

const QVector<QPair<double, double>> Warm = {{1, 1.0}, {2, 0.25}, {3, 0.08}};
const QVector<QPair<double, double>> Bell = {{1, 1.0}, {2.76, 0.3}, {5.4, 0.08}};

} // namespace

ImageWriter::Reading DemoMeter::fieldReading(quint32 seed, qint64 second)
{
    // Background: E about 3 %, H about 1 % of the occupational limit (codes 170..230), drifting
    // slowly with a little jitter; a burst lowers both codes (higher field), E more than H.
    const double depth = burst(seed, second);
    const double e =
        172 + 36 * smooth(seed, second, 240) + 5 * noise(seed, quint32(second), 5) - depth;
    const double h = 212 + 30 * smooth(seed + 101, second, 330) +
                     4 * noise(seed, quint32(second), 6) - 0.75 * depth;
    ImageWriter::Reading reading;
    reading.eCode = clampCode(e);
    reading.hCode = clampCode(h);
    return reading;
}

ImageWriter::Reading DemoMeter::liveReading(int index)
{
    ImageWriter::Reading reading = fieldReading(LiveSeed, index);
    reading.step = index == 0 ? 0 : 1;
    return reading;
}

QByteArray DemoMeter::chime()
{
    // C6, E6, G6 struck one after another, ringing together.
    return render(2.6, [](QVector<double>* s) {
        const double notes[] = {1046.5, 1318.5, 1568.0};
        for (int i = 0; i < 3; ++i)
            addNote(s, Pad + 0.28 * i, notes[i], 2.6 - 0.28 * i, 0.28, 1.6, Bell);
    });
}

QByteArray DemoMeter::melody()
{
    // A phrase in A major pentatonic, the last note held.
    return render(4.6, [](QVector<double>* s) {
        const double notes[] = {659.3, 740.0, 880.0, 740.0, 659.3, 554.4, 493.9, 554.4, 440.0};
        double at = Pad;
        for (int i = 0; i < 9; ++i) {
            const double length = i == 8 ? 1.4 : 0.4;
            addNote(s, at, notes[i], length, 0.42, i == 8 ? 1.5 : 3.0, Warm);
            at += 0.4;
        }
    });
}

QByteArray DemoMeter::bell()
{
    // Ding, dong.
    return render(2.2, [](QVector<double>* s) {
        addNote(s, Pad, 659.3, 1.1, 0.45, 2.2, Bell);
        addNote(s, Pad + 0.75, 523.3, 1.45, 0.45, 2.0, Bell);
    });
}

MeterImage DemoMeter::build(const QDateTime& nowUtc)
{
    MeterImage image;
    ImageWriter writer(&image);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(nowUtc.toSecsSinceEpoch(), Qt::UTC);
    const QDateTime today(now.date(), QTime(0, 0), Qt::UTC);
    auto at = [&](int daysAgo, int hour, int minute, int second) {
        return today.addDays(-daysAgo).addSecs(hour * 3600 + minute * 60 + second);
    };

    QString error;
    auto field = [&](const QDateTime& start, quint32 seed, int count, int step) {
        if (!writer.addFieldRecording(start, fieldReadings(seed, count, step, step), &error))
            qCWarning(lcSimulator) << "Demo meter:" << error;
    };
    auto audio = [&](const QDateTime& start, const QByteArray& codes) {
        if (!writer.addAudioRecording(start, codes, &error))
            qCWarning(lcSimulator) << "Demo meter:" << error;
    };

    // Four days ago: a few seconds, then a walk of 2 h 40 min (a reading every 2 s), a chime.
    field(at(4, 8, 55, 10), 1, 9, 1);
    field(at(4, 9, 20, 0), 2, 4800, 2);
    audio(at(4, 12, 7, 31), chime());
    // Three days ago: 45 minutes, then five hours that run across sector boundaries, a melody.
    field(at(3, 7, 42, 0), 3, 2700, 1);
    field(at(3, 13, 5, 0), 4, 18000, 1);
    audio(at(3, 18, 31, 12), melody());
    // Two days ago: a recording that ends exactly at a sector's end (some hours), then 30 s.
    int filling = 3000;
    for (quint32 end = writer.fieldRecordingEnd(filling);
         end != 0 && end % MeterLayout::SectorSize != 0; end = writer.fieldRecordingEnd(filling))
        ++filling;
    field(at(2, 10, 15, 0), 5, filling, 1);
    field(at(2, 21, 40, 0), 6, 30, 1);
    // Yesterday: three hours at 3 s, a bell, twelve minutes.
    field(at(1, 9, 0, 0), 7, 3600, 3);
    audio(at(1, 12, 2, 45), bell());
    field(at(1, 14, 30, 0), 8, 720, 1);
    // Now: the recording still being written, one reading per second.
    QVector<ImageWriter::Reading> live;
    for (int i = 0; i < LiveHistorySeconds; ++i)
        live.append(liveReading(i));
    if (!writer.addFieldRecording(now.addSecs(-(LiveHistorySeconds - 1)), live, &error))
        qCWarning(lcSimulator) << "Demo meter:" << error;
    return image;
}
