#pragma once

#include "CliOptions.h"

#include <QObject>
#include <QString>

class DataEntry;
class KorvaneDevice;

// What korvane-cli does once its command line is read: waits for the meter (or the virtual
// meter) and its list of recordings, runs the command, and stops the device before it returns.
// Listings and the files written go to standard output; everything else to standard error.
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

    // "\rrecording i of n" on standard error when that is a terminal.
    void showProgress(int index, int count);
    static QString lineFor(const DataEntry* entry);
    static int fail(const QString& message, int status = Failed);

    CliOptions m_options;
    bool m_showProgress = false;
};
