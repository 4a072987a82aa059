// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class FieldDataEntry;

// The field pane's statistics line for its recording, following the recording while it grows:
// peak with its time, mean, highest six-minute average, time above the limit and duration.
class FieldStatisticsSummary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        FieldDataEntry* fieldEntry READ fieldEntry WRITE setFieldEntry NOTIFY fieldEntryChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit FieldStatisticsSummary(QObject* parent = nullptr);

    FieldDataEntry* fieldEntry() const;
    void setFieldEntry(FieldDataEntry* entry);
    QString text() const { return m_text; }

signals:
    void fieldEntryChanged();
    void textChanged();

private:
    void update();

    QPointer<FieldDataEntry> m_entry;
    QMetaObject::Connection m_readingsConnection;
    QString m_text;
};
