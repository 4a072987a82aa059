#include "DeviceID.h"

DeviceID::DeviceID(QObject* parent) : QObject(parent) {}

void DeviceID::setDeviceID(QByteArray deviceID)
{
    // A record shorter than 7 bytes is decoded with the missing bytes taken as 0.
    const auto byteAt = [&deviceID](int i) -> uint {
        return i < deviceID.size() ? uint(uchar(deviceID.at(i))) : 0u;
    };

    m_id = QString::fromLatin1(deviceID.toHex());
    emit deviceIDChanged(m_id);

    m_hardwareVersion = uchar(byteAt(6));
    emit hardwareVersionChanged(m_hardwareVersion);

    m_databaseID = byteAt(5) * 65536 + byteAt(4) * 256 + byteAt(3);
    emit databaseIDChanged(m_databaseID);

    m_barcode = byteAt(2) * 65536 + byteAt(1) * 256 + byteAt(0);
    emit barcodeChanged(m_barcode);
}
