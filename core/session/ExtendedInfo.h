// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "ExtendedQueryInfo.h"
#include "Message.h"

// The extended query (command 12), sent when the bootloader's version flag offers it. Keeps the
// last reply whole; the handshake takes the bootloader and firmware versions from it.
class KORVANE_EXPORT ExtendedInfo : public Message
{
    Q_OBJECT
    Q_PROPERTY(const ExtendedQueryInfo* extendedInfo READ extendedInfo NOTIFY extendedInfoAvailable)

public:
    explicit ExtendedInfo(QObject* parent = nullptr);

    // The kept reply; all zero until the first reply arrives.
    const ExtendedQueryInfo* extendedInfo() const { return &m_extendedInfo; }

    Message::ErrorCode read(const Response* response, Device* device) override;

signals:
    void extendedInfoAvailable(const ExtendedQueryInfo* extendedInfo);

private:
    void setExtendedInfo(const ExtendedQueryInfo* extendedInfo);

    ExtendedQueryInfo m_extendedInfo;
};
