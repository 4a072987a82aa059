// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchRecording.h"

#include "DateTimeConverter.h"

#include <QRandomGenerator>

#include <cmath>

QDateTime BenchRecording::start()
{
    return QDateTime(QDate(2026, 10, 23), QTime(0, 0), Qt::UTC);
}

QVector<ImageWriter::Reading> BenchRecording::readings(int count, Values values)
{
    // Fixed seeds make each run work on the same readings, so figures of different runs can be
    // compared.
    QRandomGenerator random(values == Values::Noise ? 7 : 1);
    QVector<ImageWriter::Reading> list(count);
    int burstLeft = 0;
    int burstCode = 0;
    for (int i = 0; i < count; ++i) {
        ImageWriter::Reading& r = list[i];
        r.step = i == 0 ? 0 : 1;
        if (values == Values::Noise) {
            // The upper bound is exclusive: codes 0 to 254 are drawn.
            r.eCode = random.bounded(0, 255);
            r.hCode = random.bounded(0, 255);
            continue;
        }
        // Codes near 180 are about 3 % of the limit; each step of 100 is a factor of ten.
        const double drift = 15 * std::sin(i / 1800.0);
        // Outside a burst each reading has a chance of 1 in 1200 to start one, 20 to 89 readings
        // long. Lower codes are stronger fields: code 80 is 100 below 180, so ten times the
        // background.
        if (burstLeft == 0 && random.bounded(1200) == 0) {
            burstLeft = random.bounded(20, 90);
            burstCode = random.bounded(20, 80);
        }
        if (burstLeft > 0) {
            --burstLeft;
            r.eCode = burstCode + random.bounded(0, 6);
            r.hCode = burstCode + 25 + random.bounded(0, 6);
        } else {
            // The drift stays within 15 and the jitter within 4, so E codes lie in 161..199 and H
            // codes in 176..214, all of which fit the single byte that bytes() writes.
            r.eCode = int(180 + drift) + random.bounded(-4, 5);
            r.hCode = int(195 - drift) + random.bounded(-4, 5);
        }
    }
    return list;
}

QByteArray BenchRecording::bytes(const QVector<ImageWriter::Reading>& readings)
{
    QByteArray bytes;
    bytes.reserve(readings.size() * 4);
    for (const ImageWriter::Reading& r : readings)
        bytes.append(char(r.step)).append(char(r.eCode)).append('\0').append(char(r.hCode));
    return bytes;
}

QByteArray BenchRecording::header(const QDateTime& start)
{
    const DeviceDateTime stamp = DateTimeConverter::fromQDateTime(&start);
    QByteArray header(1, '\xff');
    // The stamp goes in as its raw memory, so the layout of DeviceDateTime is the stored format.
    header.append(reinterpret_cast<const char*>(&stamp), int(sizeof stamp));
    return header;
}
