// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterLock.h"

#include "HidLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// The user's runtime folder; asked once, since Qt warns each time it has to fall back (no
// XDG_RUNTIME_DIR) and names the folder it takes instead.
QString lockFolder()
{
    static const QString folder = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return folder;
}

} // namespace

MeterLock::MeterLock() = default;

MeterLock::~MeterLock() = default;

QString MeterLock::fileFor(const QByteArray& path)
{
    // The node's device number and inode tell apart nodes of one name on different buses: an
    // emulated bus has a /dev/hidraw0 of its own, a pseudo-terminal whose device number the
    // emulation reports as 0, so only its inode differs. Hashed, since a Windows device path is
    // long and full of characters that a file name may not hold.
    QByteArray key = path;
    struct stat node
    {
    };
    if (::stat(path.constData(), &node) == 0) {
        for (const quint64 part :
             {quint64(node.st_rdev), quint64(node.st_dev), quint64(node.st_ino)})
            key += ':' + QByteArray::number(part, 16);
    }
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    return QDir(lockFolder())
        .filePath(
            QStringLiteral("korvane-meter-%1.lock").arg(QString::fromLatin1(digest.left(16))));
}

bool MeterLock::acquire(const QByteArray& path)
{
    release();
    const QString fileName = fileFor(path);
    auto file = std::make_unique<QLockFile>(fileName);
    // Held for as long as the meter is open, however long that is: only a holder that is gone
    // makes the lock stale, never its age.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        qCDebug(lcHid, "Locked the meter at %s (%s)", path.constData(),
                qUtf8Printable(QDir::toNativeSeparators(fileName)));
        m_file = std::move(file);
        m_holder.clear();
        return true;
    }
    qint64 pid = 0;
    QString host, application;
    if (file->error() == QLockFile::LockFailedError &&
        file->getLockInfo(&pid, &host, &application)) {
        m_holder = QStringLiteral("%1, process %2")
                       .arg(application.isEmpty() ? QStringLiteral("a program") : application)
                       .arg(pid);
    } else {
        m_holder = QStringLiteral("the lock file %1 cannot be taken")
                       .arg(QDir::toNativeSeparators(fileName));
    }
    return false;
}

void MeterLock::release()
{
    m_file.reset(); // unlocks
}

bool MeterLock::isHeld() const
{
    return m_file && m_file->isLocked();
}
