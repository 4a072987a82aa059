// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "UserTrigger.h"

// Asks the meter for its battery and memory state (trigger 3, no parameters):
//   Response  @6 parameter length (at least 2)
//             @7..8 battery reading, 10-bit, high byte first
//             @9 memory disabled when not 0 (only with a length of 3 or more)
class KORVANE_EXPORT DeviceStatus : public UserTrigger
{
    Q_OBJECT
    Q_PROPERTY(double batteryVoltage READ batteryVoltage NOTIFY batteryVoltageChanged)
    Q_PROPERTY(bool memoryDisabled READ isMemoryDisabled NOTIFY memoryDisabledChanged)

public:
    explicit DeviceStatus(QObject* parent = nullptr);

    // Volts.
    double batteryVoltage() const { return m_batteryVoltage; }
    bool isMemoryDisabled() const { return m_memoryDisabled; }

    Message::ErrorCode read(const Response* response, Device* device) override;

signals:
    void batteryVoltageChanged();
    void memoryDisabledChanged();

protected slots:
    void setBatteryLevel(double batteryVoltage);
    void setMemoryDisabled(bool disabled);

private:
    double m_batteryVoltage = 0;
    bool m_memoryDisabled = false;
};
