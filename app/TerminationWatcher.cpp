/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the Qt event loop. The constructor makes
 * a socket pair, watches its read end and only then installs the handler; the handler sends the
 * signal's number through the pair, and the slot reads it back, announces it and quits. The pair
 * is file-wide because a plain signal handler has no object through which to reach it.
 */
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr int WatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
// [0] is written by the handler, [1] read by the event loop; -1 while no watcher exists.
int signalSockets[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do about a full socket: a byte is already waiting and the loop will quit.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}
#endif

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (signalSockets[0] != -1) {
        qWarning("TerminationWatcher: a watcher exists already");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qWarning("TerminationWatcher: no socket pair, termination signals end the program at once");
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::onSignalArrived);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : WatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
#endif
}

TerminationWatcher::~TerminationWatcher()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    // The default actions come back before the sockets close, so that no handler is left to write
    // to a closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : WatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
#endif
}

void TerminationWatcher::onSignalArrived()
{
#ifdef Q_OS_UNIX
    unsigned char byte = 0;
    int signalNumber = 0;
    // The socket does not block, so read() fails once it is empty and ends the loop. Of several
    // waiting signals the last is reported: bytes 2 and 15 give 15.
    while (::read(signalSockets[1], &byte, 1) == 1)
        signalNumber = byte;
    if (signalNumber == 0)
        return;
    qDebug("Terminating on signal %d", signalNumber);
    emit terminationRequested(signalNumber);
    QCoreApplication::quit();
#endif
}
