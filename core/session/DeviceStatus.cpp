// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceStatus.h"

#include "Response.h"

namespace {
constexpr int BatteryHighOffset = 7;
constexpr int BatteryLowOffset = 8;
constexpr int MemoryDisabledOffset = 9;
} // namespace

DeviceStatus::DeviceStatus(QObject* parent) : UserTrigger(3, parent) {}

Message::ErrorCode DeviceStatus::read(const Response* response, Device* device)
{
    const ErrorCode result = UserTrigger::read(response, device);
    if (result != Success)
        return result;
    const uchar length = response->byte(ResponseParameterLengthOffset);
    // Both battery bytes must be present; otherwise the earlier values stay and no signal is
    // emitted.
    if (length < 2)
        return Failed;

    // The meter's 10-bit converter spans 0..3.3 V across a divider of 1.22: raw 1023 is 4.026 V.
    const int raw = response->byte(BatteryHighOffset) * 256 + response->byte(BatteryLowOffset);
    // Bytes 3 and 0 give raw 768, about 3.02 V. The cast to double keeps the division from
    // truncating to 0.
    setBatteryLevel(double(raw) / 1023 * 3.3 * 122 / 100);

    // A reply of length 2 still succeeds, but leaves the flag from an earlier reply as it was.
    if (length >= 3)
        setMemoryDisabled(response->byte(MemoryDisabledOffset) != 0);
    return Success;
}

void DeviceStatus::setBatteryLevel(double batteryVoltage)
{
    // Stored before the signal, which carries no value: receivers read it back through
    // batteryVoltage().
    m_batteryVoltage = batteryVoltage;
    emit batteryVoltageChanged();
}

void DeviceStatus::setMemoryDisabled(bool disabled)
{
    m_memoryDisabled = disabled;
    emit memoryDisabledChanged();
}
