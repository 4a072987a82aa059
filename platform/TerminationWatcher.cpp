// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The watcher that receives the requests; null while there is none.
std::atomic<TerminationWatcher*> activeWatcher{nullptr};

#ifdef Q_OS_WIN
// Called by Windows on a thread of its own. Answering TRUE for Ctrl+C and Ctrl+Break keeps the
// process alive until the event loop has wound down; for the close, logoff and shutdown events
// Windows ends the process when the handler returns (after a few seconds at most), so the
// handler waits a little for the program to finish.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    int signalNumber = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signalNumber = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        signalNumber = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signalNumber = SIGTERM;
        break;
    default:
        return FALSE;
    }
    TerminationWatcher* watcher = activeWatcher.load();
    if (!watcher)
        return FALSE;
    QMetaObject::invokeMethod(watcher, "onTerminationRequested", Qt::QueuedConnection,
                              Q_ARG(int, signalNumber));
    if (signalNumber == SIGTERM)
        Sleep(2000);
    return TRUE;
}
#else
constexpr int WatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int WatchedCount = int(sizeof WatchedSignals / sizeof WatchedSignals[0]);
// [0] is written by the handler, [1] read by the event loop; -1 while no watcher exists.
int signalSockets[2] = {-1, -1};
// The action each watched signal had before the watcher took it over, put back when the watcher
// goes; taken[i] tells whether it took WatchedSignals[i] over at all.
struct sigaction previousActions[WatchedCount];
bool taken[WatchedCount] = {};

void onSignal(int signalNumber)
{
    // The signal may interrupt code between a failed call and its look at errno.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do about a full socket: a byte is already waiting and the loop will quit.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

// A signal that the process inherited as ignored (nohup ignores SIGHUP; a shell starts a
// background job with SIGINT ignored) stays ignored: whoever started the program decided that
// it is not meant for it.
bool inheritedAsIgnored(const struct sigaction& action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}
#endif

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    TerminationWatcher* none = nullptr;
    if (!activeWatcher.compare_exchange_strong(none, this)) {
        qWarning("TerminationWatcher: a watcher exists already");
        return;
    }
#ifdef Q_OS_WIN
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        qWarning("TerminationWatcher: no console handler, Ctrl+C ends the program at once");
        activeWatcher.store(nullptr);
        return;
    }
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qWarning("TerminationWatcher: no socket pair, termination signals end the program at once");
        signalSockets[0] = signalSockets[1] = -1;
        activeWatcher.store(nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::onSignalArrived);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < WatchedCount; ++i) {
        taken[i] = ::sigaction(WatchedSignals[i], nullptr, &previousActions[i]) == 0 &&
                   !inheritedAsIgnored(previousActions[i]) &&
                   ::sigaction(WatchedSignals[i], &action, nullptr) == 0;
    }
#endif
    m_watching = true;
}

TerminationWatcher::~TerminationWatcher()
{
    if (!m_watching)
        return;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    for (int i = 0; i < WatchedCount; ++i) {
        if (taken[i])
            ::sigaction(WatchedSignals[i], &previousActions[i], nullptr);
        taken[i] = false;
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
#endif
    activeWatcher.store(nullptr);
}

void TerminationWatcher::onSignalArrived()
{
#ifndef Q_OS_WIN
    unsigned char byte = 0;
    int signalNumber = 0;
    while (::read(signalSockets[1], &byte, 1) == 1)
        signalNumber = byte;
    if (signalNumber != 0)
        onTerminationRequested(signalNumber);
#endif
}

void TerminationWatcher::onTerminationRequested(int signalNumber)
{
    qDebug("Terminating on signal %d", signalNumber);
    emit terminationRequested(signalNumber);
    if (m_quitsApplication)
        QCoreApplication::quit();
}
