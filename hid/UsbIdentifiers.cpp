// SPDX-License-Identifier: GPL-3.0-or-later
#include "UsbIdentifiers.h"

#include "HidLogging.h"
#include "korvane_build.h"

#include <QRegularExpression>

namespace {

// Settles each USB id on its own: a valid environment value replaces the build's, while an unset,
// empty or malformed one keeps it. One id may therefore be overridden while the other stays at its
// default. parseId writes its output only on success.
quint16 idFromEnvironment(const char* name, quint16 buildDefault)
{
    if (qEnvironmentVariableIsEmpty(name)) // unset, or set to nothing: NAME= program
        return buildDefault;
    const QString text = qEnvironmentVariable(name);
    quint16 id = 0;
    if (UsbIdentifiers::parseId(text, &id))
        return id;
    qCWarning(lcHid, "%s=\"%s\" is not a USB id (1 to 4 hexadecimal digits, not 0); using %04x",
              name, qUtf8Printable(text), unsigned(buildDefault));
    return buildDefault;
}

} // namespace

UsbIdentifiers UsbIdentifiers::fromEnvironment()
{
    UsbIdentifiers ids;
    ids.vendorId = idFromEnvironment("KORVANE_USB_VID", KORVANE_USB_VID);
    ids.productId = idFromEnvironment("KORVANE_USB_PID", KORVANE_USB_PID);
    return ids;
}

bool UsbIdentifiers::parseId(const QString& text, quint16* id)
{
    // The group leaves out the prefix, so "0x012a" yields "012a"; four digits at most keep the
    // value within 16 bits.
    static const QRegularExpression pattern(QStringLiteral("^(?:0[xX])?([0-9A-Fa-f]{1,4})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const uint value = match.captured(1).toUInt(nullptr, 16);
    if (value == 0)
        return false;
    *id = quint16(value);
    return true;
}
