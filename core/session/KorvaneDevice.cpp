#include "KorvaneDevice.h"

#include "BootloaderInfo.h"
#include "ExtendedInfo.h"
#include "FetchDataEntries.h"
#include "LinkLogging.h"
#include "ReadDeviceIDMemory.h"
#include "ReadIsPublic.h"
#include "UpdateTime.h"

#include <QMutexLocker>

KorvaneDevice::KorvaneDevice(QObject* parent)
    : Device(parent), m_deviceID(new DeviceID(this)), m_bootloaderInfo(new BootloaderInfo(this)),
      m_extendedInfo(new ExtendedInfo(this)), m_updateTime(new UpdateTime(this)),
      m_readIsPublic(new ReadIsPublic(this))
{
}

KorvaneDevice::~KorvaneDevice()
{
    // The worker uses the handshake messages; it must be gone before they are.
    stopAndWait();
}

QList<QObject*> KorvaneDevice::dataEntries() const
{
    const FetchDataEntries* current = catalogue();
    return current ? current->dataEntries() : QList<QObject*>();
}

bool KorvaneDevice::hasAllHeaders() const
{
    const FetchDataEntries* current = catalogue();
    return current && current->hasAllHeaders();
}

FetchDataEntries* KorvaneDevice::catalogue() const
{
    QMutexLocker locker(&m_currentLock);
    return m_catalogue;
}

void KorvaneDevice::adopt(QObject* object)
{
    if (object->thread() != thread())
        object->moveToThread(thread());
    QObject::connect(this, &QObject::destroyed, object, &QObject::deleteLater);
}

void KorvaneDevice::refreshDataEntries()
{
    auto* catalogue = new FetchDataEntries(nullptr);
    adopt(catalogue);
    {
        QMutexLocker locker(&m_currentLock);
        m_catalogue = catalogue;
    }
    emit dataEntriesChanged();
    QObject::connect(catalogue, &FetchDataEntries::dataEntriesChanged, this,
                     &KorvaneDevice::dataEntriesChanged);
    QObject::connect(catalogue, &FetchDataEntries::allHeadersAvailable, this,
                     &KorvaneDevice::hasAllHeadersChanged);
    send(catalogue);
}

void KorvaneDevice::onConnected()
{
    refreshDataEntries();
}

void KorvaneDevice::onDisconnected()
{
    emit dataEntriesChanged();
    emit hasAllHeadersChanged(false);
}

void KorvaneDevice::setCodeVersion(char major, char minor, char patch)
{
    m_codeVersion.setVersion(uchar(major), uchar(minor), uchar(patch));
    emit codeVersionChanged(&m_codeVersion);
}

Device::ErrorCode KorvaneDevice::performHandshake()
{
    // 1. Memory map, family and transfer sizes.
    ErrorCode result = sendReceivePacket(m_bootloaderInfo);
    if (result != Success)
        return result;

    // 2. Versions, when the bootloader offers the extended query.
    uchar firmware[2] = {0, 0};
    if (m_bootloaderInfo->versionFlag() == BootloaderInfo::ExtendedQueryFlag) {
        result = sendReceivePacket(m_extendedInfo);
        if (result != Success)
            return result;
        const ExtendedQueryInfo* info = m_extendedInfo->extendedInfo();
        setBootloaderVersion(char(info->bootloaderMajor), char(info->bootloaderMinor), 0);
        firmware[0] = info->firmwareMajor;
        firmware[1] = info->firmwareMinor;
    } else {
        setBootloaderVersion(1, 0, 0);
    }

    // 3. Firmware version.
    setCodeVersion(char(firmware[0]), char(firmware[1]), 0);

    // 4. Which exposure limit the meter works to.
    result = sendReceivePacket(m_readIsPublic);
    if (result != Success)
        return result;
    setIsPublic(m_readIsPublic->readIsPublic());

    // 5. The meter's clock.
    result = sendReceivePacket(m_updateTime);
    if (result != Success)
        return result;

    // 6. The identity, read from the user-ID block ahead of anything already queued.
    if (MemoryBlock* userId = memoryBlock(UserIdMemory)) {
        auto* identityRead = new ReadDeviceIDMemory(m_deviceID, userId, nullptr);
        adopt(identityRead);
        {
            QMutexLocker locker(&m_currentLock);
            m_identityRead = identityRead;
        }
        sendImmediate(identityRead);
    } else {
        // Without the block the meter cannot be identified; the session still comes up, and the
        // identity keeps its last values.
        qCWarning(lcLink, "The meter reported no user ID memory block; it cannot be identified.");
    }

    // 7. Drain the queue: the identity read and its follow-ups, and whatever was queued before.
    result = Success;
    while (Message* message = takePendingPacket())
        result = sendReceivePacket(message);
    if (result != Success)
        return result;

    emit deviceIDChanged();
    return Success;
}
