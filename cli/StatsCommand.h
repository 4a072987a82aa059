#pragma once

#include <QStringList>

class FieldDataEntry;
class KorvaneDevice;
class RecordingReader;

// korvane-cli stats: reads every field recording, newest first, and prints its statistics, as
// a block of text per recording or as one JSON array.
class StatsCommand
{
public:
    // Prints to standard output; returns false when a recording could not be read (what went
    // wrong is in reader).
    static bool run(KorvaneDevice* device, bool json, RecordingReader* reader);

    // The text block of one recording: a heading line and one line per figure.
    static QStringList block(const FieldDataEntry* entry);
};
