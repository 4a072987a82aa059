// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class KorvaneDevice;
class Message;

// What the index view says when the meter holds nothing: once the connected meter's index has
// been read whole and lists no recording, empty is true and emptyText reads "The meter holds no
// recordings", or "Erased: the meter is empty" when the erase message was sent to this meter
// (the same barcode) before this index was read. The erase is remembered until the meter's next
// index has been read; an index that still lists recordings forgets it.
class MeterContents : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* device READ device WRITE setDevice NOTIFY partsChanged)
    // The erase message whose sent() marks the meter as erased.
    Q_PROPERTY(QObject* erase READ erase WRITE setErase NOTIFY partsChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY stateChanged)
    Q_PROPERTY(bool erased READ isErased NOTIFY stateChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY stateChanged)

public:
    explicit MeterContents(QObject* parent = nullptr);

    QObject* device() const;
    void setDevice(QObject* device);
    QObject* erase() const;
    void setErase(QObject* erase);

    bool isEmpty() const { return m_empty; }
    bool isErased() const { return m_empty && m_erased; }
    QString emptyText() const;

signals:
    void partsChanged();
    void stateChanged();

private:
    uint barcode() const;
    void onEraseSent();
    void onIndex(bool isRefresh);
    void update();

    QPointer<KorvaneDevice> m_device;
    QPointer<Message> m_erase;
    QList<QMetaObject::Connection> m_deviceConnections;
    QMetaObject::Connection m_eraseConnection;
    uint m_erasedBarcode = 0; // the meter an erase was sent to, until its next index
    bool m_erased = false;    // the index shown was read after an erase of its meter
    bool m_empty = false;
    bool m_shownErased = false; // isErased() as last announced
};
