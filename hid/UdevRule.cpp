// SPDX-License-Identifier: GPL-3.0-or-later
#include "UdevRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Finds the rule file and words the advice for a meter whose node may not be opened. One file name
// serves both the search and the advice. openProblem and warning take the paths as arguments, in
// the form that installedPath and builtPath return them, and look at installed first: when it is
// not empty, the advice is to plug in again and built is ignored.
QString UdevRule::fileName()
{
    return QStringLiteral(KORVANE_UDEV_RULE_NAME);
}

QString UdevRule::line(quint16 vendorId, quint16 productId)
{
    // udev compares these attributes as text, and sysfs shows them as four lower-case digits,
    // hence the padding: 0x12a becomes "012a", where "12a" would not match.
    return QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", "
                          "ATTRS{idProduct}==\"%2\", TAG+=\"uaccess\"")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

QStringList UdevRule::folders()
{
    return {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
            QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
}

QString UdevRule::installedPath(const QStringList& folders)
{
    // The first hit wins, so a copy in /etc is reported ahead of one in /usr/lib. Only the name is
    // checked, not the content.
    for (const QString& folder : folders) {
        const QFileInfo rule(QDir(folder).filePath(fileName()));
        if (rule.isFile())
            return rule.filePath();
    }
    return QString();
}

QString UdevRule::builtPath()
{
    // The path is fixed at build time, so its existence is tested at run time.
    const QFileInfo rule(QStringLiteral(KORVANE_UDEV_RULE_BUILT));
    return rule.isFile() ? rule.filePath() : QString();
}

QString UdevRule::openProblem(const QString& installed, const QString& built)
{
    if (!installed.isEmpty())
        return QCoreApplication::translate("UdevRule",
                                           "A meter is attached, but Korvane may not open it yet: "
                                           "unplug it and plug it in again (see korvane(1)).");
    return QCoreApplication::translate("UdevRule", "A meter is attached, but Korvane may not open "
                                                   "it: install the udev rule %1 (see korvane(1)).")
        .arg(built.isEmpty() ? fileName() : built);
}

QString UdevRule::warning(const QString& node, const QString& error, const QString& installed,
                          const QString& built, quint16 vendorId, quint16 productId)
{
    const QString start =
        QStringLiteral("No permission to open the meter at %1 (%2).").arg(node, error);
    // Here and below, arg() applies to the appended literal alone, so a percent sign in the node
    // or error text within start is not taken for a placeholder.
    if (!installed.isEmpty())
        return start + QStringLiteral(" The udev rule %1 is installed, but the meter's node was "
                                      "made before it took effect: unplug the meter and plug "
                                      "it in again (see korvane(1)).")
                           .arg(installed);
    // Without a built file the sentence reads "copy it into", referring back to the rule named
    // before.
    const QString rule = built.isEmpty() ? QStringLiteral("it") : built;
    return start + QStringLiteral(" The udev rule %1 (the line '%2') is not installed: copy %3 "
                                  "into /etc/udev/rules.d/ (the Korvane package brings it "
                                  "along) and run 'sudo udevadm control --reload-rules && sudo "
                                  "udevadm trigger --subsystem-match=hidraw --action=change' "
                                  "(see korvane(1)).")
                       .arg(fileName(), line(vendorId, productId), rule);
}
