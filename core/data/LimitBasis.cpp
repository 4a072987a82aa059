// SPDX-License-Identifier: GPL-3.0-or-later
#include "LimitBasis.h"

#include <QCoreApplication>

// Keeps the alarm limits in one place: alarmThreshold() holds the numbers, and both
// alarmStateFor() and alarmRange() read them from there, so a changed threshold reaches the states
// and their texts together.
double LimitBasis::chartScale(bool isPublic)
{
    return isPublic ? 10.0 : 2.0;
}

double LimitBasis::alarmThreshold(int state, bool isPublic)
{
    switch (state) {
    case 0:
        return 0.0;
    case 1:
        return isPublic ? 80.0 : 50.0;
    case 2:
        return 100.0;
    // Any state other than 0, 1 or 2 gets the top threshold.
    default:
        return isPublic ? 500.0 : 200.0;
    }
}

int LimitBasis::alarmStateFor(double maxField, bool isPublic)
{
    // Goes from the highest state down, so the first threshold reached decides: 120 % public
    // misses 500, reaches 100 and gives 2.
    for (int state = AlarmStates - 1; state > 0; --state) {
        if (maxField >= alarmThreshold(state, isPublic))
            return state;
    }
    return 0;
}

QString LimitBasis::alarmRange(int state, bool isPublic)
{
    const double lowest = alarmThreshold(state, isPublic);
    if (state <= 0)
        return QCoreApplication::translate("LimitBasis", "below %1 %")
            .arg(alarmThreshold(1, isPublic));
    if (state >= AlarmStates - 1)
        return QCoreApplication::translate("LimitBasis", "%1 % and above").arg(lowest);
    return QCoreApplication::translate("LimitBasis", "%1 % to below %2 %")
        .arg(lowest)
        .arg(alarmThreshold(state + 1, isPublic));
}
