// SPDX-License-Identifier: GPL-3.0-or-later
#include "KorvaneApplication.h"
#include "TerminationWatcher.h"

int main(int argc, char** argv)
{
    KorvaneApplication application(argc, argv);

    TerminationWatcher terminationWatcher;
    application.loadMainWindow();
    return application.exec();
}
