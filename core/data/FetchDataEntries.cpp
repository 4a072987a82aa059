// SPDX-License-Identifier: GPL-3.0-or-later
#include "FetchDataEntries.h"

#include "DataEntry.h"
#include "Device.h"
#include "LinkLogging.h"
#include "RecordingArea.h"
#include "Response.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

FetchDataEntries::FetchDataEntries(QObject* parent) : Message(13, true, parent)
{
    // An entry is the catalogue's from the moment the walk finds it: its end is tied to the
    // catalogue's at once, on the worker thread. An entry still on its way to addDataEntry when
    // the catalogue goes (the session destroyed in the middle of a walk) is deleted with it.
    QObject::connect(
        &m_headerRead, &ReadHeader::dataEntryRead, this,
        [this](DataEntry* entry) {
            QObject::connect(this, &QObject::destroyed, entry, &QObject::deleteLater,
                             Qt::UniqueConnection);
        },
        Qt::DirectConnection);
    QObject::connect(&m_headerRead, &ReadHeader::dataEntryRead, this,
                     &FetchDataEntries::addDataEntry);
}

QList<QObject*> FetchDataEntries::dataEntries() const
{
    QMutexLocker locker(&m_entriesLock);
    return m_entries.values();
}

Message::ErrorCode FetchDataEntries::write(Request* request, Device* device)
{
    return m_headerRead.write(request, device);
}

Message::ErrorCode FetchDataEntries::read(const Response* response, Device* device)
{
    const ErrorCode result = m_headerRead.read(response, device);
    if (result != Success)
        return result;
    requestNextEntry(response->uint32(1), device);
    return Success;
}

void FetchDataEntries::requestNextEntry(unsigned long nextAddress, Device* device)
{
    const uint32_t next = uint32_t(nextAddress);
    if (next >= FieldAreaEnd && !m_hasFieldHeaders)
        setHasFieldHeaders(true);
    if (next >= AudioAreaEnd && !m_hasAudioHeaders)
        setHasAudioHeaders(true);
    if (m_hasFieldHeaders && m_hasAudioHeaders) {
        if (m_hasAllHeaders)
            return;
        setHasAllHeaders(true);
    }
    if (m_hasAllHeaders)
        return;
    if (next <= m_headerRead.absoluteAddress()) {
        // The meter decides how far each reply moves the walk. One that does not move it is a
        // meter still busy there, asked again after a pause; one that keeps not moving it would
        // keep the walk going for ever.
        if (++m_stalledReplies > MaximumStalledReplies) {
            qCWarning(lcLink, "Header walk did not advance past 0x%08x in %d replies; it failed.",
                      unsigned(m_headerRead.absoluteAddress()), m_stalledReplies);
            failWalk();
            return;
        }
        if (m_headerRead.busySlotPauseMs() > 0)
            QThread::msleep(ulong(m_headerRead.busySlotPauseMs()));
        device->send(this);
        return;
    }
    m_stalledReplies = 0;
    m_headerRead.setAbsoluteAddress(next);
    device->send(this);
}

void FetchDataEntries::onSendFailed(Message::ErrorCode result, Device* device)
{
    Message::onSendFailed(result, device);
    failWalk();
}

void FetchDataEntries::onReceiveFailed(Message::ErrorCode result, Device* device)
{
    Message::onReceiveFailed(result, device);
    failWalk();
}

void FetchDataEntries::failWalk()
{
    m_failed = true;
    emit headersFailed(m_isRefresh);
}

void FetchDataEntries::addDataEntry(DataEntry* entry)
{
    if (!entry)
        return;
    QObject::connect(this, &QObject::destroyed, entry, &QObject::deleteLater, Qt::UniqueConnection);
    const QPair<qint64, qint64> key(entry->sortOrder(), -qint64(entry->absoluteAddress()));
    {
        QMutexLocker locker(&m_entriesLock);
        if (m_entries.contains(key))
            return; // the same recording found again: not listed, still deleted with us
        m_entries.insert(key, entry);
        assignReadBounds();
    }
    QObject::connect(entry, &QObject::destroyed, this, &FetchDataEntries::removeDataEntry);
    emit dataEntriesChanged();
}

void FetchDataEntries::assignReadBounds()
{
    std::vector<std::pair<uint32_t, DataEntry*>> byAddress;
    byAddress.reserve(size_t(m_entries.size()));
    for (QObject* object : qAsConst(m_entries)) {
        auto* entry = static_cast<DataEntry*>(object);
        byAddress.emplace_back(uint32_t(entry->absoluteAddress()), entry);
    }
    std::sort(byAddress.begin(), byAddress.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < byAddress.size(); ++i) {
        const uint32_t address = byAddress[i].first;
        uint32_t bound = RecordingArea::areaEnd(address);
        for (size_t j = i + 1; j < byAddress.size(); ++j) {
            if (byAddress[j].first > address) {
                bound = std::min(bound, byAddress[j].first);
                break;
            }
        }
        byAddress[i].second->setReadBound(bound);
    }
}

void FetchDataEntries::removeDataEntry(QObject* entry)
{
    QMutexLocker locker(&m_entriesLock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it.value() == entry) {
            m_entries.erase(it);
            return;
        }
    }
}

void FetchDataEntries::clearDataEntries()
{
    {
        QMutexLocker locker(&m_entriesLock);
        m_entries.clear();
    }
    emit dataEntriesChanged();
}

void FetchDataEntries::refresh()
{
    // Only a walk that follows a complete one changes an index in place; after walks that all
    // failed, no index has been shown, and the next walk to complete is the first.
    m_isRefresh = m_hasCompleted.load();
    m_failed = false;
    m_stalledReplies = 0;
    setHasFieldHeaders(false);
    setHasAudioHeaders(false);
    setHasAllHeaders(false);
    m_headerRead.setRelativeAddress(0);
}

void FetchDataEntries::reset()
{
    refresh();
    m_isRefresh = false;
    m_hasCompleted = false;
    clearDataEntries();
}

void FetchDataEntries::setHasFieldHeaders(bool hasHeaders)
{
    if (hasHeaders == m_hasFieldHeaders)
        return;
    m_hasFieldHeaders = hasHeaders;
    emit hasFieldHeadersChanged(hasHeaders, m_isRefresh);
    if (hasHeaders)
        emit fieldHeadersAvailable(m_isRefresh);
}

void FetchDataEntries::setHasAudioHeaders(bool hasHeaders)
{
    if (hasHeaders == m_hasAudioHeaders)
        return;
    m_hasAudioHeaders = hasHeaders;
    emit hasAudioHeadersChanged(hasHeaders, m_isRefresh);
    if (hasHeaders)
        emit audioHeadersAvailable(m_isRefresh);
}

void FetchDataEntries::setHasAllHeaders(bool hasHeaders)
{
    if (hasHeaders == m_hasAllHeaders)
        return;
    m_hasAllHeaders = hasHeaders;
    if (hasHeaders)
        m_hasCompleted = true;
    emit hasAllHeadersChanged(hasHeaders, m_isRefresh);
    if (hasHeaders)
        emit allHeadersAvailable(m_isRefresh);
}
