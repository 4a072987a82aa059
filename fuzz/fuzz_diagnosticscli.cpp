// SPDX-License-Identifier: GPL-3.0-or-later
// The Diagnostics command line: any arguments parse, or fail with a message; what they ask for
// is always something the tool can do.
//
// Input: the arguments, separated by NUL bytes.

#include "FuzzInput.h"

#include "DiagnosticsCommandLine.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QStringList arguments = input.arguments("Diagnostics");
    DiagnosticsCommandLine commandLine;
    if (!commandLine.parse(arguments)) {
        FUZZ_CHECK(!commandLine.errorText().isEmpty());
        return 0;
    }
    commandLine.isHelpRequested();
    commandLine.isVersionRequested();
    commandLine.keepOpen();
    commandLine.restart();
    commandLine.erase();
    commandLine.battery();

    QtMsgType level = QtWarningMsg;
    const QString name = commandLine.logLevelText();
    if (DiagnosticsCommandLine::logLevelNamed(name, &level)) {
        static const QStringList known{"debug", "info", "warning", "critical", "fatal"};
        FUZZ_CHECK(known.contains(name.toLower()));
    } else {
        FUZZ_CHECK(level == QtWarningMsg); // left as it was
    }

    // Every name picks a block of the table; unknown ones the external memory.
    const DiagnosticsCommandLine::Block& block = commandLine.dumpBlock();
    FUZZ_CHECK(block.type >= ProgramMemory && block.type <= ExternalMemory);
    FUZZ_CHECK(block.memoryType >= Device::FLASH && block.memoryType <= Device::CONFIG);
    FUZZ_CHECK(&DiagnosticsCommandLine::blockNamed(QLatin1String(block.name)) == &block);
    FUZZ_CHECK(commandLine.hasOutputFile() || commandLine.outputFile().isEmpty());
    return 0;
}
