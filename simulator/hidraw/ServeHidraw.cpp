// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServeHidraw.h"

#include "EmulatedHidrawMeter.h"
#include "VirtualMeter.h"
#include "korvane_build.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace {

// Runs one command with one or more virtual meters on an emulated USB bus. serveHidraw() splits
// its arguments at "--", turns the part before it into meter settings and starts one
// EmulatedHidrawMeter for each; the first creates the bus and the others join it, so they are
// stopped in reverse order. The command then runs in a changed environment that leads it to the
// bus, while serveHidraw() blocks until it ends. SIGTERM and SIGHUP are handed on to the command
// through commandPid, so the meters outlive it.
const char* const Usage =
    "usage: korvane-image serve-hidraw IMAGE|demo [METER OPTIONS...] [--also METER]...\n"
    "                                  [--vid HEX] [--pid HEX] -- COMMAND [ARGUMENTS...]\n"
    "\n"
    "Puts a virtual meter on an emulated USB bus (umockdev) and runs COMMAND so that it finds\n"
    "the meter as a real one, as /dev/hidraw0 through hidapi: KORVANE_SIMULATOR is unset for\n"
    "it, LD_PRELOAD and UMOCKDEV_DIR are set. The meter is served until COMMAND exits; the exit\n"
    "status is COMMAND's.\n"
    "\n"
    "IMAGE|demo and the meter options are those of KORVANE_SIMULATOR (see README), given as\n"
    "separate arguments or as one comma-separated list: public, battery=RAW, live, frozen,\n"
    "delay=MS, rejoin=MS, stall, stall-after=N, stall-file=PATH, error-after=N,\n"
    "unplug-after=N, foreign-echo, corrupt-header=N, plug-file=PATH, record-file=PATH, ...\n"
    "With plug-file=PATH the meter is on the bus only while PATH exists: delete the file to\n"
    "pull the cable, create it to plug the meter in again.\n"
    "\n"
    "  --also METER           one more meter on the same bus, in the next USB port, as\n"
    "                         IMAGE|demo[,OPTIONS] (one comma-separated list); it gets the\n"
    "                         next node (/dev/hidraw1, ...) and the serial number KV0000002, ...\n"
    "                         Repeat it for more meters.\n"
    "  --vid HEX, --pid HEX   the meters' USB ids (default: the build's, %1:%2)\n"
    "  --root-only            only root may open the node, as without the udev rule\n"
    "\n"
    "The emulated node is a pseudo-terminal, opened for COMMAND with O_NOCTTY (a preloaded\n"
    "library adds it), so that it never becomes a controlling terminal. Unlike a real hidraw\n"
    "node, which hands every report to every reader, two readers of the emulated node share\n"
    "one byte stream: each gets part of the replies. Korvane's programs lock the meter while\n"
    "they have it open, so a second one says that the meter is in use.\n"
    "\n"
    "Example: korvane-image serve-hidraw demo battery=900 -- build/diagnostics/Diagnostics\n";

// The command, for the signal handler.
std::atomic<pid_t> commandPid{0};

// Hands a request to end on to the command: the meter is served until the command has ended,
// and the testbed folder is removed after that.
void forwardSignal(int signal)
{
    // commandPid is 0 until the command has started. The test matters because kill() with pid 0
    // would signal this process's whole group. Only an atomic load and kill() happen here, since a
    // handler may interrupt other code at any point.
    const pid_t pid = commandPid.load();
    if (pid > 0)
        ::kill(pid, signal);
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usageError(const QString& message)
{
    err() << "korvane-image serve-hidraw: " << message << Qt::endl
          << "See korvane-image serve-hidraw --help." << Qt::endl;
    return 2;
}

// Accepts one to four hexadecimal digits with an optional 0x: "0x1a2b" gives 6699. Zero, an empty
// text and five digits (even 00001) are refused, and then *id keeps its old value.
bool parseHexId(const QString& text, quint16* id)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 4 || value == 0)
        return false;
    *id = quint16(value);
    return true;
}

} // namespace

