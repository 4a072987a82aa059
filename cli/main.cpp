// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli: the meter's recordings from a script. Lists them, or saves them all into a folder
// as the desktop program's Export does; --help tells the rest.

#include "CliCommand.h"
#include "CliOptions.h"
#include "ConsoleOutput.h"
#include "MeterCli.h"

#include "korvane_build.h"
#include "korvane_revision.h"

#include <QCoreApplication>
#ifdef KORVANE_CLI_REPORT
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool g_verbose = false;

// The link and the libraries log through Qt. Without --verbose only critical messages reach
// the user (the one-line reasons are the program's own); with it, everything.
void logToStderr(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!g_verbose && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    const char* kind = "";
    switch (type) {
    case QtDebugMsg:
        kind = "debug: ";
        break;
    case QtInfoMsg:
        kind = "info: ";
        break;
    case QtWarningMsg:
        kind = "warning: ";
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        kind = "error: ";
        break;
    }
    const QByteArray category =
        g_verbose && context.category && qstrcmp(context.category, "default") != 0
            ? QByteArray(context.category) + ": "
            : QByteArray();
    std::fprintf(stderr, "korvane-cli: %s%s%s\n", kind, category.constData(),
                 message.toUtf8().constData());
    std::fflush(stderr);
}

// The report command paints PDF documents, which needs fonts and so a GUI application; it runs
// on the offscreen platform unless one is chosen, so that it works without a display.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
#ifdef KORVANE_CLI_REPORT
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "report") == 0) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    }
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    // Before the application: its set-up may already have something to say.
    ConsoleOutput::useUtf8();
    qInstallMessageHandler(logToStderr);
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1 (%2)").arg(
        QStringLiteral(KORVANE_VERSION), QStringLiteral(KORVANE_SOURCE_REVISION).left(12)));

    CliOptions options;
    QString error;
    if (!CliOptions::parse(QCoreApplication::arguments(), &options, &error)) {
        std::fprintf(stderr, "korvane-cli: %s\n", error.toUtf8().constData());
        return CliCommand::BadCommandLine;
    }
    g_verbose = options.verbose;
    MeterCli cli(options);
    return cli.run();
}
