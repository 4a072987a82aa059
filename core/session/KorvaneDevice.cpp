// SPDX-License-Identifier: GPL-3.0-or-later
#include "KorvaneDevice.h"

#include "LimitBasis.h"

#include "BootloaderInfo.h"
#include "DataEntry.h"
#include "ExtendedInfo.h"
#include "FetchDataEntries.h"
#include "LinkLogging.h"
#include "ReadDeviceIDMemory.h"
#include "ReadIsPublic.h"
#include "RecordingArea.h"
#include "UpdateTime.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QWaitCondition>

#include <memory>

namespace {

// How long the worker waits for the session's thread to delete the replaced messages.
constexpr int ReplacedDeletionWaitMs = 5000;
// The worker looks at its stop flag at least this often while it waits.
constexpr int StopCheckMs = 20;

// The worker's wait for the session's thread, shared by both.
struct DeletionHandover
{
    QMutex lock;
    QWaitCondition done;
    bool workerWaits = true;
    bool deleted = false;
};

// Deletes a replaced identity read or catalogue; a catalogue's listed entries go first, at once:
// left to the catalogue, they would be deleted later, when the worker may be reading one of them.
void deleteMessage(QObject* object)
{
    if (auto* catalogue = qobject_cast<FetchDataEntries*>(object))
        qDeleteAll(catalogue->dataEntries());
    delete object;
}

} // namespace

KorvaneDevice::KorvaneDevice(QObject* parent)
    : Device(parent), m_deviceID(new DeviceID(this)), m_bootloaderInfo(new BootloaderInfo(this)),
      m_extendedInfo(new ExtendedInfo(this)), m_updateTime(new UpdateTime(this)),
      m_readIsPublic(new ReadIsPublic(this))
{
    QObject::connect(this, &Device::isPublicChanged, this, &KorvaneDevice::chartScaleChanged);
}

KorvaneDevice::~KorvaneDevice()
{
    // The worker uses the handshake messages; it must be gone before they are.
    stopAndWait();
}

double KorvaneDevice::chartScale() const
{
    return LimitBasis::chartScale(isPublic());
}

QList<QObject*> KorvaneDevice::dataEntries() const
{
    const FetchDataEntries* current = catalogue();
    return current ? current->dataEntries() : QList<QObject*>();
}

QObject* KorvaneDevice::newestFieldRecording() const
{
    return RecordingArea::newestFieldRecording(dataEntries());
}

bool KorvaneDevice::hasAllHeaders() const
{
    QMutexLocker locker(&m_currentLock);
    return m_catalogueIsCurrent && m_catalogue && m_catalogue->hasAllHeaders();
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
    FetchDataEntries* current = catalogue();
    if (!current) {
        startCatalogue();
        return;
    }
    // A walk under way lists what is new by itself; sending the catalogue again would run two
    // walks at once.
    if (!current->hasAllHeaders() && !current->hasFailed()) {
        qCDebug(lcLink, "The meter's headers are being read already; no refresh needed.");
        return;
    }
    // The walk has ended: the worker is done with the catalogue's state until it is sent again.
    current->refresh();
    send(current);
}

void KorvaneDevice::startCatalogue()
{
    auto* catalogue = new FetchDataEntries(nullptr);
    adopt(catalogue);
    {
        QMutexLocker locker(&m_currentLock);
        if (m_catalogue)
            m_replaced.append(m_catalogue);
        m_catalogue = catalogue;
        m_catalogueIsCurrent = true;
    }
    emit dataEntriesChanged();
    QObject::connect(catalogue, &FetchDataEntries::dataEntriesChanged, this,
                     &KorvaneDevice::dataEntriesChanged);
    QObject::connect(catalogue, &FetchDataEntries::allHeadersAvailable, this,
                     &KorvaneDevice::hasAllHeadersChanged);
    QObject::connect(catalogue, &FetchDataEntries::headersFailed, this,
                     &KorvaneDevice::headersFailed);
    send(catalogue);
}

void KorvaneDevice::onConnected()
{
    // The new catalogue first: the screens never find a deleted one current.
    startCatalogue();
    deleteReplaced();
}

void KorvaneDevice::deleteReplaced()
{
    QList<QPointer<QObject>> replaced;
    {
        QMutexLocker locker(&m_currentLock);
        replaced.swap(m_replaced);
    }
    if (replaced.isEmpty())
        return;
    if (QThread::currentThread() == thread()) {
        // Connected from the session's own thread (no worker runs the queue meanwhile).
        for (const QPointer<QObject>& object : qAsConst(replaced))
            deleteMessage(object.data());
        return;
    }

    const auto handover = std::make_shared<DeletionHandover>();
    QMetaObject::invokeMethod(
        this,
        [this, handover, replaced] {
            QMutexLocker locker(&handover->lock);
            if (!handover->workerWaits) {
                // The worker went on: the next connection deletes them.
                QMutexLocker current(&m_currentLock);
                m_replaced += replaced;
                return;
            }
            for (const QPointer<QObject>& object : replaced)
                deleteMessage(object.data());
            handover->deleted = true;
            handover->done.wakeAll();
        },
        Qt::QueuedConnection);

    QMutexLocker locker(&handover->lock);
    const QDeadlineTimer deadline(ReplacedDeletionWaitMs);
    while (!handover->deleted && !isStopping() && !deadline.hasExpired())
        handover->done.wait(&handover->lock, ulong(StopCheckMs));
    handover->workerWaits = false;
    if (!handover->deleted)
        qCDebug(lcLink, "The replaced catalogues wait for the next connection to be deleted.");
}

void KorvaneDevice::onDisconnected()
{
    {
        QMutexLocker locker(&m_currentLock);
        m_catalogueIsCurrent = false;
    }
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
            if (m_identityRead)
                m_replaced.append(m_identityRead);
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
