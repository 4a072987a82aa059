#pragma once

#include <QString>

class DataEntry;
class KorvaneDevice;

// Reads recordings from the meter one after the other for a command, and keeps what went wrong:
// the first problem in full and how many more there were.
class RecordingReader
{
public:
    explicit RecordingReader(KorvaneDevice* device) : m_device(device) {}

    // Loads the entry (unless it is loaded) and tells whether it is there to use: read, and its
    // data matching its header.
    bool load(DataEntry* entry);

    int problems() const { return m_problems; }
    // "could not read the field recording of ...: why (and N more)"; empty without problems.
    QString summary() const;

    // "the field recording of 2026-11-04 15:00:00", for messages.
    static QString describe(const DataEntry* entry);

private:
    KorvaneDevice* m_device;
    QString m_firstProblem;
    int m_problems = 0;
};
