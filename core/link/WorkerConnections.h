// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QList>
#include <QMetaObject>

// The connections a wait makes to signals that another thread emits (the link's worker: a
// device's replies, its end; a read's data), disconnected through their handles when this goes.
// Declared after the objects the connections deliver to, so that it goes before them.
//
// Why the receivers' own destructors are not left to do it: with Qt 5.15, a queued connection's
// slot object leaks when its receiver is destroyed while another thread is in the middle of
// emitting the signal (the emission holds a reference to the slot object for the call it queues,
// and the receiver's destructor takes the slot object from the connection before the emission
// hands that reference back, so it is never released). A connection disconnected through its
// handle keeps its slot object until no emission uses the connection any more.
class KORVANE_EXPORT WorkerConnections
{
public:
    WorkerConnections() = default;
    ~WorkerConnections();
    WorkerConnections(const WorkerConnections&) = delete;
    WorkerConnections& operator=(const WorkerConnections&) = delete;

    WorkerConnections& operator<<(const QMetaObject::Connection& connection);
    void disconnectAll();

private:
    QList<QMetaObject::Connection> m_connections;
};
