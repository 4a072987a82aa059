// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QLockFile;

// One meter, one program. A hidraw node (and a HID handle on Windows) hands every input report
// to every handle open on it, so two programs that talk to one meter at once would read each
// other's replies. The link therefore holds a lock file while the meter is open: in the user's
// runtime folder, named after the meter's node (its path and, where the system has one, its
// device number). A lock left behind by a program that ended without letting go (it crashed, it
// was killed) is stale: the next program takes it over.
class MeterLock
{
public:
    MeterLock();
    ~MeterLock();
    MeterLock(const MeterLock&) = delete;
    MeterLock& operator=(const MeterLock&) = delete;

    // Takes the lock of the meter at path; false when another program holds it, with the
    // holder in holder() ("korvane-cli, process 4711").
    bool acquire(const QByteArray& path);
    // Lets go of the lock, if held.
    void release();
    bool isHeld() const;
    QString holder() const { return m_holder; }

    // The lock file of the meter at path.
    static QString fileFor(const QByteArray& path);

private:
    std::unique_ptr<QLockFile> m_file;
    QString m_holder;
};
