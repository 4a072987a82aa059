// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "UserTrigger.h"

// Asks which exposure limit the meter works to (trigger 8, no parameters):
//   Response  @1..4 trigger echo, must be 8   @6 parameter length   @7 public when not 0
// A reply for another trigger clears the flag; a length other than 1 leaves it as it was.
class KORVANE_EXPORT ReadIsPublic : public UserTrigger
{
    Q_OBJECT

public:
    explicit ReadIsPublic(QObject* parent = nullptr);

    bool readIsPublic() const { return m_isPublic; }

    Message::ErrorCode read(const Response* response, Device* device) override;

private:
    bool m_isPublic = false;
};
