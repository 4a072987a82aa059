// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The reference decoder: a field recording's bytes turned into a plain array of structs with the
// same values as FieldDataEntry gives (times, E-field, H-field, alarm state, six-minute average),
// and nothing else: no objects, no lists, no local times. It marks the limit of decoding.
class PlainDecode
{
public:
    struct Reading
    {
        qint64 seconds; // since the epoch, UTC
        double eField;
        double hField;
        double sixMinAvg;
        int alarmState;

        double maxField() const { return hField > eField ? hField : eField; }
    };

    static std::vector<Reading> decode(const QByteArray& bytes, qint64 startSeconds, bool isPublic);
};
