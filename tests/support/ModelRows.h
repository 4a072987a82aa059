// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A list model's rows as the view sees them: one map a row, from each role's name to its value.

#include <QAbstractItemModel>
#include <QVariantList>
#include <QVariantMap>

inline QVariantList modelRows(const QAbstractItemModel* model)
{
    QVariantList rows;
    if (!model)
        return rows;
    const QHash<int, QByteArray> roles = model->roleNames();
    for (int row = 0; row < model->rowCount(); ++row) {
        QVariantMap map;
        const QModelIndex index = model->index(row, 0);
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            const QVariant value = model->data(index, it.key());
            if (value.isValid())
                map.insert(QString::fromUtf8(it.value()), value);
        }
        rows.append(map);
    }
    return rows;
}
