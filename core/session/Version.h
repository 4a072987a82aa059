// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QObject>
#include <QString>

// A three-part version number (major.minor.patch), held by value by its owner.
class KORVANE_EXPORT Version : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uchar major READ major NOTIFY versionChanged)
    Q_PROPERTY(uchar minor READ minor NOTIFY versionChanged)
    Q_PROPERTY(uchar patch READ patch NOTIFY versionChanged)
    Q_PROPERTY(QString humanize READ humanize NOTIFY versionChanged)

public:
    Version();
    Version(uchar major, uchar minor, uchar patch);

    uchar major() const { return m_major; }
    uchar minor() const { return m_minor; }
    uchar patch() const { return m_patch; }
    QString humanize() const;

    // Strict comparison of this version with the arguments: greaterThan(1, 2, 0) is true for 1.2.1
    // but false for 1.2.0.
    Q_INVOKABLE bool greaterThan(uchar major, uchar minor, uchar patch) const;
    Q_INVOKABLE bool lessThan(uchar major, uchar minor, uchar patch) const;
    Q_INVOKABLE bool equals(uchar major, uchar minor, uchar patch) const;

public slots:
    // Changes the parts in place, so a pointer handed out earlier, as by
    // KorvaneDevice::codeVersion(), stays valid and shows the new number.
    void setVersion(uchar major, uchar minor, uchar patch);

signals:
    // Follows each setVersion() call, even one that repeats the current numbers.
    void versionChanged(uchar major, uchar minor, uchar patch);

private:
    // Returns -1, 0 or 1 when this version is lower than, equal to or higher than the arguments.
    int compare(uchar major, uchar minor, uchar patch) const;

    uchar m_major = 0;
    uchar m_minor = 0;
    uchar m_patch = 0;
};
