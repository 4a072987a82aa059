// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterContents.h"

#include "DeviceID.h"
#include "KorvaneDevice.h"
#include "Message.h"

// Works out whether the connected meter is empty and whether an erase made it so. Sending the
// erase message only notes the meter's barcode; the next full index of that meter settles the
// outcome in onIndex(). The device signals all end in update(), which recomputes the state and
// reports it only when it differs from what was last shown.
MeterContents::MeterContents(QObject* parent) : QObject(parent) {}

QObject* MeterContents::device() const
{
    return m_device;
}

void MeterContents::setDevice(QObject* device)
{
    // An object of another type casts to null and so counts as no device.
    auto* session = qobject_cast<KorvaneDevice*>(device);
    if (session == m_device)
        return;
    for (const QMetaObject::Connection& connection : qAsConst(m_deviceConnections))
        disconnect(connection);
    m_deviceConnections.clear();
    m_device = session;
    if (session) {
        m_deviceConnections = {
            connect(session, &KorvaneDevice::hasAllHeadersChanged, this, &MeterContents::onIndex),
            connect(session, &KorvaneDevice::dataEntriesChanged, this, &MeterContents::update),
            connect(session, &Device::connected, this, &MeterContents::update),
            connect(session, &Device::disconnected, this, &MeterContents::update),
        };
    }
    emit partsChanged();
    update();
}

QObject* MeterContents::erase() const
{
    return m_erase;
}

void MeterContents::setErase(QObject* erase)
{
    auto* message = qobject_cast<Message*>(erase);
    if (message == m_erase)
        return;
    disconnect(m_eraseConnection);
    m_erase = message;
    if (message)
        m_eraseConnection = connect(message, &Message::sent, this, &MeterContents::onEraseSent);
    emit partsChanged();
}

QString MeterContents::emptyText() const
{
    if (!m_empty)
        return QString();
    return m_erased ? tr("Erased: the meter is empty") : tr("The meter holds no recordings");
}

uint MeterContents::barcode() const
{
    // Zero stands for no device or no device ID yet.
    return m_device && m_device->deviceID() ? m_device->deviceID()->barcode() : 0;
}

void MeterContents::onEraseSent()
{
    m_erasedBarcode = barcode();
}

void MeterContents::onIndex(bool isRefresh)
{
    // A fresh index of the meter last erased tells whether the erase took; any other meter's
    // index shows no erase.
    // (A disconnection says the headers are gone: no index was read.)
    if (!isRefresh && m_device->isConnected() && m_device->hasAllHeaders()) {
        // Zero is ruled out so that two unknown barcodes do not match. With 12 noted, an index of
        // meter 7 leaves the note standing; an index of 12 settles it and resets it to 0.
        const bool same = m_erasedBarcode != 0 && m_erasedBarcode == barcode();
        m_erased = same && m_device->dataEntries().isEmpty();
        if (same)
            m_erasedBarcode = 0;
    }
    update();
}

void MeterContents::update()
{
    const bool empty = m_device && m_device->isConnected() && m_device->hasAllHeaders() &&
                       m_device->dataEntries().isEmpty();
    if (m_device && !m_device->dataEntries().isEmpty())
        m_erased = false;
    // Both are compared because the erase can be confirmed while the meter already reads as empty,
    // which changes only the wording.
    if (empty == m_empty && isErased() == m_shownErased)
        return;
    m_empty = empty;
    m_shownErased = isErased();
    emit stateChanged();
}
