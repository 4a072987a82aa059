// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveMeterCommand.h"

#include "CommandContext.h"

#include "DeviceID.h"

// Writes a meter's name and calibration date if either was given, then reads the meter back and
// prints it. With neither option the write is skipped and the command only shows. An option given
// as empty text still counts as given, because the test is whether the optional holds a value.
int ArchiveMeterCommand::run(const CliOptions& options, CommandContext* context)
{
    if ((options.name || options.calibrated) &&
        !archive()->setMeter(options.barcode, options.name, options.calibrated))
        return context->fail(archive()->errorString());
    ArchiveMeter meter;
    if (!archive()->meter(options.barcode, &meter))
        return context->fail(archive()->errorString());
    context->printLine(QStringLiteral("%1  name: %2  calibrated: %3")
                           .arg(DeviceID::barcodeText(meter.barcode),
                                meter.name.isEmpty() ? QStringLiteral("(none)") : meter.name,
                                meter.calibrated.isValid() ? meter.calibrated.toString(Qt::ISODate)
                                                           : QStringLiteral("(none)")));
    return Done;
}
