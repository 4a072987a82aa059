// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanehid_global.h"

#include "KorvaneDevice.h"
using HIDDeviceBase = KorvaneDevice;

#include "AttachedMeter.h"
#include "MeterChoice.h"
#include "TransportDevice.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <memory>

class HidTransport;

// The meter on USB. Fills the six transport operations of Device (through TransportDevice, which
// hands them to the transport; it chooses the meter to open itself); all else is inherited.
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
//
// Several meters: with one meter attached and none asked for, that one is opened, as ever. With
// several attached, or with one asked for by its barcode (meterBarcode), each attached meter is
// first asked who it is (a short exchange that reads its identity and leaves its clock and
// settings alone; once per attachment), and only the one asked for is opened. With several
// attached and none asked for, none is opened: the device is then choosing, and meters lists
// them for a person (or a script) to choose from. Asking takes the meter's lock for the moment
// it lasts, so two programs never talk to one meter at once.
class KORVANEHID_EXPORT HIDDevice : public TransportDevice<HIDDeviceBase>
{
    Q_OBJECT
    Q_PROPERTY(QString openProblem READ openProblem NOTIFY openProblemChanged)
    // The barcode of the meter to open; 0: the only one attached.
    Q_PROPERTY(uint meterBarcode READ meterBarcode WRITE setMeterBarcode NOTIFY meterBarcodeChanged)
    // The attached meters, as the device last saw them: maps with barcode (0 while unknown),
    // barcodeText, path, identified, inUse, problem, serialNumber, product.
    Q_PROPERTY(QVariantList meters READ meters NOTIFY metersChanged)
    // True while meters are attached but none is opened because a choice is wanted: several
    // and none asked for, or not the one asked for.
    Q_PROPERTY(bool choosing READ isChoosing NOTIFY choosingChanged)

public:
    explicit HIDDevice(QObject* parent = nullptr);
    ~HIDDevice() override;

    QString openProblem() const;
    uint meterBarcode() const { return m_wantedBarcode.load(); }
    void setMeterBarcode(uint barcode);
    QVariantList meters() const;
    QList<AttachedMeter> attachedMeters() const;
    bool isChoosing() const { return m_choosing.load(); }
    // What the last attempt to open a meter decided: Choose (several, none asked for) or Missing
    // (the one asked for is not among them) while choosing.
    MeterChoice::Action choice() const { return m_choice.load(); }

    // Asks every attached meter who it is, now, on the calling thread; for a program that lists
    // the meters without connecting to one. Only while the device is not started.
    QList<AttachedMeter> identifyAttached();

    // "0004711 (/dev/hidraw0)" for each, one per line: for a console program's message.
    static QString describe(const QList<AttachedMeter>& meters);

signals:
    void openProblemChanged(const QString& openProblem);
    void meterBarcodeChanged(uint barcode);
    void metersChanged();
    void choosingChanged(bool choosing);

protected:
    bool availableRaw() override;
    ErrorCode connectRaw() override;
    ErrorCode performHandshake() override;

private:
    HIDDevice(std::unique_ptr<HidTransport> transport, QObject* parent);
    // Opens the meter at the transport's path, as the device always has.
    ErrorCode openTransport();
    // Asks the meter at meter->path who it is; leaves it open when it is the one asked for.
    // Returns Success when it is and stays open.
    ErrorCode identify(AttachedMeter* meter, quint32 wanted);
    void pauseAfterFailedOpen();
    void setOpenProblem(const QString& problem);
    void setMeters(const QList<AttachedMeter>& meters);
    void setChoosing(bool choosing);

    std::unique_ptr<HidTransport> m_transport;
    mutable QMutex m_openProblemLock;
    QString m_openProblem;
    std::atomic<uint> m_wantedBarcode{0};
    std::atomic<bool> m_choosing{false};
    std::atomic<MeterChoice::Action> m_choice{MeterChoice::OpenOnly};
    // Who the meter at each path said it was; forgotten when it leaves. Worker thread only.
    QHash<QByteArray, AttachedMeter> m_identified;
    mutable QMutex m_metersLock;
    QList<AttachedMeter> m_meters;
};