int serveHidraw(const QStringList& arguments)
{
    // Only the first "--" separates: in "demo -- prog -- x" the command is prog with the arguments
    // "--" and "x". Without a separator the command stays empty, which is refused below.
    const int separator = arguments.indexOf(QStringLiteral("--"));
    const QStringList own = separator < 0 ? arguments : QStringList(arguments.mid(0, separator));
    const QStringList command =
        separator < 0 ? QStringList() : QStringList(arguments.mid(separator + 1));

    // Only the part before the separator is searched, so a --help meant for the command reaches
    // the command.
    if (own.contains(QStringLiteral("--help")) || own.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << QString::fromLatin1(Usage)
                                   .arg(KORVANE_USB_VID, 4, 16, QLatin1Char('0'))
                                   .arg(KORVANE_USB_PID, 4, 16, QLatin1Char('0'));
        return 0;
    }

    quint16 vendorId = KORVANE_USB_VID;
    quint16 productId = KORVANE_USB_PID;
    bool rootOnly = false;
    QStringList meterItems;
    QStringList others; // --also
    for (int i = 0; i < own.size(); ++i) {
        const QString& item = own.at(i);
        if (item == QLatin1String("--vid") || item == QLatin1String("--pid")) {
            quint16* id = item == QLatin1String("--vid") ? &vendorId : &productId;
            if (i + 1 >= own.size() || !parseHexId(own.at(i + 1), id))
                return usageError(
                    QStringLiteral("%1 needs a hexadecimal id from 1 to ffff.").arg(item));
            ++i;
        } else if (item == QLatin1String("--also")) {
            // A value that starts with "--" is refused, so that a forgotten meter does not swallow
            // the next option.
            if (i + 1 >= own.size() || own.at(i + 1).isEmpty() ||
                own.at(i + 1).startsWith(QLatin1String("--")))
                return usageError(QStringLiteral("--also needs a meter (an image file or demo)."));
            others << own.at(++i);
        } else if (item == QLatin1String("--root-only")) {
            rootOnly = true;
        } else if (item.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option '%1'.").arg(item));
        } else {
            meterItems << item;
        }
    }
    if (meterItems.isEmpty())
        return usageError(QStringLiteral("no meter given (an image file or demo)."));
    if (command.isEmpty())
        return usageError(QStringLiteral("no command given after --."));

    // The meter's exchanges are traced at debug level: too many for a terminal, unless asked for
    // (QT_LOGGING_RULES="korvane.simulator.debug=true").
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));

    // The first meter makes the bus; the others join it, and leave it before it goes.
    std::vector<std::unique_ptr<EmulatedHidrawMeter>> meters;
    const auto stopAll = [&meters] {
        for (auto it = meters.rbegin(); it != meters.rend(); ++it)
            (*it)->stop();
    };
    // The loose words form the first meter's setting: "demo battery=900 live" becomes
    // "demo,battery=900,live". An --also value is such a list already, so it is taken as it is.
    QStringList settings{meterItems.join(QLatin1Char(','))};
    settings << others;
    // Success continues with the next setting. A setting that gives no meter and a meter that
    // fails to start both fall through to the message below, with the reason in error.
    for (const QString& setting : qAsConst(settings)) {
        QString error;
        std::unique_ptr<VirtualMeter> meter = VirtualMeter::fromSetting(setting, &error);
        if (meter) {
            meters.push_back(
                std::make_unique<EmulatedHidrawMeter>(std::move(meter), vendorId, productId));
            meters.back()->setRootOnly(rootOnly);
            if (meters.size() == 1 ? meters.back()->start(&error)
                                   : meters.back()->startBeside(meters.front().get(), &error))
                continue;
        }
        err() << "korvane-image serve-hidraw: " << error << Qt::endl;
        stopAll();
        return 1;
    }
    EmulatedHidrawMeter& emulated = *meters.front();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Left in place, it would make Korvane's programs pick the in-process meter instead of the one
    // on the bus.
    environment.remove(QStringLiteral("KORVANE_SIMULATOR"));
    environment.insert(QStringLiteral("UMOCKDEV_DIR"), emulated.directory());
    // The caller's own preload list is kept, after ours: the loader searches the list in order, so
    // our open() is found first.
    const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       preload.isEmpty()
                           ? EmulatedHidrawMeter::preloadLibrary()
                           : EmulatedHidrawMeter::preloadLibrary() + QLatin1Char(':') + preload);

    QProcess process;
    process.setProcessEnvironment(environment);
    // The command uses this process's own output and input directly, so interactive programs work
    // and no pipes have to be emptied here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.start();
    if (!process.waitForStarted(-1)) {
        err() << "korvane-image serve-hidraw: cannot start " << command.first() << ": "
              << process.errorString() << Qt::endl;
        // The status a shell gives for a command it cannot find.
        return 127;
    }
    // Ctrl+C in a terminal reaches the command too, which decides; the meter stays until the
    // command has ended. (Set only now: the command must not inherit them.)
    commandPid = pid_t(process.processId());
    // commandPid is stored before the handlers go in, so a signal that arrives from here on finds
    // the command. An ignored signal would stay ignored across exec, which is why SIGINT is
    // ignored only after the start.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, &forwardSignal);
    std::signal(SIGHUP, &forwardSignal);
    // No time limit. The meters keep answering meanwhile because each serves on a thread of its
    // own.
    process.waitForFinished(-1);
    stopAll();
    // On Unix this means that a signal ended the command, so a forwarded SIGTERM it does not
    // handle also gives 1. exitCode() holds no usable status then.
    if (process.exitStatus() == QProcess::CrashExit) {
        err() << "korvane-image serve-hidraw: " << command.first() << " crashed" << Qt::endl;
        return 1;
    }
    return process.exitCode();
}
