// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlainDecode.h"

#include <QByteArray>

#include <vector>

// The reference export: the same text as the exporters write (header, a line per reading, a
// backfill line before each), made the plain C way, snprintf("%.6g") for every value and
// localtime_r + strftime for every time stamp. It marks the limit of the text exports.
class PlainExport
{
public:
    static QByteArray text(const std::vector<PlainDecode::Reading>& readings, char separator,
                           bool isPublic, bool backfill);
};
