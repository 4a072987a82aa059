#pragma once

#include "korvanehid_global.h"

#include "KorvaneDevice.h"
using HIDDeviceBase = KorvaneDevice;

#include <QMutex>
#include <QString>

#include <memory>

class HidTransport;

// The meter on USB. Fills the six transport operations of Device; all else is inherited.
//
// The way to the meter is chosen once, when the object is created: with KORVANE_SIMULATOR set,
// an in-process virtual meter (its value names the meter: "demo" or an image file); otherwise
// the USB bus through hidapi, looking for the ids KORVANE_USB_VID / KORVANE_USB_PID (the build's
// ids unless the environment overrides them).
//
// openProblem is empty unless a meter is attached that cannot be opened (no permission without
// the udev rule, for more than a second; another program has it open): then it is one line for
// the user saying so and naming the fix, in the window's language (only the window installs a
// translation; the console programs print it in English). It is set on the worker thread; its
// change signal reaches the screens queued.
class KORVANEHID_EXPORT HIDDevice : public HIDDeviceBase
{
    Q_OBJECT
    Q_PROPERTY(QString openProblem READ openProblem NOTIFY openProblemChanged)

public:
    explicit HIDDevice(QObject* parent = nullptr);
    ~HIDDevice() override;

    QString openProblem() const;

signals:
    void openProblemChanged(const QString& openProblem);

protected:
    bool availableRaw() override;
    bool isConnectedRaw() override;
    ErrorCode connectRaw() override;
    void disconnectRaw() override;
    int writeRaw(const void* data, int length) override;
    int readRaw(void* data, int length) override;

private:
    void pauseAfterFailedOpen();
    void setOpenProblem(const QString& problem);

    std::unique_ptr<HidTransport> m_transport;
    mutable QMutex m_openProblemLock;
    QString m_openProblem;
};
