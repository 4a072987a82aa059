// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test programs start the programs under test as a user does, as processes, in one of two ways:
// runProgram() runs one to its end and gives its exit code and output; ProgramRun follows one
// while it runs, line by line of its standard output. Every wait is bounded; a program still
// running when its time is up or its ProgramRun dies is stopped.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The test's own environment with these variables set.
inline QProcessEnvironment environmentWith(const QList<QPair<QString, QString>>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : variables)
        environment.insert(variable.first, variable.second);
    return environment;
}

// The test's own environment without KORVANE_SIMULATOR: a program started in it looks for the
// meter on the USB bus (an emulated one, under korvane-image serve-hidraw).
inline QProcessEnvironment withoutSimulator()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KORVANE_SIMULATOR"));
    return environment;
}

// How a program run to its end ended.
struct ProgramResult
{
    int exitCode = -1; // -1: it crashed, was killed or did not end in time
    QByteArray out;
    QByteArray err; // begins with "<did not finish in time> " when it did not
    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
    QStringList outLines() const { return outText().split('\n', Qt::SkipEmptyParts); }
    QStringList errLines() const { return errText().split('\n', Qt::SkipEmptyParts); }
};

// Runs program to its end. One that does not end in time is asked to end (a program that
// serves others, like korvane-image serve-hidraw, then clears up after itself), and killed if it
// does not.
inline ProgramResult
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.out = process.readAllStandardOutput();
        result.err = "<did not finish in time> " + process.readAllStandardError();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// One program followed while it runs.
class ProgramRun
{
public:
    // wrapper: a shell command line that ends by exec'ing the program with its arguments ("$0"
    // is the program, "$@" its arguments), for runs under resource limits; empty for none.
    ProgramRun(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QString& workingDirectory = QString(),
               const QString& wrapper = QString())
    {
        m_process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        if (wrapper.isEmpty()) {
            m_process.start(program, arguments);
        } else {
            m_process.start(QStringLiteral("/bin/sh"),
                            QStringList{QStringLiteral("-c"), wrapper, program} + arguments);
        }
        m_process.waitForStarted(10000);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    ~ProgramRun() { kill(); }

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

#ifdef DIAGNOSTICS_PROGRAM
// The built Diagnostics program against a virtual meter. simulator: the KORVANE_SIMULATOR value
// ("demo", an image path, options).
class DiagnosticsRun : public ProgramRun
{
public:
    DiagnosticsRun(const QStringList& arguments, const QString& simulator,
                   const QString& workingDirectory = QString(), const QString& wrapper = QString())
        : ProgramRun(QStringLiteral(DIAGNOSTICS_PROGRAM), arguments,
                     environmentWith({{QStringLiteral("KORVANE_SIMULATOR"), simulator}}),
                     workingDirectory, wrapper)
    {
    }
};
#endif
