#include "MeterCli.h"

#include "CliCommand.h"
#include "CommandContext.h"
#include "ListCommand.h"
#include "ProgressLine.h"
#include "SaveCommand.h"
#include "StatsCommand.h"
#ifdef KORVANE_CLI_REPORT
#include "ReportCommand.h"
#endif

#include "HIDDevice.h"
#include "Terminal.h"
#include "TerminationWatcher.h"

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

std::unique_ptr<CliCommand> MeterCli::commandFor(CliOptions::Command command)
{
    switch (command) {
    case CliOptions::Command::List:
        return std::make_unique<ListCommand>();
    case CliOptions::Command::Save:
        return std::make_unique<SaveCommand>();
    case CliOptions::Command::Stats:
        return std::make_unique<StatsCommand>();
    case CliOptions::Command::Report:
#ifdef KORVANE_CLI_REPORT
        return std::make_unique<ReportCommand>();
#else
        return nullptr;
#endif
    }
    return nullptr;
}

int MeterCli::run()
{
    ProgressLine progress(!m_options.quiet && Terminal::isTerminal(stderr));
    CommandContext context(&progress);
    const std::unique_ptr<CliCommand> command = commandFor(m_options.command);
    if (!command)
        return context.fail(QStringLiteral("this build of korvane-cli makes no PDF reports"));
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
    int status;
    const bool catalogued = waitForCatalogue(&device, context);
    if (context->isCancelled()) {
        status = context->fail(QStringLiteral("cancelled"), CliCommand::Interrupted);
    } else if (!catalogued) {
        status = context->fail(
            QStringLiteral("no meter answered within %1 s").arg(m_options.timeoutSeconds),
            CliCommand::NoMeter);
    } else {
        context->setDevice(&device);
        status = command->run(m_options, context);
        context->setDevice(nullptr);
    }
    stop(&device);
    return status;
}

bool MeterCli::waitForCatalogue(KorvaneDevice* device, CommandContext* context)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(context, &CommandContext::cancelled, &loop, &QEventLoop::quit);
    // The catalogue is complete when the walk has passed both areas of the meter's memory.
    QObject::connect(device, &KorvaneDevice::hasAllHeadersChanged, &loop, [&] {
        if (device->hasAllHeaders())
            loop.quit();
    });
    device->start();
    if (m_options.timeoutSeconds > 0)
        timeout.start(m_options.timeoutSeconds * 1000);
    if (!device->hasAllHeaders() && !context->isCancelled())
        loop.exec();
    // The walk posts each entry to the catalogue before it sets the flag: deliver what is
    // posted, so that a flag seen without its signal (the time-out's last moment) has its list.
    QCoreApplication::sendPostedEvents();
    return device->hasAllHeaders();
}

void MeterCli::stop(KorvaneDevice* device)
{
    if (device->isFinished() || !device->isRunning())
        return;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(device, &QThread::finished, &loop, &QEventLoop::quit);
    device->stop();
    bound.start(StopBoundMs);
    if (!device->isFinished())
        loop.exec();
    if (!device->isFinished())
        qWarning("The device did not stop within %d ms.", StopBoundMs);
}
