// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"

#include "FieldReport.h"

#include <QDir>

class ProblemTally;

// korvane-cli report FOLDER: a PDF report of every field recording, newest first, written whole
// or not at all as FOLDER/yyyyMMdd-HHmmss_report.pdf, each file written named on standard
// output; with --new-only a report that exists is kept and not written again.
class ReportCommand : public CliCommand
{
public:
    int prepare(const CliOptions& options, CommandContext* context) override;
    int run(const CliOptions& options, CommandContext* context) override;

    // Writes the entry's report into dir under the first free name and prints the path; on a
    // failure returns false with why in error.
    static bool write(const QDir& dir, const FieldDataEntry& entry, const FieldReport::Meter& meter,
                      CommandContext* context, QString* error);
    // The end of a run that wrote written reports: the progress line cleared, then the cancel,
    // the problems of reading (readProblems, the reader's summary: empty without any) or those
    // of writing said. Returns the exit status.
    static int finish(int written, const ProblemTally& failedWrites, const QString& readProblems,
                      CommandContext* context);
};
