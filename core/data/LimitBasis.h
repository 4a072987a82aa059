// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QString>

// What follows from the exposure limit a meter works to, public or occupational: one definition
// for every place that shows it (the field pane's chart, the PDF report's chart and its table of
// alarm states) and for the alarm state of every reading. Values are in percent of the limit.
//
//   alarm state   occupational        public
//   0             below 50 %          below 80 %
//   1             50 % to 100 %       80 % to 100 %
//   2             100 % to 200 %      100 % to 500 %
//   3             200 % and above     500 % and above
class KORVANE_EXPORT LimitBasis
{
public:
    static constexpr int AlarmStates = 4;

    // The top of the exposure charts' scale as a fraction of the limit: 2 (200 %) occupational,
    // 10 (1000 %) public.
    static double chartScale(bool isPublic);
    // The lowest value of an alarm state (0..3), in percent of the limit.
    static double alarmThreshold(int state, bool isPublic);
    // The alarm state (0..3) of a reading whose larger field value is maxField percent.
    static int alarmStateFor(double maxField, bool isPublic);
    // The range of an alarm state as a text: "below 50 %", "50 % to below 100 %",
    // "100 % to below 200 %", "200 % and above"; translated where the program installed a
    // translation (only the window does, for its PDF report).
    static QString alarmRange(int state, bool isPublic);
};
