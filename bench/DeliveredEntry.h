// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldDataEntry.h"

// A field entry that takes a recording's bytes straight, as a finished read delivers them (the
// bytes after the recording's 7-byte header), without a device.
class DeliveredEntry : public FieldDataEntry
{
public:
    using FieldDataEntry::FieldDataEntry;
    using FieldDataEntry::onDataAvailable;
};
