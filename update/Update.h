// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update_global.h"

#include <QObject>
#include <QString>

// One release as the vendor's version file describes it: its id (the 40-digit lower-case
// hexadecimal source revision it was built from) and its name ("2.4.3"). Made by the
// UpdateManager; QML may read it but not create it.
class UPDATE_EXPORT Update : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    explicit Update(QObject* parent = nullptr);
    Update(const QString& id, const QString& name, QObject* parent = nullptr);
    ~Update() override;

    QString id() const { return m_id; }
    QString name() const { return m_name; }

private:
    QString m_id;
    QString m_name;
};
