// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerConnections.h"

#include <QObject>

WorkerConnections::~WorkerConnections()
{
    disconnectAll();
}

WorkerConnections& WorkerConnections::operator<<(const QMetaObject::Connection& connection)
{
    m_connections.append(connection);
    return *this;
}

void WorkerConnections::disconnectAll()
{
    // Taken first: a slot that runs while the list is walked may disconnect them too.
    const QList<QMetaObject::Connection> connections = std::move(m_connections);
    m_connections.clear();
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
}
