// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliOptions.h"

#include <QObject>

#include <memory>

class CliCommand;
class CommandContext;
class HIDDevice;
class KorvaneDevice;
class QEventLoop;

// What korvane-cli does once its command line is read: picks the command, waits for the meter
// (or the virtual meter) and its list of recordings when the command needs one, runs the command
// and stops the device before it returns. On a terminal, a progress line on standard error is
// rewritten in place while recordings are read. Ctrl+C or SIGTERM cancels: the wait or the
// command's work ends, what is written stays whole, and the program ends with status
// CliCommand::Interrupted.
class MeterCli : public QObject
{
    Q_OBJECT

public:
    explicit MeterCli(const CliOptions& options, QObject* parent = nullptr);

    // Returns the exit status (CliCommand::ExitStatus).
    int run();

private:
    // How the wait for the meter's list of recordings ended.
    enum class Wait
    {
        Catalogued,
        TimedOut,
        Cancelled,
        OpenProblem, // a meter is attached that cannot be opened
        WalkFailed,  // the meter answered, but its list of recordings could not be read
        Choosing,    // several meters are attached and none was chosen
    };

    int runOnMeter(CliCommand* command, CommandContext* context);
    Wait waitForCatalogue(HIDDevice* device, CommandContext* context);
    static void stop(KorvaneDevice* device);

    CliOptions m_options;
};
