// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"

#include <QString>

struct AttachedMeter;

// korvane-cli meters: the attached meters, each asked who it is, one line (or JSON object)
// each, in the order of the bus. Needs no session: it asks each meter and lets go of it again.
class MetersCommand : public CliCommand
{
public:
    bool needsMeter() const override { return false; }
    int run(const CliOptions& options, CommandContext* context) override;

    // "0004711  /dev/hidraw0  KV0000001"; "in use" in place of the barcode of a meter that
    // another program has open, "unknown" for one that did not say (with why, when it could not
    // be opened: no permission); "-" for no serial number.
    static QString lineFor(const AttachedMeter& meter);
};
