// SPDX-License-Identifier: GPL-3.0-or-later
#include "Version.h"

// Holds three version bytes and orders them. greaterThan(), lessThan() and equals() test the sign
// of one compare() result, so exactly one of them is true for given arguments.
Version::Version() = default;

Version::Version(uchar major, uchar minor, uchar patch)
    : m_major(major), m_minor(minor), m_patch(patch)
{
}

QString Version::humanize() const
{
    return QString::asprintf("%d.%d.%d", m_major, m_minor, m_patch);
}

int Version::compare(uchar major, uchar minor, uchar patch) const
{
    // The first part that differs decides: 1.10.0 against 1.9.5 gives 1 at the minor part (10 >
    // 9), and the patch is not looked at.
    if (m_major != major)
        return m_major < major ? -1 : 1;
    if (m_minor != minor)
        return m_minor < minor ? -1 : 1;
    if (m_patch != patch)
        return m_patch < patch ? -1 : 1;
    return 0;
}

bool Version::greaterThan(uchar major, uchar minor, uchar patch) const
{
    return compare(major, minor, patch) > 0;
}

bool Version::lessThan(uchar major, uchar minor, uchar patch) const
{
    return compare(major, minor, patch) < 0;
}

bool Version::equals(uchar major, uchar minor, uchar patch) const
{
    return compare(major, minor, patch) == 0;
}

void Version::setVersion(uchar major, uchar minor, uchar patch)
{
    m_major = major;
    m_minor = minor;
    m_patch = patch;
    // Emitted after the three parts are stored, so a directly connected slot reads the new version
    // from the getters.
    emit versionChanged(major, minor, patch);
}
