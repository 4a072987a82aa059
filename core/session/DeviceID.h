// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

// The meter's identity, decoded from the identity record in its user-ID memory:
//   @0..2  barcode number, 24-bit little-endian
//   @3..5  database number, 24-bit little-endian
//   @6     hardware version
//   @7..   not interpreted, but part of the identity string
//
// The handshake decodes the record on the link's worker thread while the screens read the
// values on theirs: every value is read and written under one lock.
class KORVANE_EXPORT DeviceID : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY deviceIDChanged)
    Q_PROPERTY(uchar hardwareVersion READ hardwareVersion NOTIFY hardwareVersionChanged)
    Q_PROPERTY(uint databaseID READ databaseID NOTIFY databaseIDChanged)
    Q_PROPERTY(uint barcode READ barcode NOTIFY barcodeChanged)
    // The barcode as the meter's label and every screen, report and console show it.
    Q_PROPERTY(QString barcodeText READ barcodeText NOTIFY barcodeChanged)

public:
    explicit DeviceID(QObject* parent = nullptr);

    QString id() const;
    uchar hardwareVersion() const;
    uint databaseID() const;
    uint barcode() const;
    QString barcodeText() const { return barcodeText(barcode()); }
    // The barcode number in at least 7 digits, zero-padded: one definition for every place that
    // shows it (the window, Diagnostics, the PDF report, korvane-cli).
    static QString barcodeText(uint barcode);
    // A barcode as a person types it ("4711023" or "0004711"): false for anything that is not
    // a number from 1 to 16777215.
    static bool parseBarcode(const QString& text, uint* barcode);

public slots:
    void setDeviceID(QByteArray deviceID);

signals:
    void deviceIDChanged(QString deviceID);
    void hardwareVersionChanged(uchar hardwareVersion);
    void databaseIDChanged(uint databaseID);
    void barcodeChanged(uint barcode);

private:
    mutable QMutex m_lock;
    QString m_id;
    uchar m_hardwareVersion = 0;
    uint m_databaseID = 0;
    uint m_barcode = 0;
};
