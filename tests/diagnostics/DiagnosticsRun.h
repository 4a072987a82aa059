#pragma once

// One run of the built Diagnostics program against a virtual meter, read line by line from its
// standard output. Every wait is bounded; a run still going when the object dies is killed.

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

class DiagnosticsRun
{
public:
    // simulator: the KORVANE_SIMULATOR value for the program ("demo", an image path, options).
    // wrapper: a shell command line that ends by exec'ing the program with its arguments ("$0"
    // is the program, "$@" its arguments), for runs under resource limits; empty for none.
    DiagnosticsRun(const QStringList& arguments, const QString& simulator,
                   const QString& workingDirectory = QString(), const QString& wrapper = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVANE_SIMULATOR"), simulator);
        m_process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        if (wrapper.isEmpty()) {
            m_process.start(QStringLiteral(DIAGNOSTICS_PROGRAM), arguments);
        } else {
            m_process.start(
                QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), wrapper, QStringLiteral(DIAGNOSTICS_PROGRAM)} +
                    arguments);
        }
        m_process.waitForStarted(10000);
    }

    ~DiagnosticsRun() { kill(); }

    bool isStarted() const { return m_process.state() != QProcess::NotRunning || m_finished; }

    // Reads lines until one equal to line has been read; false if the program ended first or
    // the time ran out.
    bool readUntil(const QString& line, int timeoutMs = 60000)
    {
        return readUntil([&line](const QStringList& lines) { return lines.contains(line); },
                         timeoutMs);
    }

    // Reads until at least count lines have been read.
    bool readLines(int count, int timeoutMs = 60000)
    {
        return readUntil([count](const QStringList& lines) { return lines.size() >= count; },
                         timeoutMs);
    }

    // Waits for the program to end on its own and reads the rest of its output.
    bool finish(int timeoutMs = 60000)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return false;
        m_finished = true;
        takeLines();
        if (!m_partial.isEmpty())
            m_lines.append(QString::fromUtf8(m_partial) + QStringLiteral("<no line end>"));
        m_partial.clear();
        return true;
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Exit code of a program that ended normally; -1 if it crashed or was killed.
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    const QStringList& lines() const { return m_lines; }
    QString errorOutput() { return QString::fromUtf8(m_process.readAllStandardError()); }
    QString transcript() const { return m_lines.join(QLatin1Char('\n')); }

private:
    template<class Done> bool readUntil(Done done, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            takeLines();
            if (done(m_lines))
                return true;
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            // Without an event loop, output is only taken from the pipe while waiting here.
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    void takeLines()
    {
        m_partial += m_process.readAllStandardOutput();
        int end = 0;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    bool m_finished = false;
};
