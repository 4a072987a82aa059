// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterCli.h"

#include "CliCommand.h"
#include "CliCommandSpec.h"
#include "CommandContext.h"
#include "ProgressLine.h"

#include "HIDDevice.h"
#include "Terminal.h"
#include "TerminationWatcher.h"
#include "WorkerConnections.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

// How long stopping the device may take: the worker ends within one transfer.
constexpr int StopBoundMs = 15000;

} // namespace

MeterCli::MeterCli(const CliOptions& options, QObject* parent) : QObject(parent), m_options(options)
{
}

int MeterCli::run()
{
    ProgressLine progress(!m_options.quiet && Terminal::isTerminal(stderr));
    CommandContext context(&progress);
    const CliCommandSpec& chosen = *m_options.command;
    const std::unique_ptr<CliCommand> command = chosen.make ? chosen.make() : nullptr;
    if (!command)
        return context.fail(QLatin1String(chosen.missing));
    // Before any wait for the meter: a folder that cannot be made is the caller's mistake.
    const int prepared = command->prepare(m_options, &context);
    if (prepared != CliCommand::Done)
        return prepared;

    // Ctrl+C and SIGTERM cancel the work under way; the program then ends as it always does.
    TerminationWatcher interrupts;
    interrupts.setQuitsApplication(false);
    connect(&interrupts, &TerminationWatcher::terminationRequested, &context,
            &CommandContext::cancel);

    if (!command->needsMeter())
        return command->run(m_options, &context);
    return runOnMeter(command.get(), &context);
}

int MeterCli::runOnMeter(CliCommand* command, CommandContext* context)
{
    HIDDevice device;
    device.setMeterBarcode(m_options.meter);
    int status = CliCommand::Failed;
    switch (waitForCatalogue(&device, context)) {
    case Wait::Cancelled:
        status = context->fail(QStringLiteral("cancelled"), CliCommand::Interrupted);
        break;
    case Wait::TimedOut:
        if (m_options.meter != 0 && !device.attachedMeters().isEmpty()) {
            status =
                context->fail(QStringLiteral("meter %1 did not answer within %2 s; attached:\n%3")
                                  .arg(DeviceID::barcodeText(m_options.meter))
                                  .arg(m_options.timeoutSeconds)
                                  .arg(HIDDevice::describe(device.attachedMeters())),
                              CliCommand::NoMeter);
        } else {
            status = context->fail(
                QStringLiteral("no meter answered within %1 s").arg(m_options.timeoutSeconds),
                CliCommand::NoMeter);
        }
        break;
    case Wait::Choosing:
        status = context->fail(QStringLiteral("several meters are attached; choose one with "
                                              "--meter BARCODE:\n%1")
                                   .arg(HIDDevice::describe(device.attachedMeters())),
                               CliCommand::SeveralMeters);
        break;
    case Wait::OpenProblem:
        // The same line as the desktop program's Not Connected screen.
        status = context->fail(device.openProblem(), CliCommand::MeterNotOpened);
        break;
    case Wait::WalkFailed:
        status = context->fail(
            QStringLiteral("the meter did not answer as expected while its list of recordings "
                           "was read; it may be malfunctioning (restart it and try again)"),
            CliCommand::ListNotRead);
        break;
    case Wait::Catalogued:
        context->setDevice(&device);
        status = command->run(m_options, context);
        context->setDevice(nullptr);
        break;
    }
    stop(&device);
    return status;
}

MeterCli::Wait MeterCli::waitForCatalogue(HIDDevice* device, CommandContext* context)
{
    QEventLoop loop;
    Wait ended = Wait::TimedOut;
    auto end = [&](Wait reason) {
        ended = reason;
        loop.quit();
    };
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] { end(Wait::TimedOut); });
    QObject::connect(context, &CommandContext::cancelled, &loop, [&] { end(Wait::Cancelled); });
    // The catalogue is complete when the walk has passed both areas of the meter's memory.
    QObject::connect(device, &KorvaneDevice::hasAllHeadersChanged, &loop, [&] {
        if (device->hasAllHeaders())
            end(Wait::Catalogued);
    });
    // A meter that is there but cannot be opened, or a walk that fails, is not waited for: the
    // wait would only end in the time-out (or never, with none), without saying why.
    QObject::connect(device, &HIDDevice::openProblemChanged, &loop, [&](const QString& problem) {
        if (!problem.isEmpty())
            end(Wait::OpenProblem);
    });
    QObject::connect(device, &KorvaneDevice::headersFailed, &loop, [&] { end(Wait::WalkFailed); });
    // Several meters and none asked for: no guess, the caller chooses. (A meter asked for that
    // is not among them may still be plugged in: it is waited for.)
    QObject::connect(device, &HIDDevice::choosingChanged, &loop, [&](bool choosing) {
        if (choosing && device->choice() == MeterChoice::Choose)
            end(Wait::Choosing);
    });
    device->start();
    if (m_options.timeoutSeconds > 0)
        timeout.start(m_options.timeoutSeconds * 1000);
    if (context->isCancelled())
        ended = Wait::Cancelled;
    else if (!device->hasAllHeaders())
        loop.exec();
    // The walk posts each entry to the catalogue before it sets the flag: deliver what is
    // posted, so that a flag seen without its signal (the time-out's last moment) has its list.
    QCoreApplication::sendPostedEvents();
    if (context->isCancelled())
        return Wait::Cancelled;
    if (device->hasAllHeaders())
        return Wait::Catalogued;
    return ended;
}

void MeterCli::stop(KorvaneDevice* device)
{
    if (device->isFinished() || !device->isRunning())
        return;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    WorkerConnections worker;
    worker << QObject::connect(device, &QThread::finished, &loop, &QEventLoop::quit);
    device->stop();
    bound.start(StopBoundMs);
    if (!device->isFinished())
        loop.exec();
    // A worker counts as finished while it is still announcing it: it is waited for until it
    // has ended, which takes no longer than that.
    if (device->isFinished())
        device->wait();
    else
        qWarning("The device did not stop within %d ms.", StopBoundMs);
}
