// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorOptions.h"

#include <QStringList>

namespace {

// Base 10 is given explicitly so that a leading zero does not mean octal: "010" is ten, "0xA5" is
// 165. Both bounds are inclusive, and out is written only on success.
bool parseNumber(const QString& text, int minimum, int maximum, int* out)
{
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    if (!ok || value < minimum || value > maximum)
        return false;
    *out = value;
    return true;
}

// Needs exactly two parts, so "2" and "2.3.1" fail. With "2.300" major is already set when minor
// fails; parse() then drops its local options, so the half-read version goes nowhere.
bool parseVersion(const QString& text, int* major, int* minor)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    return parts.size() == 2 && parseNumber(parts.at(0), 0, 255, major) &&
           parseNumber(parts.at(1), 0, 255, minor);
}

// Only text for the unknown-option message; parsing does not consult it. A new option needs an
// entry here as well as its handling in parse().
const char* const KnownOptions =
    "public, occupational, family=N, flag=N, bootloader=M.N, firmware=M.N, barcode=N, "
    "battery=RAW, "
    "memory-disabled, delay=MS, rejoin=MS, live, frozen, stall, stall-after=N, error-after=N, "
    "unplug-after=N, foreign-echo, corrupt-header=N, plug-file=PATH, stall-file=PATH, "
    "record-file=PATH";

} // namespace

