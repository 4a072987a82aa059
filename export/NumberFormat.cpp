// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberFormat.h"

#include <QString>

#include <cmath>
#include <cstring>

namespace {

// Powers of ten that a double holds exactly: scaling by one of them rounds once.
constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MaxPower = 22;

// value x 10^power, for |power| <= MaxPower.
double scaled(double value, int power)
{
    return power >= 0 ? value * PowersOfTen[power] : value / PowersOfTen[-power];
}

// How close to a tie the fraction of the scaled value may come before double precision can no
// longer tell which way the exact value rounds. The scaled value is below 10^6 and carries one
// rounding error (2^-53 relative, about 1.1e-10 absolute); the margin is far wider than that.
constexpr double TieMargin = 1e-8;

int writeUnsigned(unsigned long value, char* out)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

} // namespace

int NumberFormat::viaQString(double value, char* out)
{
    const QByteArray text = QString::number(value, 'g', 6).toLatin1();
    const int length = qMin(text.size(), MaxLength);
    std::memcpy(out, text.constData(), size_t(length));
    return length;
}

int NumberFormat::integer(int value, char* out)
{
    if (value < 0) {
        out[0] = '-';
        return 1 + writeUnsigned(0ul - (unsigned long)(long(value)), out + 1);
    }
    return writeUnsigned((unsigned long)value, out);
}

int NumberFormat::general6(double value, char* out)
{
    if (!std::isfinite(value))
        return viaQString(value, out);
    if (value == 0) { // negative zero included: QString::number writes "0" for both
        out[0] = '0';
        return 1;
    }

    char* p = out;
    double magnitude = value;
    if (value < 0) {
        *p++ = '-';
        magnitude = -value;
    }

    // Whole numbers below 10^6 have at most six digits: all of them are written, as they are.
    if (magnitude < 1e6 && magnitude == std::floor(magnitude))
        return int(p - out) + writeUnsigned((unsigned long)magnitude, p);

    // Six significant digits: the value scaled into [10^5, 10^6), rounded to a whole number.
    int exponent = int(std::floor(std::log10(magnitude)));
    // 5 - exponent must stay a power that PowersOfTen holds, also after the adjustment below.
    if (5 - exponent > MaxPower - 1 || exponent - 5 > MaxPower - 1)
        return viaQString(value, out);
    double s = scaled(magnitude, 5 - exponent);
    if (s >= 1e6) {
        ++exponent;
        s = scaled(magnitude, 5 - exponent);
    } else if (s < 1e5) {
        --exponent;
        s = scaled(magnitude, 5 - exponent);
    }
    if (s < 1e5 || s >= 1e6)
        return viaQString(value, out);
    const double whole = std::floor(s);
    const double fraction = s - whole;
    if (std::fabs(fraction - 0.5) < TieMargin)
        return viaQString(value, out);
    unsigned long mantissa = (unsigned long)whole + (fraction > 0.5 ? 1 : 0);
    if (mantissa == 1000000) {
        mantissa = 100000;
        ++exponent;
    }

    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + mantissa % 10);
        mantissa /= 10;
    }
    int count = 6;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    if (exponent < -4 || exponent >= 6) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, size_t(count - 1));
            p += count - 1;
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        if (e < 10)
            *p++ = '0';
        p += writeUnsigned((unsigned long)e, p);
    } else if (exponent >= 0) {
        // exponent + 1 digits before the point, zeros where the digits run out.
        for (int i = 0; i <= exponent; ++i)
            *p++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *p++ = '.';
            std::memcpy(p, digits + exponent + 1, size_t(count - exponent - 1));
            p += count - exponent - 1;
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -exponent - 1; ++i)
            *p++ = '0';
        std::memcpy(p, digits, size_t(count));
        p += count;
    }
    return int(p - out);
}

QByteArray NumberFormat::general6(double value)
{
    char buffer[MaxLength];
    return QByteArray(buffer, general6(value, buffer));
}
