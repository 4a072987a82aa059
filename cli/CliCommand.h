// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliOptions.h"

class CommandContext;

// One command of korvane-cli (list, save, stats, report, ...). MeterCli picks the command from
// the command line, lets it check what it can before any wait (prepare), opens the meter when the
// command needs one, and runs it with a context that gives the session, the recording reader, the
// progress line and cancellation.
//
// Every command ends with one of the exit statuses below, prints what it produced to standard
// output and each failure as one line on standard error (CommandContext::fail). A cancelled
// command (Ctrl+C, SIGTERM) stops its reads at the link, leaves only whole files and ends with
// Interrupted.
class CliCommand
{
public:
    enum ExitStatus
    {
        Done = 0,
        Failed = 1, // a recording could not be read or a file not be written
        BadCommandLine = 2,
        NoMeter = 3,         // no meter answered with its list of recordings within the time-out
        MeterNotOpened = 4,  // a meter is attached but cannot be opened (permission, in use)
        ListNotRead = 5,     // the meter answered, but its list of recordings could not be read
        NothingToReport = 6, // no archived field recording matches a combined report's filters
        SeveralMeters = 7,   // several meters are attached and none was chosen (--meter)
        Damaged = 8,         // archive verify: a recording's bytes no longer match their hash
        Interrupted = 130,   // the shells' status for a program ended by Ctrl+C
    };

    virtual ~CliCommand() = default;

    // Whether the command works on the meter: MeterCli then waits for the meter and its list of
    // recordings before run(), and the context has a session and a reader. A command that needs
    // no meter runs at once, with neither.
    virtual bool needsMeter() const { return true; }
    // What can be checked before any wait for the meter (a target folder, say): Done, or the
    // failure's status after the failure was reported through the context.
    virtual int prepare(const CliOptions& options, CommandContext* context);
    // Runs the command; returns the exit status.
    virtual int run(const CliOptions& options, CommandContext* context) = 0;

protected:
    // Makes the folder (and its parents) unless it is there: Done, or Failed after saying why.
    static int makeFolder(const QString& folder, CommandContext* context);
};
