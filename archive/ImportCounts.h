// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an import (or a copy from another archive) did, recording by recording.
struct ImportCounts
{
    int added = 0;     // archived for the first time
    int updated = 0;   // grown since it was archived, and replaced by the longer bytes
    int unchanged = 0; // archived already
    int versions = 0;  // different bytes under an archived recording: kept as a further version
    int failed = 0;    // could not be read or stored

    int total() const { return added + updated + unchanged + versions + failed; }
};
