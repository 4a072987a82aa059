// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the folder export must write for recordings that a test put into a meter image: the
// readings decoded the plain way from the codes that went in (value formula, alarm thresholds,
// six-minute averages as the meter's documentation defines them), and the files' names and texts.

#include "MeterFixture.h"
#include "ReferenceExport.h"

#include "AudioDataEntry.h"
#include "ImageWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QVector>

#include <cmath>

namespace ReferenceDecode {

using Recording = MeterFixture::Recording;

inline double value(int code, bool isPublic)
{
    const double occupational = 200.0 * std::pow(10.0, -double(code) / 100.0);
    return isPublic ? occupational * 5.0 : occupational;
}

inline int alarmState(double m, bool isPublic)
{
    if (m >= (isPublic ? 500.0 : 200.0))
        return 3;
    if (m >= 100.0)
        return 2;
    if (m >= (isPublic ? 80.0 : 50.0))
        return 1;
    return 0;
}

inline QList<ReferenceExport::Row> rows(const Recording& recording, bool isPublic)
{
    QList<ReferenceExport::Row> rows;
    QVector<qint64> times;
    QVector<double> maxima;
    qint64 elapsed = 0;
    for (const ImageWriter::Reading& r : recording.readings) {
        elapsed += r.step;
        ReferenceExport::Row row;
        row.time = recording.start.addSecs(elapsed).toLocalTime();
        row.eField = value(r.eCode, isPublic);
        row.hField = value(r.hCode, isPublic);
        const double m = std::max(row.eField, row.hField);
        row.alarmState = alarmState(m, isPublic);
        // Time-weighted mean of the larger value over the 360 s that end at this reading, each
        // value holding until the next reading; 0 until the recording reaches back that far.
        double sum = 0;
        for (int j = times.size() - 1; j >= 0; --j) {
            const qint64 next = j + 1 < times.size() ? times[j + 1] : elapsed;
            sum += double(next - times[j]) * maxima[j];
            const qint64 age = elapsed - times[j];
            if (age >= 360) {
                row.sixMinAvg = (sum - maxima[j] * double(age - 360)) / 360.0;
                break;
            }
        }
        times.append(elapsed);
        maxima.append(m);
        rows.append(row);
    }
    return rows;
}

// File name (without folder) to contents, for recordings saved once into an empty folder by a
// session working to the given limit.
inline QMap<QString, QByteArray> files(const QList<Recording>& recordings, bool isPublic)
{
    QMap<QString, QByteArray> files;
    for (const Recording& r : recordings) {
        const QString stem = r.start.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (r.field) {
            const auto list = rows(r, isPublic);
            files.insert(stem + QStringLiteral("_data.csv"),
                         ReferenceExport::text(list, QStringLiteral(","), isPublic, true));
            files.insert(stem + QStringLiteral("_data.tsv"),
                         ReferenceExport::text(list, QStringLiteral("\t"), isPublic, true));
        } else {
            const QByteArray samples = AudioDataEntry::cutSamples(
                AudioDataEntry::expandSamples(r.codes), AudioDataEntry::CutBytes);
            files.insert(stem + QStringLiteral("_audio.wav"),
                         AudioDataEntry::wavImage(samples, 1, 2, 7000, 1));
        }
    }
    return files;
}

} // namespace ReferenceDecode
