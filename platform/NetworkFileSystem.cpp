// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkFileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/vfs.h>
#endif

namespace NetworkFileSystem {

namespace {

// The nearest folder of path that exists (the file itself may not exist yet).
QString existingFolder(const QString& path)
{
    // Made absolute first, so that a relative path is resolved against the current directory and
    // the climb below has a root to end at.
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // With only /mnt/nas there, /mnt/nas/new/a.csv starts at /mnt/nas/new and settles on /mnt/nas.
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        // A root is its own parent; without this stop a missing drive would keep the loop running
        // for ever.
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

QString kindOfLinuxType(unsigned long type)
{
    // Magic numbers of linux/magic.h and the kernel's SMB clients.
    switch (type) {
    case 0x6969: // NFS_SUPER_MAGIC
        return QStringLiteral("NFS");
    case 0x517B:     // SMB_SUPER_MAGIC
    case 0xFF534D42: // CIFS_MAGIC_NUMBER
    case 0xFE534D42: // SMB2_MAGIC_NUMBER
        return QStringLiteral("SMB/CIFS");
    default:
        return QString();
    }
}

QString kindOf(const QString& path)
{
    const QString folder = existingFolder(path);
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(folder);
    if (native.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("a network share");
    // GetDriveTypeW wants the drive's root with its trailing backslash, so a longer path is cut to
    // its first three characters.
    const QString root = native.left(3); // "X:\"
    if (GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.utf16())) == DRIVE_REMOTE)
        return QStringLiteral("a network drive");
    return QString();
#elif defined(Q_OS_LINUX)
    struct statfs info;
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return QString();
    // Where f_type is signed, going through unsigned int first drops the sign extension, so that
    // 0xFF534D42 matches its case instead of arriving as 0xFFFFFFFFFF534D42.
    return kindOfLinuxType(static_cast<unsigned long>(static_cast<unsigned int>(info.f_type)));
#else
    Q_UNUSED(folder)
    return QString();
#endif
}

} // namespace NetworkFileSystem
