// SPDX-License-Identifier: GPL-3.0-or-later
// Diagnostics: the meter's link for service staff, on the command line.

#include "ConsoleOutput.h"
#include "DeviceDiagnostics.h"
#include "korvane_build.h"
#include "korvane_revision.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    ConsoleOutput::useUtf8();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Diagnostics"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral(KORVANE_VERSION "+Branch.master.Sha." KORVANE_SOURCE_REVISION));

    // Before the command line is read, so it also heads help and error output.
    std::printf("Korvane Diagnostics v%s\n", KORVANE_VERSION);
    std::fflush(stdout);

    // Destroyed before the application: the device, the logger and the requests go with it.
    auto diagnostics = std::make_unique<DeviceDiagnostics>(&application);
    diagnostics->start();
    const int result = application.exec();
    diagnostics.reset();
    return result;
}
