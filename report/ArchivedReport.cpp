// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchivedReport.h"

#include "DeviceID.h"

#include <algorithm>

namespace ArchivedReport {

// The name and calibration date come from the meter's record, the rest from the recording itself,
// so site, operator and note are those kept with this recording. calibrationDue stays unset, which
// leaves the overdue line out of the report.
FieldReport::Meter meterOf(const ArchivedRecording& recording, const ArchiveMeter& meter)
{
    FieldReport::Meter result;
    result.barcode = DeviceID::barcodeText(recording.barcode);
    result.firmwareVersion = recording.firmware;
    result.name = meter.name;
    result.calibrated = meter.calibrated;
    result.site = recording.site;
    result.operatorName = recording.operatorName;
    result.note = recording.note;
    return result;
}

QVector<ArchivedRecording> surveyOrder(const QVector<ArchivedRecording>& listing)
{
    QVector<ArchivedRecording> timed;
    QVector<ArchivedRecording> untimed;
    for (const ArchivedRecording& recording : listing) {
        if (recording.kind != DataEntry::Field)
            continue;
        (recording.start.isValid() ? timed : untimed).append(recording);
    }
    // Nothing is sorted here: reversing gives oldest first only because listing is newest first.
    std::reverse(timed.begin(), timed.end());
    return timed + untimed;
}

} // namespace ArchivedReport
