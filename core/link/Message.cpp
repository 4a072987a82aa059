// SPDX-License-Identifier: GPL-3.0-or-later
#include "Message.h"

#include "Device.h"
#include "LinkLogging.h"
#include "Request.h"
#include "Response.h"

// Supplies the default steps of an exchange: write() stamps the command byte, read() accepts a
// reply that echoes it, and the on... hooks turn the device's calls into signals. Overrides such
// as ExtendedInfo::read() call the base first and decode only on Success.
Message::Message(char type, bool expectsResponse, QObject* parent)
    : QObject(parent), m_type(type), m_expectsResponse(expectsResponse)
{
}

Message::ErrorCode Message::write(Request* request, Device*)
{
    // read() casts the same way, so codes above 127 match even where char is signed.
    request->setCommand(uint8_t(m_type));
    return Success;
}

Message::ErrorCode Message::read(const Response* response, Device*)
{
    if (response->command() == uint8_t(m_type))
        return Success;
    qCWarning(lcLink, "Received incorrect response type.");
    return IncorrectCommand;
}

void Message::onSent(Device*)
{
    emit sent();
}

void Message::onSendFailed(ErrorCode result, Device*)
{
    emit sendFailed(result);
}

void Message::onReceived(Device*)
{
    emit received();
}

void Message::onReceiveFailed(ErrorCode result, Device*)
{
    emit receiveFailed(result);
}

void Message::send(Device* device)
{
    device->send(this);
}
