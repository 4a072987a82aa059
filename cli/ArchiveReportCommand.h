// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

#include "FieldReport.h"

#include <QHash>
#include <QImage>

struct ArchivedRecording;

// korvane-cli archive report FOLDER: a PDF report per archived field recording the filters
// take, as report writes it, with the recording's site, operator and note and its meter's name
// and calibration date where they are set.
//
// With --combined, FOLDER names one file instead: the survey report of all those recordings,
// oldest first (those without a valid stamp last), written whole or not at all. When no field
// recording matches, nothing is written and the command ends with NothingToReport.
class ArchiveReportCommand : public ArchiveCommand
{
public:
    int prepare(const CliOptions& options, CommandContext* context) override;
    int run(const CliOptions& options, CommandContext* context) override;

private:
    int runCombined(const CliOptions& options, CommandContext* context);
    // What the report shows of the recording's meter and of what users wrote about it.
    FieldReport::Meter meterOf(const ArchivedRecording& recording) const;

    QHash<quint32, ArchiveMeter> m_meters;
    QImage m_logo;
};
