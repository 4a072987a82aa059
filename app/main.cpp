// SPDX-License-Identifier: GPL-3.0-or-later
#include "KorvaneApplication.h"
#include "TerminationWatcher.h"

// Sets the scaling attribute before the application object exists, because Qt reads it during
// construction, then loads the window and runs the event loop.
int main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    // The window follows Windows' display scaling (125 %, 150 %, ...).
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    KorvaneApplication application(argc, argv);

    TerminationWatcher terminationWatcher;
    application.loadMainWindow();
    return application.exec();
}
