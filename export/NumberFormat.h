// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QByteArray>

// Field values as the exports write them: the general format with six significant digits, byte
// for byte what QString::number(value, 'g', 6) gives (no trailing zeros, a plain integer when the
// value is whole, exponent form "1.23457e+06" when the decimal exponent is below -4 or at least
// 6, ties rounded away from zero, "0" for both zeros, "nan", "inf", "-inf").
//
// A recording of a day has hundreds of thousands of values; going through QString for each would
// cost more than the rest of the export together. The common range is formatted here directly;
// values outside it, and the rare values whose rounding is too close to call in double precision,
// are handed to QString::number.
class KORVANEEXPORT_EXPORT NumberFormat
{
public:
    // Room that general6 may need at out.
    static constexpr int MaxLength = 32;

    // Writes the text of value at out (not terminated) and returns its length.
    static int general6(double value, char* out);
    static QByteArray general6(double value);
    // A decimal integer, as QByteArray::number(value) gives it.
    static int integer(int value, char* out);

private:
    static int viaQString(double value, char* out);
};
