// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive annotate ID: sets the site, operator or note of an archived recording
// (an empty text clears one) and prints its line as archive list shows it.
class ArchiveAnnotateCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};
