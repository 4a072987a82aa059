#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop when the process is asked to terminate (SIGTERM, SIGINT, SIGHUP: a
// logout, Ctrl+C in a terminal, a service manager), so that the program shuts down the way it
// does after its last window closed: the main document's objects are destroyed, which stops the
// meter session's thread and the exporters' workers, and the log is closed.
//
// A signal handler may do almost nothing, so it writes one byte into a socket pair; the read end
// wakes the event loop, which quits. On systems without these signals the watcher does nothing.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    // At most one watcher per process.
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

signals:
    // Before the event loop is asked to quit; signalNumber is the signal that arrived.
    void terminationRequested(int signalNumber);

private slots:
    void onSignalArrived();

private:
    QSocketNotifier* m_notifier = nullptr;
};
