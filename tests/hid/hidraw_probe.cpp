// SPDX-License-Identifier: GPL-3.0-or-later
// hidraw_probe: a HIDDevice as the programs make it (the real USB bus unless KORVANE_SIMULATOR is
// set), telling on standard output what a screen would show: "openProblem: TEXT" each time that
// property changes, "connected" when the session is up (and then it ends). It gives up after
// the milliseconds given as its argument (default 5000).

#include "HIDDevice.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int waitMs = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    QTextStream out(stdout);

    HIDDevice device;
    QObject::connect(&device, &HIDDevice::openProblemChanged, &app, [&out](const QString& problem) {
        out << "openProblem: " << problem << Qt::endl;
    });
    QObject::connect(&device, &Device::connected, &app, [&out, &app] {
        out << "connected" << Qt::endl;
        app.quit();
    });
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    device.start();
    return app.exec();
}
