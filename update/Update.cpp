// SPDX-License-Identifier: GPL-3.0-or-later
#include "Update.h"

// Holds a release's id and name, fixed at construction; this constructor leaves both empty.
Update::Update(QObject* parent) : QObject(parent) {}

Update::Update(const QString& id, const QString& name, QObject* parent)
    : QObject(parent), m_id(id), m_name(name)
{
}

Update::~Update() = default;
