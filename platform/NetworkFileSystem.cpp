// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/vfs.h>
#endif

namespace NetworkFileSystem {

QString realFolder(const QString& path)
{
    // The file may be a link, also one whose target does not exist yet: what is written through
    // it lands beside the target.
    QString file = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40 && QFileInfo(file).isSymLink(); ++hops)
        file = QFileInfo(file).symLinkTarget();
    QFileInfo info(file);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

namespace {

#if defined(Q_OS_LINUX)
// The type of the mount that holds folder (a canonical path) as /proc/self/mountinfo names it
// ("fuse.sshfs", "fuseblk"); empty when it cannot be read.
QString mountTypeOf(const QString& folder)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    QString best;
    QString type;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size())
            continue;
        QByteArray point = fields.at(4);
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\134", "\\");
        const QString mount = QFile::decodeName(point);
        const bool holds = folder == mount || mount == QLatin1String("/") ||
                           folder.startsWith(mount + QLatin1Char('/'));
        // The last of equally long mount points is the one on top.
        if (holds && mount.size() >= best.size()) {
            best = mount;
            type = QString::fromLatin1(fields.at(separator + 1));
        }
    }
    return type;
}
#endif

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
    case 0x65735546: // FUSE_SUPER_MAGIC
        return QStringLiteral("FUSE");
    default:
        return QString();
    }
}

QString kindOfLinuxMount(unsigned long type, const QString& mountType)
{
    const QString kind = kindOfLinuxType(type);
    if (kind != QLatin1String("FUSE"))
        return kind;
    // A FUSE file system on a disk of this machine (NTFS, exFAT) is local; any other (sshfs,
    // gvfs, rclone) may reach another machine, and an unknown one counts as such.
    if (mountType == QLatin1String("fuseblk"))
        return QString();
    const QString subtype =
        mountType.startsWith(QLatin1String("fuse.")) ? mountType.mid(5) : QString();
    return subtype.isEmpty() ? kind : QStringLiteral("FUSE (%1)").arg(subtype);
}

QString kindOf(const QString& path)
{
    const QString folder = realFolder(path);
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(folder);
    if (native.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("a network share");
    const QString root = native.left(3); // "X:\"
    if (GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.utf16())) == DRIVE_REMOTE)
        return QStringLiteral("a network drive");
    return QString();
#elif defined(Q_OS_LINUX)
    struct statfs info;
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return QString();
    const auto type = static_cast<unsigned long>(static_cast<unsigned int>(info.f_type));
    return kindOfLinuxMount(type,
                            kindOfLinuxType(type).isEmpty() ? QString() : mountTypeOf(folder));
#else
    Q_UNUSED(folder)
    return QString();
#endif
}

} // namespace NetworkFileSystem
