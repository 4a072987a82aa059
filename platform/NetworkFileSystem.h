// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace NetworkFileSystem {

// The kind of network file system that holds path ("NFS", "SMB/CIFS", "a network drive"), or
// an empty string for a local disk. The path need not exist: its nearest existing folder
// decides. Linux and the BSDs ask statfs() for the file system type; Windows takes a UNC path
// (\\server\share) or a drive that GetDriveType() calls remote.
QString kindOf(const QString& path);

// The name for a Linux statfs() f_type, empty for a local one (kindOf() without the call).
QString kindOfLinuxType(unsigned long type);

} // namespace NetworkFileSystem
