// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Message.h"

#include <QPointer>

// Wraps another message and holds it back: its write sleeps `delay` milliseconds on the worker
// thread, then writes the wrapped message's request. Only the wrapper's own signals are emitted.
class KORVANE_EXPORT DelayedMessage : public Message
{
    Q_OBJECT
    Q_PROPERTY(Message* message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(uint delay READ delay WRITE setDelay NOTIFY delayChanged)

public:
    explicit DelayedMessage(QObject* parent = nullptr);
    DelayedMessage(uint delay, Message* message, QObject* parent = nullptr);

    Message* message() const { return m_message; }
    uint delay() const { return m_delay; }

    Message::ErrorCode write(Request* request, Device* device) override;
    Message::ErrorCode read(const Response* response, Device* device) override;

public slots:
    void setMessage(Message* message);
    void setDelay(uint delay);

signals:
    void messageChanged();
    void delayChanged();

private:
    QPointer<Message> m_message;
    uint m_delay = 0;
};
