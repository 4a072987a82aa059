// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceID.h"

#include <QMutexLocker>

DeviceID::DeviceID(QObject* parent) : QObject(parent) {}

QString DeviceID::id() const
{
    // A copy of its own: the reader's text never shares its storage with the one the worker
    // replaces next (Qt's shared strings are safe across threads, but that safety lies inside
    // Qt, where ThreadSanitizer cannot see it).
    QMutexLocker locker(&m_lock);
    return QString(m_id.constData(), m_id.size());
}

uchar DeviceID::hardwareVersion() const
{
    QMutexLocker locker(&m_lock);
    return m_hardwareVersion;
}

uint DeviceID::databaseID() const
{
    QMutexLocker locker(&m_lock);
    return m_databaseID;
}

uint DeviceID::barcode() const
{
    QMutexLocker locker(&m_lock);
    return m_barcode;
}

QString DeviceID::barcodeText(uint barcode)
{
    return QStringLiteral("%1").arg(barcode, 7, 10, QLatin1Char('0'));
}

bool DeviceID::parseBarcode(const QString& text, uint* barcode)
{
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok || value == 0 || value > 0xFFFFFF) // 24 bits in the identity record
        return false;
    *barcode = uint(value);
    return true;
}

void DeviceID::setDeviceID(QByteArray deviceID)
{
    // A record shorter than 7 bytes is decoded with the missing bytes taken as 0.
    const auto byteAt = [&deviceID](int i) -> uint {
        return i < deviceID.size() ? uint(uchar(deviceID.at(i))) : 0u;
    };
    // Each value is stored under the lock and announced outside it (a receiver connected
    // directly may read it back), one after the other.
    const auto store = [this](auto* member, auto value) {
        QMutexLocker locker(&m_lock);
        *member = value;
        return value;
    };
    emit deviceIDChanged(store(&m_id, QString::fromLatin1(deviceID.toHex())));
    emit hardwareVersionChanged(store(&m_hardwareVersion, uchar(byteAt(6))));
    emit databaseIDChanged(store(&m_databaseID, byteAt(5) * 65536 + byteAt(4) * 256 + byteAt(3)));
    emit barcodeChanged(store(&m_barcode, byteAt(2) * 65536 + byteAt(1) * 256 + byteAt(0)));
}
