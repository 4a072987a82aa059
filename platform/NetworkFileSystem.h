// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace NetworkFileSystem {

// The kind of network file system that holds path ("NFS", "SMB/CIFS", "FUSE (sshfs)", "a
// network drive"), or an empty string for a local disk. The path need not exist: its nearest
// existing folder decides, with links resolved (realFolder()). Linux and the BSDs ask statfs()
// for the file system type; Windows takes a UNC path (\\server\share) or a drive that
// GetDriveType() calls remote.
QString kindOf(const QString& path);

// The folder that holds what is written at path, every link resolved: the file's own link
// followed (even to a target that does not exist yet), then the nearest existing folder.
QString realFolder(const QString& path);

// The name for a Linux statfs() f_type, empty for a local one (kindOf() without the call);
// "FUSE" for every FUSE file system.
QString kindOfLinuxType(unsigned long type);
// The same with the mount's type as /proc/self/mountinfo gives it ("fuse.sshfs"): a FUSE file
// system on a local disk ("fuseblk") is local, any other FUSE one is not.
QString kindOfLinuxMount(unsigned long type, const QString& mountType);

} // namespace NetworkFileSystem
