// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Device.h"
#include "MemoryBlock.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>

// The command line of the diagnostics tool: the parser with its description, the positional
// "file" and the options in their help order, and what their values mean. parse() is a pure
// function of the arguments (nothing printed, the process never ended), for tests and fuzzing;
// process() is the program's own handling, which prints help, the version or an error and ends
// the process for them.
class DiagnosticsCommandLine
{
public:
    // A memory block that --dump can name.
    struct Block
    {
        const char* name;
        MemoryBlockType type;
        Device::MemoryType memoryType;
        const char* description; // as in "The device has no <description> memory block"
    };

    DiagnosticsCommandLine();
    ~DiagnosticsCommandLine();
    DiagnosticsCommandLine(const DiagnosticsCommandLine&) = delete;
    DiagnosticsCommandLine& operator=(const DiagnosticsCommandLine&) = delete;

    // False on a command-line error (unknown option, missing value), with errorText().
    bool parse(const QStringList& arguments);
    QString errorText() const { return m_parser.errorText(); }
    // Help, version and errors end the process here, with the parser's own output.
    void process(const QStringList& arguments);

    bool isHelpRequested() const;
    bool isVersionRequested() const;
    bool keepOpen() const { return m_parser.isSet(m_keepOpen); }
    bool exitAfterActions() const { return m_parser.isSet(m_exit); }
    bool restart() const { return m_parser.isSet(m_restart); }
    bool erase() const { return m_parser.isSet(m_erase); }
    bool battery() const { return m_parser.isSet(m_battery); }
    bool dump() const { return m_parser.isSet(m_dump); }
    bool progress() const { return m_parser.isSet(m_progress); }
    // The barcode that --meter names; 0 without --meter. False for a value that is no barcode.
    bool meterBarcode(uint* barcode) const;

    // The --log value as given (its default, "warning", when absent).
    QString logLevelText() const { return m_parser.value(m_logLevel); }
    // The level it names, compared without regard to case; false for a name not in the table.
    static bool logLevelNamed(const QString& name, QtMsgType* level);

    // The block that --dump names, compared without regard to case; the external memory for a
    // name not in the table.
    const Block& dumpBlock() const { return blockNamed(m_parser.value(m_dump)); }
    static const Block& blockNamed(const QString& name);

    // The first positional argument, if there is one; further ones are ignored.
    bool hasOutputFile() const { return !m_parser.positionalArguments().isEmpty(); }
    QString outputFile() const { return m_parser.positionalArguments().value(0); }

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_logLevel;
    QCommandLineOption m_keepOpen;
    QCommandLineOption m_exit;
    QCommandLineOption m_battery;
    QCommandLineOption m_restart;
    QCommandLineOption m_erase;
    QCommandLineOption m_dump;
    QCommandLineOption m_progress;
    QCommandLineOption m_meter;
};
