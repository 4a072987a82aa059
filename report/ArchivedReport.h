// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveMeter.h"
#include "ArchivedRecording.h"
#include "FieldReport.h"

#include <QVector>

// The reports of archived recordings, as the window's archive view and korvane-cli's archive
// report write them.
namespace ArchivedReport {

// What a report shows of an archived recording's meter and of what users wrote about it.
FieldReport::Meter meterOf(const ArchivedRecording& recording, const ArchiveMeter& meter);

// The field recordings of listing (newest first, the untimed last, as the archive lists them)
// in the order a survey is read: oldest first, those without a valid stamp last.
QVector<ArchivedRecording> surveyOrder(const QVector<ArchivedRecording>& listing);

} // namespace ArchivedReport
