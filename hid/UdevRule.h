// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanehid_global.h"

#include <QString>
#include <QStringList>

// The udev rule that hands the meter's hidraw node to the user at the machine, and the advice
// given when a meter is there but may not be opened. The advice depends on whether the rule is
// installed: if it is, the node was made before the rule took effect (a meter plugged in during
// the installation) and plugging the meter in again mends it; if it is not, the advice names
// the rule, where it is and how to install it. Both name the manual page korvane(1), which the
// package ships.
class KORVANEHID_EXPORT UdevRule
{
public:
    // The rule's file name, as installed.
    static QString fileName();
    // The rule as a line of text, for the given USB ids.
    static QString line(quint16 vendorId, quint16 productId);

    // The folders udev reads rules from, in its order of precedence.
    static QStringList folders();
    // The installed rule: the first of folders that holds a file of the rule's name, or empty.
    static QString installedPath(const QStringList& folders = UdevRule::folders());
    // The rule this build generated, or empty when it is not there (a moved program).
    static QString builtPath();

    // The one line for the screens: the meter may not be opened, and what mends it.
    static QString openProblem(const QString& installed, const QString& built);
    // The warning for the log: the node, the system's error and the whole advice, with the
    // rule's line when it is not installed.
    static QString warning(const QString& node, const QString& error, const QString& installed,
                           const QString& built, quint16 vendorId, quint16 productId);
};
