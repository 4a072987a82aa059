// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns a request to terminate the process into a Qt signal on the thread that owns the watcher,
// and by default ends the event loop, so that the program shuts down the way it does after its
// last window closed: the main document's objects are destroyed, which stops the meter session's
// thread and the exporters' workers, and the log is closed.
//
// What counts as a request: on POSIX systems SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a
// terminal, a service manager), except those that the process inherited as ignored (nohup, a
// shell's background job), which stay ignored; on Windows the console's control events (Ctrl+C,
// Ctrl+Break, the console window closed, a logout or shutdown), reported with the numbers of
// SIGINT, SIGBREAK and SIGTERM. A signal handler may do almost nothing, so it writes one byte into
// a socket pair whose read end wakes the event loop; Windows calls its console handler on a thread
// of its own, which posts a queued call instead. When the watcher goes, each signal gets back the
// action it had before.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    // At most one watcher per process; a second one watches nothing and says so.
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

    // Whether a request also quits the application's event loop (the default). A program that
    // winds down on its own (korvane-cli cancels its work first) turns this off and listens to
    // terminationRequested.
    bool quitsApplication() const { return m_quitsApplication; }
    void setQuitsApplication(bool quits) { m_quitsApplication = quits; }

    // Whether this watcher is the one that receives the requests.
    bool isWatching() const { return m_watching; }

signals:
    // Before the event loop is asked to quit; signalNumber tells which request arrived (SIGINT
    // for Ctrl+C).
    void terminationRequested(int signalNumber);

private slots:
    void onSignalArrived();
    void onTerminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_quitsApplication = true;
    bool m_watching = false;
};
