// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The family code of the bootloader reply. Codes 2, 3 and 4 change the transfer sizes; every
// other code is treated like 1.
enum DeviceFamily : uint8_t
{
    UnknownFamily = 0,
    Family1 = 1,
    Family2 = 2,
    Family3 = 3,
    Family4 = 4,
};

#include <QMetaType>
Q_DECLARE_METATYPE(DeviceFamily)
