// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleOutput.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ConsoleOutput {

namespace {

#ifdef Q_OS_WIN
UINT g_codePage = 0;

void restoreCodePage()
{
    SetConsoleOutputCP(g_codePage);
}
#endif

} // namespace

void useUtf8()
{
#ifdef Q_OS_WIN
    // Without a console (output to a file or pipe) there is no code page to set.
    if (g_codePage == 0 && (g_codePage = GetConsoleOutputCP()) != 0 && g_codePage != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreCodePage);
#endif
}

void printVersionOrHelp(const QCommandLineParser& parser)
{
    // As QCommandLineParser::showVersion() and showHelp() word it. The names as given on the
    // command line: asking the parser for an option a program does not define is a warning.
    const QStringList given = parser.optionNames();
    const auto isGiven = [&given](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (given.contains(QLatin1String(name)))
                return true;
        }
        return false;
    };
    QString text;
    if (isGiven({"v", "version"}))
        text = QCoreApplication::applicationName() + QLatin1Char(' ') +
               QCoreApplication::applicationVersion() + QLatin1Char('\n');
    else if (isGiven({"h", "?", "help", "help-all"}))
        text = parser.helpText();
    else
        return;
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    std::exit(EXIT_SUCCESS);
}

void process(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toUtf8().constData(),
                     parser.errorText().toUtf8().constData());
        std::exit(EXIT_FAILURE);
    }
    printVersionOrHelp(parser);
}

} // namespace ConsoleOutput
