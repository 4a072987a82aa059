// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveRows.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

// The recordings chosen in the archive view for a survey report: a set of ids, with how many of
// them are field recordings (the others, voice notes, a survey leaves out) kept as they come
// and go.
class ArchiveChoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int fieldCount READ fieldCount NOTIFY changed)

public:
    using QObject::QObject;

    int count() const { return m_ids.size(); }
    int fieldCount() const { return m_fieldCount; }
    bool contains(const QString& id) const { return m_ids.contains(id); }

    // Each says changed() once when the set changed, and returns whether it did.
    bool set(const ArchiveRows::Recording& recording, bool chosen);
    bool add(const QVector<const ArchiveRows::Recording*>& recordings);
    bool clear();

signals:
    void changed();

private:
    QSet<QString> m_ids;
    int m_fieldCount = 0;
};
