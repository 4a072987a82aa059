// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records signals in arrival order as short texts ("sent", "sendFailed 3", ...). Every watch is
// a queued connection to this object, so signals emitted on a worker thread are recorded on the
// test's own thread: no test state is touched from two threads.

#include <QObject>
#include <QStringList>

#include <type_traits>

class EventLog : public QObject
{
public:
    template<class Sender, class Signal>
    void watch(Sender* sender, Signal signal, const QString& name)
    {
        QObject::connect(
            sender, signal, this,
            [this, name](auto... args) {
                QStringList parts{name};
                (parts.append(text(args)), ...);
                m_events.append(parts.join(QLatin1Char(' ')).trimmed());
            },
            Qt::QueuedConnection);
    }

    const QStringList& events() const { return m_events; }
    bool contains(const QString& event) const { return m_events.contains(event); }
    int count(const QString& event) const { return m_events.count(event); }
    int count() const { return m_events.size(); }
    void clear() { m_events.clear(); }

private:
    template<class T> static QString text(T value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_pointer_v<T>)
            return value ? value->objectName() : QStringLiteral("null");
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return QString::number(int(value));
        else
            return QString();
    }

    QStringList m_events;
};
