// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanehid_global.h"

#include <QString>

// The USB vendor and product id by which the meter is found on the bus. The build fixes the
// defaults; KORVANE_USB_VID and KORVANE_USB_PID override them at run time, for a meter that
// was given other ids.
struct KORVANEHID_EXPORT UsbIdentifiers
{
    quint16 vendorId = 0;
    quint16 productId = 0;

    // The build's ids, overridden by the environment where it holds a valid value. A malformed
    // value is logged as a warning and the build's id is kept.
    static UsbIdentifiers fromEnvironment();

    // Parses one id: 1 to 4 hexadecimal digits, with or without 0x, blanks around allowed.
    // 0 is refused: hidapi takes it as "any id" and would open whatever HID device comes first.
    static bool parseId(const QString& text, quint16* id);
};
