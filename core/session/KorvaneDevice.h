// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Device.h"
#include "DeviceID.h"
#include "Version.h"

#include <QList>
#include <QMutex>
#include <QPointer>

class BootloaderInfo;
class ExtendedInfo;
class FetchDataEntries;
class ReadDeviceIDMemory;
class ReadIsPublic;
class UpdateTime;

// The meter's session on top of the device link: the handshake that runs each time the meter is
// connected (memory map, versions, exposure-limit setting, clock, identity) and the catalogue of
// the recordings held in the meter. Transport classes derive from it.
//
// Each handshake makes a new identity read and each connection a new catalogue. The ones they
// replace are deleted, with the catalogues' entries, when the meter is next connected: a session
// that follows a meter through many attachments holds one of each, not one per attachment.
// Until then a catalogue stays whole (after a disconnect, dataEntries() still lists its
// entries). refreshDataEntries() walks the current catalogue again in place: it keeps its
// entries (the screens keep their selection) and adds what is new.
class KORVANE_EXPORT KorvaneDevice : public Device
{
    Q_OBJECT
    Q_PROPERTY(DeviceID* deviceID READ deviceID NOTIFY deviceIDChanged)
    Q_PROPERTY(QList<QObject*> dataEntries READ dataEntries NOTIFY dataEntriesChanged)
    Q_PROPERTY(QObject* newestFieldRecording READ newestFieldRecording NOTIFY dataEntriesChanged)
    Q_PROPERTY(bool hasAllHeaders READ hasAllHeaders NOTIFY hasAllHeadersChanged)
    Q_PROPERTY(Version* codeVersion READ codeVersion NOTIFY codeVersionChanged)
    // The top of the exposure charts' scale for the meter's limit basis (LimitBasis).
    Q_PROPERTY(double chartScale READ chartScale NOTIFY chartScaleChanged)

public:
    explicit KorvaneDevice(QObject* parent = nullptr);
    ~KorvaneDevice() override;

    DeviceID* deviceID() const { return m_deviceID; }
    Version* codeVersion() { return &m_codeVersion; }
    double chartScale() const;
    // The current catalogue's entries, newest first; empty before the first catalogue.
    QList<QObject*> dataEntries() const;
    // The field recording of the index the meter may still be writing (RecordingArea), or null.
    QObject* newestFieldRecording() const;
    bool hasAllHeaders() const;
    // The current catalogue, or null before the first.
    FetchDataEntries* catalogue() const;

public slots:
    // Walks the meter's headers again. The current catalogue is refreshed in place (its
    // entries stay, new ones are added, its signals say isRefresh once a walk has completed: the
    // walk that completes after failed ones is the first the screens show); a walk still under
    // way is left to finish. Before the first catalogue, a new one is made.
    void refreshDataEntries();

signals:
    void deviceIDChanged();
    void dataEntriesChanged();
    void hasAllHeadersChanged(bool isRefresh);
    // The catalogue's walk failed (a transfer failed, or the meter never moved the walk on);
    // the entries found so far stay listed.
    void headersFailed(bool isRefresh);
    void codeVersionChanged(Version* newVersion);
    void chartScaleChanged();

protected:
    void onConnected() override;
    void onDisconnected() override;
    Device::ErrorCode performHandshake() override;

private slots:
    void setCodeVersion(char major, char minor, char patch);

private:
    // Makes a new catalogue the current one and starts its walk.
    void startCatalogue();
    // Hands an object made on the worker thread to the session's thread, and arranges its
    // deferred deletion when the session is destroyed.
    void adopt(QObject* object);
    // Deletes the replaced identity reads and catalogues (with their listed entries) on the
    // session's thread. Called by the worker between two messages, which waits meanwhile: no
    // message of theirs (the walk, its header read, an entry's recording read) can be in
    // transfer while they go, and the queued ones leave the queue as they are destroyed. A
    // session's thread that does not answer in time keeps them for the next connection.
    void deleteReplaced();

    DeviceID* m_deviceID;
    Version m_codeVersion;
    BootloaderInfo* m_bootloaderInfo;
    ExtendedInfo* m_extendedInfo;
    UpdateTime* m_updateTime;
    ReadIsPublic* m_readIsPublic;

    // Replaced by each handshake and refresh; the replaced ones wait in m_replaced for the next
    // connection.
    mutable QMutex m_currentLock;
    ReadDeviceIDMemory* m_identityRead = nullptr;
    FetchDataEntries* m_catalogue = nullptr;
    // The catalogue stays listed once the meter is gone, but its walk belongs to the session
    // that ended: it is not this connection's until the next handshake brings a new one.
    bool m_catalogueIsCurrent = false;
    QList<QPointer<QObject>> m_replaced;
};
