// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class DataEntry;

// What a row of the index says to a screen reader: the kind of recording, when it was taken and,
// once it is loaded, how much it holds: "Field recording, 3 November 2026 10:15, 10 readings",
// "Voice note, 3 November 2026 10:20, 4 seconds". The date and time are local, in the words of
// the system's locale. A read under way adds "loading", a recording that failed its checks
// "unreadable". The text follows the recording (a live one grows while it is listed).
class RecordingDescription : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DataEntry* entry READ entry WRITE setEntry NOTIFY entryChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit RecordingDescription(QObject* parent = nullptr);

    DataEntry* entry() const;
    void setEntry(DataEntry* entry);
    QString text() const { return m_text; }

    // The text for an entry as it is now; empty for none.
    static QString describe(const DataEntry* entry);

signals:
    void entryChanged();
    void textChanged();

private:
    void update();

    QPointer<DataEntry> m_entry;
    QList<QMetaObject::Connection> m_connections;
    QString m_text;
};
