// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QObject>

struct Request;
struct Response;
class Device;

// One exchange with the meter: one request report and, if expectsResponse(), one reply report.
// The device calls the virtual operations on its worker thread in this order: write, (sent or
// sendFailed), then for a message with a reply: read (repeated while it answers IncorrectCommand),
// (received or receiveFailed). A message belongs to whoever created it; the device only keeps a
// pointer while it is queued.
class KORVANE_EXPORT Message : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode : uchar
    {
        Success = 0,
        Timeout = 1,
        IncorrectCommand = 2,
        NotConnected = 3,
        Failed = 255,
    };
    Q_ENUM(ErrorCode)

    Message(char type, bool expectsResponse, QObject* parent = nullptr);

    char type() const { return m_type; }
    bool expectsResponse() const { return m_expectsResponse; }

public slots:
    virtual Message::ErrorCode write(Request* request, Device* device);
    virtual Message::ErrorCode read(const Response* response, Device* device);
    virtual void onSent(Device* device);
    virtual void onSendFailed(Message::ErrorCode result, Device* device);
    virtual void onReceived(Device* device);
    virtual void onReceiveFailed(Message::ErrorCode result, Device* device);

    void send(Device* device);

signals:
    void sent();
    void sendFailed(uchar result);
    void received();
    void receiveFailed(uchar result);

protected:
    void setType(char type) { m_type = type; }
    void setExpectsResponse(bool expectsResponse) { m_expectsResponse = expectsResponse; }

private:
    char m_type;
    bool m_expectsResponse;
};

Q_DECLARE_METATYPE(Message*)
