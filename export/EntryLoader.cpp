// SPDX-License-Identifier: GPL-3.0-or-later
#include "EntryLoader.h"

#include "DataEntry.h"
#include "Device.h"
#include "WorkerConnections.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

EntryLoader::Outcome EntryLoader::load(DataEntry* dataEntry, Device* device, bool force,
                                       int timeoutMs)
{
    if (!dataEntry)
        return Outcome::Gone;
    if (!device)
        return Outcome::Disconnected;

    QPointer<DataEntry> entry(dataEntry);
    // Only the entry settling, the meter or the time-out set the outcome; a loop that ends
    // without any of them was ended from outside.
    Outcome outcome = Outcome::Interrupted;
    bool waiting = true;
    QEventLoop loop;
    auto finish = [&](Outcome result) {
        if (!waiting)
            return;
        waiting = false;
        outcome = result;
        loop.quit();
    };
    // A failed header check announces itself with validChanged() before the entry turns loaded.
    // Without a read of its own (a loaded entry, not forced) the entry's flag is all there is.
    bool rejected = !dataEntry->isValid();
    // The read is over when the entry leaves the loading state: loaded, or not loaded when the
    // read failed at the link.
    auto settle = [&] {
        if (!entry || entry->isLoading())
            return;
        if (!entry->isLoaded())
            finish(Outcome::Failed);
        else
            finish(rejected ? Outcome::BadHeader : Outcome::Loaded);
    };

    QTimer stalled;
    stalled.setSingleShot(true);
    stalled.setInterval(timeoutMs);
    QObject::connect(&stalled, &QTimer::timeout, &loop, [&] { finish(Outcome::TimedOut); });
    // The device emits from its worker thread, which goes on after the wait: these connections
    // end before the timer and the loop do.
    WorkerConnections worker;
    // Every reply of the meter is progress: a long recording takes many of them.
    worker << QObject::connect(device, &Device::received, &stalled, [&] { stalled.start(); })
           << QObject::connect(device, &Device::disconnected, &loop,
                               [&] { finish(Outcome::Disconnected); });
    QObject::connect(device, &QObject::destroyed, &loop, [&] { finish(Outcome::Disconnected); });
    QObject::connect(dataEntry, &DataEntry::loadingChanged, &loop, settle);
    QObject::connect(dataEntry, &DataEntry::loaded, &loop, settle);
    QObject::connect(dataEntry, &QObject::destroyed, &loop, [&] { finish(Outcome::Gone); });

    QObject::connect(dataEntry, &DataEntry::validChanged, &loop,
                     [&] { rejected = entry && !entry->isValid(); });

    if (!dataEntry->load(device, force))
        return Outcome::Refused;
    if (dataEntry->isLoading())
        rejected = false; // this read decides
    // load() itself announces the loading state, which settles nothing; a read that was under
    // way already is waited for like a new one, and a loaded entry without force is done.
    settle();
    if (waiting) {
        stalled.start();
        loop.exec(QEventLoop::AllEvents);
    }
    return outcome;
}

QString EntryLoader::reason(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Loaded:
        return QString();
    case Outcome::Refused:
        return QStringLiteral("the meter could not be asked for it");
    case Outcome::Failed:
        return QStringLiteral("reading it from the meter failed");
    case Outcome::Disconnected:
        return QStringLiteral("the meter was disconnected");
    case Outcome::TimedOut:
        return QStringLiteral("the meter stopped answering");
    case Outcome::Gone:
        return QStringLiteral("it went away while it was read");
    case Outcome::Interrupted:
        return QStringLiteral("the wait for it was interrupted (the program is ending)");
    case Outcome::BadHeader:
        return QStringLiteral("its data did not match its header");
    }
    return QString();
}
