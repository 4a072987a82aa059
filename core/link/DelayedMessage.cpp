// SPDX-License-Identifier: GPL-3.0-or-later
#include "DelayedMessage.h"

#include <QThread>

DelayedMessage::DelayedMessage(QObject* parent) : Message(0, false, parent) {}

DelayedMessage::DelayedMessage(uint delay, Message* message, QObject* parent)
    : Message(message ? message->type() : 0, message ? message->expectsResponse() : false, parent),
      m_message(message), m_delay(delay)
{
}

void DelayedMessage::setMessage(Message* message)
{
    m_message = message;
    // Null keeps the previous type and reply flag.
    if (message) {
        setType(message->type());
        setExpectsResponse(message->expectsResponse());
    }
    emit messageChanged();
}

void DelayedMessage::setDelay(uint delay)
{
    m_delay = delay;
    emit delayChanged();
}

Message::ErrorCode DelayedMessage::write(Request* request, Device* device)
{
    // Device::sendPacket holds its transfer lock during this sleep, so queued messages wait and
    // stop() takes effect only afterwards.
    QThread::msleep(m_delay);
    // The QPointer becomes null if the wrapped message was destroyed meanwhile.
    if (!m_message)
        return Failed;
    return m_message->write(request, device);
}

Message::ErrorCode DelayedMessage::read(const Response* response, Device* device)
{
    if (!m_message)
        return Failed;
    // A wrapped ReadMemory queues itself, not this wrapper, so its later requests go out
    // undelayed.
    return m_message->read(response, device);
}
