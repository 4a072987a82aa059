#pragma once

#include <QString>

class KorvaneDevice;
class RecordingReader;

// korvane-cli report FOLDER: a PDF report of every field recording, newest first, written whole
// or not at all as FOLDER/yyyyMMdd-HHmmss_report.pdf; with newOnly a report that exists is kept
// and not written again.
class ReportCommand
{
public:
    // Prints each file written to standard output; returns false when a recording could not be
    // read or a report not be written (the first problem in error, counted by the reader).
    static bool run(KorvaneDevice* device, const QString& folder, bool newOnly,
                    RecordingReader* reader, QString* error);
};
