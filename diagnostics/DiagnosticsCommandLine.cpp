// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagnosticsCommandLine.h"

#include "ConsoleOutput.h"
#include "DeviceID.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Turns the tool's arguments into typed answers. The constructor registers the options with the
// parser, parse() or process() then feeds it the arguments, and the query methods read the
// outcome, so they mean something only after one of those two has run. Names of log levels and
// memory blocks are resolved by static lookups over two small tables, which need no parsed
// arguments. process() goes further than parse(): it also checks the --meter value, which the
// parser itself accepts as any text.
struct LogLevelName
{
    const char* name;
    QtMsgType level;
};

const LogLevelName LogLevels[] = {
    {"debug", QtDebugMsg},       {"info", QtInfoMsg},   {"warning", QtWarningMsg},
    {"critical", QtCriticalMsg}, {"fatal", QtFatalMsg},
};

// The first row is also the choice for a name not in the table.
const DiagnosticsCommandLine::Block Blocks[] = {
    {"external", ExternalMemory, Device::FLASH, "external"},
    {"program", ProgramMemory, Device::FLASH, "program"},
    {"config", ConfigMemory, Device::CONFIG, "configuration"},
    {"userid", UserIdMemory, Device::FLASH, "user ID"},
    {"eeprom", EepromMemory, Device::EEPROM, "EEPROM"},
};

} // namespace

// The help and version options come out of m_parser, so m_parser has to stay declared before them
// in the class: members are initialised in declaration order. A default value stands in only while
// its option is absent; --dump without a block name is a command-line error, not a dump of the
// external memory.
DiagnosticsCommandLine::DiagnosticsCommandLine()
    : m_help(m_parser.addHelpOption()), m_version(m_parser.addVersionOption()),
      m_logLevel(QStringList{QStringLiteral("l"), QStringLiteral("log")},
                 QStringLiteral("Specify the log level to be used for debugging."),
                 QStringLiteral("logLevel"), QStringLiteral("warning")),
      m_keepOpen(QStringList{QStringLiteral("k"), QStringLiteral("keep-open")},
                 QStringLiteral("Do not close the application after the device is disconnected.")),
      m_exit(QStringList{QStringLiteral("x"), QStringLiteral("exit")},
             QStringLiteral("Close the application once the requested actions are done, instead "
                            "of waiting for the device to be disconnected.")),
      m_battery(QStringList{QStringLiteral("b"), QStringLiteral("battery")},
                QStringLiteral("Retrieve device battery voltage.")),
      m_restart(QStringList{QStringLiteral("r"), QStringLiteral("restart")},
                QStringLiteral("Restart the device.")),
      m_erase(QStringList{QStringLiteral("e"), QStringLiteral("erase")},
              QStringLiteral("Erase the device's external memory.")),
      m_dump(QStringList{QStringLiteral("d"), QStringLiteral("dump")},
             QStringLiteral("Dump device memory to file. Can specify external, config or userid "
                            "as the memory block."),
             QStringLiteral("block"), QStringLiteral("external")),
      m_progress(QStringLiteral("progress"),
                 QStringLiteral("Show how far a dump has come, on standard error.")),
      m_meter(QStringList{QStringLiteral("m"), QStringLiteral("meter")},
              QStringLiteral("The meter to use (its barcode) when several are attached."),
              QStringLiteral("barcode"))
{
    m_parser.setApplicationDescription(
        QStringLiteral("Diagnostic utility for Korvane devices. Provides tools to view device "
                       "information and dump device memory for debugging purposes.\n\n"
                       "Exit status: 0, or 1 when a meter is attached but cannot be opened (no "
                       "permission, or in use by another program); the line marked [x] says "
                       "why. With --keep-open the tool says so and waits on. With --exit: 2 "
                       "when a requested action failed or the meter went before it was done. "
                       "3 when several meters are attached and --meter chose none: they are "
                       "listed, and nothing is done to any of them (with --keep-open the tool "
                       "waits until one is left). A meter named by --meter that is not "
                       "attached is waited for."));
    m_parser.addPositionalArgument(QStringLiteral("file"),
                                   QStringLiteral("The file to which data will be written."),
                                   QString());
    // Help and version are missing here because addHelpOption() and addVersionOption() have
    // already registered them.
    for (const QCommandLineOption* option : {&m_logLevel, &m_keepOpen, &m_exit, &m_battery,
                                             &m_restart, &m_erase, &m_dump, &m_progress, &m_meter})
        m_parser.addOption(*option);
}

DiagnosticsCommandLine::~DiagnosticsCommandLine() = default;

bool DiagnosticsCommandLine::parse(const QStringList& arguments)
{
    // A --meter value that is no barcode still gives true here; meterBarcode() is what reports it.
    return m_parser.parse(arguments);
}

void DiagnosticsCommandLine::process(const QStringList& arguments)
{
    // Comes back only for arguments that the parser accepted without help or version being asked
    // for, so the barcode check below reads a finished parse.
    ConsoleOutput::process(m_parser, arguments);
    uint barcode = 0;
    if (!meterBarcode(&barcode)) {
        std::fprintf(stderr, "%s: --meter needs a barcode (a number up to 16777215), not \"%s\"\n",
                     QCoreApplication::applicationName().toUtf8().constData(),
                     m_parser.value(m_meter).toUtf8().constData());
        std::exit(EXIT_FAILURE);
    }
}

bool DiagnosticsCommandLine::meterBarcode(uint* barcode) const
{
    *barcode = 0;
    // Without --meter the test stops at its first half: the result is true and the barcode stays
    // 0, which callers read as no meter chosen.
    return !m_parser.isSet(m_meter) || DeviceID::parseBarcode(m_parser.value(m_meter), barcode);
}

bool DiagnosticsCommandLine::isHelpRequested() const
{
    return m_parser.isSet(m_help);
}

bool DiagnosticsCommandLine::isVersionRequested() const
{
    return m_parser.isSet(m_version);
}

bool DiagnosticsCommandLine::logLevelNamed(const QString& name, QtMsgType* level)
{
    for (const LogLevelName& entry : LogLevels) {
        // The whole name has to match: "WARNING" finds the warning level, "warn" finds nothing.
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *level = entry.level;
            return true;
        }
    }
    // *level is left untouched, so a value the caller put there beforehand survives an unknown
    // name.
    return false;
}

const DiagnosticsCommandLine::Block& DiagnosticsCommandLine::blockNamed(const QString& name)
{
    for (const Block& block : Blocks) {
        if (name.compare(QLatin1String(block.name), Qt::CaseInsensitive) == 0)
            return block;
    }
    // An unknown name is not reported: "flash", for example, selects the external memory. The
    // reference points into a static table and stays valid.
    return Blocks[0];
}
