// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

class DataEntry;
class FieldDataEntry;

// The JSON objects of `list --json` and `stats --json`. Times are ISO 8601 in UTC
// ("2026-11-04T14:00:00Z"), addresses as `list` prints them ("0xf0000037"), values as full
// doubles, and a figure that a recording without readings lacks is null.
class RecordingJson
{
public:
    // type, start (null without a valid stamp) and address; with sizes (the entry read) also
    // readings or audio_seconds, or valid false when the read was not usable (its data did not
    // match its header).
    static QJsonObject listing(const DataEntry* entry, bool sizes, bool usable);
    // start, address, limit, readings, duration_s, peak, peak_e, peak_h, max_six_min_avg (each
    // {"value", "time"}), mean, seconds_above_limit, seconds_in_alarm (four numbers).
    static QJsonObject statistics(const FieldDataEntry* entry);

    static QString address(const DataEntry* entry);
    // The start as the text forms show it: local time and UTC ("2026-11-04 15:00:00
    // 2026-11-04T14:00:00Z"), or "no time stamp".
    static QString start(const DataEntry* entry);
    static QString type(const DataEntry* entry);
};
