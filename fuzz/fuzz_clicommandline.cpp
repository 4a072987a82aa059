// SPDX-License-Identifier: GPL-3.0-or-later
// The korvane-cli command line: any arguments parse into a command the program can carry out,
// or fail with a reason.
//
// Input: the arguments, separated by NUL bytes. Arguments that ask for help or the version are
// left out: the parser prints those and ends the process, as it should.

#include "FuzzInput.h"

#include "CliCommandSpec.h"
#include "CliOptions.h"

#include <QCoreApplication>

namespace {

// --help, -h, -?, --help-all, --version, -v (a one-letter name also with two dashes, and a
// long one with a value after '='), alone or among compacted one-letter options.
bool asksForHelpOrVersion(const QString& argument)
{
    if (argument.startsWith(QLatin1String("--"))) {
        const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
        static const QStringList names{"h", "?", "help", "help-all", "v", "version"};
        return names.contains(name);
    }
    return argument.startsWith(QLatin1Char('-')) &&
           (argument.contains(QLatin1Char('h')) || argument.contains(QLatin1Char('v')) ||
            argument.contains(QLatin1Char('?')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    QStringList arguments = input.arguments("korvane-cli");
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (asksForHelpOrVersion(argument))
            return 0;
    }

    CliOptions options;
    options.folder = QStringLiteral("untouched");
    QString error;
    if (!CliOptions::parse(arguments, &options, &error)) {
        // (The reason quotes what was given, line feeds and all.)
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(options.folder == QLatin1String("untouched")); // left alone on failure
        return 0;
    }
    FUZZ_CHECK(options.timeoutSeconds >= 0);
    // A command that takes a folder has one; an option is set only for a command that takes it.
    const CliCommandSpec* command = options.command;
    FUZZ_CHECK(command != nullptr);
    const bool takesFolder = command->argument && qstrcmp(command->argument, "FOLDER") == 0;
    FUZZ_CHECK(options.folder.isEmpty() != takesFolder);
    FUZZ_CHECK(!options.load || command->takes(CliCommandSpec::Takes::Load));
    FUZZ_CHECK(!options.newOnly || command->takes(CliCommandSpec::Takes::NewOnly));
    FUZZ_CHECK(!options.json || command->takes(CliCommandSpec::Takes::Json));
    return 0;
}
