// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lowers this process's file size limit for as long as the object lives, so that writes past it
// fail (EFBIG) as they would on a full disk: a short write first, then an error. Works for root
// too, unlike a read-only folder. POSIX only: elsewhere the limit is never active, and a test
// that needs it says so through isActive().

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#endif

class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_UNIX
        // The kernel would also send SIGXFSZ, which ends the process unless ignored.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
#else
        Q_UNUSED(bytes)
#endif
    }
    ~FileSizeLimit()
    {
#ifdef Q_OS_UNIX
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
#endif
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isActive() const
    {
        return m_active;
    }

private:
#ifdef Q_OS_UNIX
    rlimit m_old{};
    sighandler_t m_oldHandler;
#endif
    bool m_active = false;
};
