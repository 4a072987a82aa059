// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetersCommand.h"

#include "CommandContext.h"

#include "AttachedMeter.h"
#include "DeviceID.h"
#include "HIDDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Asks the device layer for the attached meters once and prints them as one JSON array or as one
// text line each. The two forms are built separately from the same AttachedMeter values, JSON by
// objectFor and text by lineFor. Both look at identified before they use the barcode. Either way
// the command ends with Done, also for an empty list, which gives an empty array or no lines.
QJsonObject objectFor(const AttachedMeter& meter)
{
    const auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? QJsonValue() : QJsonValue(text);
    };
    QJsonObject object{
        {QStringLiteral("path"), QString::fromLocal8Bit(meter.path)},
        {QStringLiteral("in_use"), meter.inUse},
        {QStringLiteral("problem"), textOrNull(meter.problem)},
        {QStringLiteral("serial_number"), textOrNull(meter.serialNumber)},
        {QStringLiteral("manufacturer"), textOrNull(meter.manufacturer)},
        {QStringLiteral("product"), textOrNull(meter.product)},
        {QStringLiteral("barcode"), QJsonValue()},
        {QStringLiteral("database_id"), QJsonValue()},
        {QStringLiteral("hardware_version"), QJsonValue()},
        {QStringLiteral("identity"), QJsonValue()},
    };
    // The four keys are already in the object as null, and insert replaces the value of a key that
    // exists, so a reader finds the same keys for every meter.
    if (meter.identified) {
        object.insert(QStringLiteral("barcode"), DeviceID::barcodeText(meter.barcode));
        object.insert(QStringLiteral("database_id"), DeviceID::barcodeText(meter.databaseID));
        object.insert(QStringLiteral("hardware_version"), int(meter.hardwareVersion));
        object.insert(QStringLiteral("identity"), meter.identity);
    }
    return object;
}

} // namespace

QString MetersCommand::lineFor(const AttachedMeter& meter)
{
    // identified is asked first, so a meter that is both identified and in use shows its barcode.
    const QString who = meter.identified ? DeviceID::barcodeText(meter.barcode)
                        : meter.inUse    ? QStringLiteral("in use")
                                         : QStringLiteral("unknown");
    // One arg() call with all three texts fills the places in a single pass, so a percent sign in
    // a path or serial number is not taken for a place to fill.
    QString line =
        QStringLiteral("%1  %2  %3")
            .arg(who, QString::fromLocal8Bit(meter.path),
                 meter.serialNumber.isEmpty() ? QStringLiteral("-") : meter.serialNumber);
    if (!meter.identified && !meter.inUse && !meter.problem.isEmpty())
        line += QStringLiteral("  ") + meter.problem;
    return line;
}

int MetersCommand::run(const CliOptions& options, CommandContext* context)
{
    HIDDevice device;
    const QList<AttachedMeter> meters = device.identifyAttached();
    if (options.json) {
        QJsonArray array;
        for (const AttachedMeter& meter : meters)
            array.append(objectFor(meter));
        const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
        return Done;
    }
    for (const AttachedMeter& meter : meters)
        context->printLine(lineFor(meter));
    return Done;
}
