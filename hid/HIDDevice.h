#pragma once

#include "korvanehid_global.h"

#include "KorvaneDevice.h"
using HIDDeviceBase = KorvaneDevice;

#include <memory>

class HidTransport;

// The meter on USB. Fills the six transport operations of Device; all else is inherited.
//
// The way to the meter is chosen once, when the object is created: with KORVANE_SIMULATOR set,
// an in-process virtual meter (its value names the meter: "demo" or an image file); otherwise
// the USB bus through hidapi, looking for the ids KORVANE_USB_VID / KORVANE_USB_PID (the build's
// ids unless the environment overrides them).
class KORVANEHID_EXPORT HIDDevice : public HIDDeviceBase
{
    Q_OBJECT

public:
    explicit HIDDevice(QObject* parent = nullptr);
    ~HIDDevice() override;

protected:
    bool availableRaw() override;
    bool isConnectedRaw() override;
    ErrorCode connectRaw() override;
    void disconnectRaw() override;
    int writeRaw(const void* data, int length) override;
    int readRaw(void* data, int length) override;

private:
    void pauseAfterFailedOpen();

    std::unique_ptr<HidTransport> m_transport;
};