// Collects everything in a local object and copies it to out at the end, so a failed parse leaves
// out unchanged. Items are read from left to right and a repeated option overrides the earlier
// one, except for the limit pair. Since commas separate items, no path given here can contain one.
bool SimulatorOptions::parse(const QString& setting, SimulatorOptions* out, QString* error)
{
    const QStringList items = setting.split(QLatin1Char(','));
    SimulatorOptions options;

    // split() returns at least one item even for an empty setting, so first() is valid.
    const QString source = items.first().trimmed();
    if (source.isEmpty()) {
        *error = QStringLiteral("The first item must be 'demo' or the path of a meter image, as in "
                                "'demo' or '/tmp/meter.bin,public'.");
        return false;
    }
    // The source sets the default for live, and a later 'live' or 'frozen' overrides it. An image
    // file that is itself called demo can be given as ./demo.
    if (source.compare(QLatin1String("demo"), Qt::CaseInsensitive) == 0) {
        options.source = Source::Demo;
        options.live = true;
    } else {
        options.source = Source::ImageFile;
        options.imagePath = source;
        options.live = false;
    }

    // The value of isPublic cannot tell whether the setting named a limit, hence this separate
    // note. Repeating the same word, as in "demo,public,public", is refused too.
    bool limitGiven = false;
    for (int i = 1; i < items.size(); ++i) {
        const QString item = items.at(i).trimmed();
        if (item.isEmpty()) {
            *error = QStringLiteral("Option %1 is empty (two commas in a row, or one at the end).")
                         .arg(i);
            return false;
        }
        // Only the first '=' separates, so a path may contain more of them: plug-file=/tmp/a=b
        // gives the value /tmp/a=b. The name is lowercased, the value keeps its case.
        const int equals = item.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? item : item.left(equals)).trimmed().toLower();
        const QString value = equals < 0 ? QString() : item.mid(equals + 1).trimmed();
        // Tells "live" from "live=": both have an empty value, but the second is refused as a flag
        // with a value.
        const bool hasValue = equals >= 0;

        // Options without a value.
        bool* flag = nullptr;
        // Paired words share one target and differ only in this value, so 'frozen' is live set to
        // false.
        bool flagValue = true;
        if (name == QLatin1String("public") || name == QLatin1String("occupational")) {
            if (limitGiven) {
                *error = QStringLiteral("Give only one of 'public' and 'occupational'.");
                return false;
            }
            limitGiven = true;
            flag = &options.isPublic;
            flagValue = name == QLatin1String("public");
        } else if (name == QLatin1String("memory-disabled")) {
            flag = &options.memoryDisabled;
        } else if (name == QLatin1String("live") || name == QLatin1String("frozen")) {
            flag = &options.live;
            flagValue = name == QLatin1String("live");
        } else if (name == QLatin1String("foreign-echo")) {
            flag = &options.foreignEcho;
        } else if (name == QLatin1String("stall")) {
            if (hasValue) {
                *error = QStringLiteral("Option 'stall' takes no value; use stall-after=N to stall "
                                        "after N exchanges.");
                return false;
            }
            // Same effect as stall-after=0. The target is a number, so it cannot go through the
            // flag pointer below.
            options.stallAfter = 0;
            continue;
        }
        if (flag) {
            if (hasValue) {
                *error = QStringLiteral("Option '%1' takes no value.").arg(name);
                return false;
            }
            *flag = flagValue;
            continue;
        }

        // Options with a value.
        struct Numeric
        {
            // Must be lower case, because it is compared with the lowercased name.
            const char* name;
            int* target;
            int minimum;
            int maximum;
            const char* example;
        };
        // The table is built anew for each item that gets this far, and its targets point into the
        // local options. The barcode's upper limit, 0xFFFFFF, is the largest number that fits the
        // 24-bit field of the meter's identity record.
        const Numeric numerics[] = {
            {"family", &options.family, 0, 255, "family=2"},
            {"flag", &options.versionFlag, 0, 255, "flag=0xA5"},
            {"battery", &options.batteryRaw, 0, 1023, "battery=900"},
            {"barcode", &options.barcode, 1, 0xFFFFFF, "barcode=4711024"},
            {"delay", &options.delayMs, 0, 10000, "delay=2"},
            {"rejoin", &options.rejoinMs, 0, 60000, "rejoin=1000"},
            {"stall-after", &options.stallAfter, 0, 1 << 30, "stall-after=10"},
            {"error-after", &options.errorAfter, 0, 1 << 30, "error-after=10"},
            {"unplug-after", &options.unplugAfter, 0, 1 << 30, "unplug-after=10"},
            {"corrupt-header", &options.corruptHeader, 1, 1 << 30, "corrupt-header=2"},
        };
        // A continue inside the table loop would only move to the next row, so this carries the
        // match out to the item loop.
        bool known = false;
        for (const Numeric& numeric : numerics) {
            if (name != QLatin1String(numeric.name))
                continue;
            known = true;
            if (!hasValue || value.isEmpty()) {
                *error = QStringLiteral("Option '%1' needs a value, as in %2.")
                             .arg(name, QLatin1String(numeric.example));
                return false;
            }
            // The parser stores directly into the option. For battery=2000 the limit of 1023
            // fails, the target stays as it was and the message quotes the accepted range.
            if (!parseNumber(value, numeric.minimum, numeric.maximum, numeric.target)) {
                *error = QStringLiteral("Option '%1' has the value '%2'; it must be a whole number "
                                        "from %3 to %4, as in %5.")
                             .arg(name, value)
                             .arg(numeric.minimum)
                             .arg(numeric.maximum)
                             .arg(QLatin1String(numeric.example));
                return false;
            }
        }
        if (known)
            continue;

        if (name == QLatin1String("plug-file")) {
            // An item without '=' has an empty value as well, so this one test covers both
            // "plug-file" and "plug-file=". The path is stored as given, without checking that the
            // file exists.
            if (value.isEmpty()) {
                *error = QStringLiteral("Option 'plug-file' needs the path of a file that stands "
                                        "for the cable, as in plug-file=/tmp/meter-plugged.");
                return false;
            }
            options.plugFile = value;
            continue;
        }
        if (name == QLatin1String("record-file")) {
            if (value.isEmpty()) {
                *error = QStringLiteral("Option 'record-file' needs the path of a file whose "
                                        "creation starts a new recording, as in "
                                        "record-file=/tmp/meter-record.");
                return false;
            }
            options.recordFile = value;
            continue;
        }
        if (name == QLatin1String("stall-file")) {
            if (value.isEmpty()) {
                *error = QStringLiteral("Option 'stall-file' needs the path of a file that holds "
                                        "the meter's answers while it exists, as in "
                                        "stall-file=/tmp/meter-stalled.");
                return false;
            }
            options.stallFile = value;
            continue;
        }
        if (name == QLatin1String("bootloader") || name == QLatin1String("firmware")) {
            // Both version options share the code below; only the pair of targets differs.
            int* major = name == QLatin1String("firmware") ? &options.firmwareMajor
                                                           : &options.bootloaderMajor;
            int* minor = name == QLatin1String("firmware") ? &options.firmwareMinor
                                                           : &options.bootloaderMinor;
            // A missing value needs no test of its own: an empty string splits into a single part,
            // which parseVersion() refuses.
            if (!parseVersion(value, major, minor)) {
                *error = QStringLiteral("Option '%1' needs a version MAJOR.MINOR with parts from 0 "
                                        "to 255, as in %1=2.3.")
                             .arg(name);
                return false;
            }
            continue;
        }

        *error = QStringLiteral("Unknown option '%1'. Known options: %2.")
                     .arg(item, QLatin1String(KnownOptions));
        return false;
    }

    *out = options;
    return true;
}
