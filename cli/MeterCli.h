#pragma once

#include "CliOptions.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BulkFileExporter;
class DataEntry;
class KorvaneDevice;
class QEventLoop;

// What korvane-cli does once its command line is read: waits for the meter (or the virtual
// meter) and its list of recordings, runs the command, and stops the device before it returns.
// Listings and the files written go to standard output; everything else to standard error. On a
// terminal, a progress line on standard error is rewritten in place while recordings are read.
// Ctrl+C or SIGTERM cancels: a read under way ends at the link, what is written stays whole, and
// the program ends with status Interrupted.
class MeterCli : public QObject
{
    Q_OBJECT

public:
    enum ExitStatus
    {
        Done = 0,
        Failed = 1,
        BadCommandLine = 2,
        NoMeter = 3,
        Interrupted = 130, // the shells' status for a program ended by Ctrl+C
    };

    explicit MeterCli(const CliOptions& options, QObject* parent = nullptr);

    // Returns the exit status.
    int run();

private:
    bool waitForCatalogue(KorvaneDevice* device);
    int list(KorvaneDevice* device);
    int save(KorvaneDevice* device);
    int report(KorvaneDevice* device);
    void stop(KorvaneDevice* device);

    void onInterrupted();

    // The progress line, rewritten in place on standard error when that is a terminal.
    void showProgress(const QString& line);
    void clearProgress();
    static QString lineFor(const DataEntry* entry);
    // "recording 2 of 6  37 %  120.5 KB of 325.0 KB  12 s left"
    static QString saveProgressLine(const BulkFileExporter& exporter);
    static int fail(const QString& message, int status = Failed);

    CliOptions m_options;
    bool m_showProgress = false;
    bool m_progressShown = false;
    bool m_interrupted = false;
    // What an interruption has to end, whichever runs.
    QEventLoop* m_waiting = nullptr;
    QPointer<DataEntry> m_reading;
    QPointer<BulkFileExporter> m_exporter;
};
