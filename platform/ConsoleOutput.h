// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCommandLineParser;
class QStringList;

// What a console program prints itself, the same on every system: UTF-8 text, and the command
// line's help, version and errors on the console. (On Windows Qt shows the latter in a message box
// whenever the standard handles are not a console's, as when a script or a service tool starts
// the program with its output redirected.)
namespace ConsoleOutput {

// Makes a Windows console show the program's UTF-8 output as such (its code page is restored at
// exit); on other systems the terminal takes UTF-8 already.
void useUtf8();

// --version or --help, if given: printed to standard output, and the process ends with 0.
void printVersionOrHelp(const QCommandLineParser& parser);

// QCommandLineParser::process() printing to the console: a command-line error is printed to
// standard error as "<program>: <error>" and ends the process with 1; then --version, --help.
void process(QCommandLineParser& parser, const QStringList& arguments);

} // namespace ConsoleOutput
