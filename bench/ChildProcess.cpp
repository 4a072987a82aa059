// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program; run() passes it on so that the child gets this
// process's environment.
extern char** environ;

namespace {

// "rchar" of /proc/PID/io, read while the ended child is not reaped yet.
qint64 readBytesOf(pid_t pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

ChildProcess::Result ChildProcess::run(const QString& program, const QStringList& arguments,
                                       Measure measure)
{
    Result result;
    static const QString time = QStringLiteral("/usr/bin/time");
    QTemporaryDir dir;
    const QString peakFile = dir.filePath(QStringLiteral("peak"));
    std::vector<QByteArray> texts;
    if (measure == Measure::Peak) {
        // Nothing is started in this case: ok stays false and the peak -1.
        if (!QFileInfo(time).isExecutable() || !dir.isValid())
            return result;
        // The program's own path and arguments follow these, so time becomes the process started
        // and runs the program itself. -o keeps its figure apart from what the program prints to
        // standard error.
        texts = {QFile::encodeName(time), "-f", "%M", "-o", QFile::encodeName(peakFile)};
    }
    texts.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    // These pointers lead into the buffers of texts, which must stay unchanged and alive until the
    // spawn is done.
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // The first argument is taken as a path; PATH is not searched. Errors come back as the return
    // value, not in errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;

    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so that its /proc entry can still be read below. A
    // signal may interrupt the wait, hence the loop.
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    result.seconds = elapsed.count();
    // With Measure::Peak the pid is that of time, whose count would not be the program's, so
    // readBytes stays -1.
    if (measure == Measure::Reads)
        result.readBytes = readBytesOf(pid);
    // This second wait reaps the child and fetches its status; from here on the pid must not be
    // used.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (measure == Measure::Peak) {
        QFile peak(peakFile);
        // time writes a line about the status first when the program failed.
        result.peakKiB = result.ok && peak.open(QIODevice::ReadOnly)
                             ? peak.readAll().trimmed().split('\n').last().toLongLong()
                             : -1;
    }
    return result;
}
