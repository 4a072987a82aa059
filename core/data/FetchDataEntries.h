// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Message.h"
#include "ReadHeader.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>

#include <atomic>

class DataEntry;

// The catalogue of the recordings held in the meter. Queued once, it walks the external memory
// with header reads, re-queueing itself after each reply until the meter's continuation address
// has passed the field area (0xF00FFFFF) and the audio area (0xF03FFFFF). Each header found
// becomes a DataEntry, listed newest first. Entries are created without a parent and deleted
// (deferred) when the catalogue is destroyed.
//
// The walk fails, with headersFailed(isRefresh), when a transfer of it fails (a time-out, the
// meter gone) or when the meter keeps answering without moving it on: a reply whose
// continuation address does not pass the address asked for is asked again, after the pause an
// empty slot gets, up to MaximumStalledReplies times in a row. A failed walk keeps what it
// listed; refresh() starts it again. A walk is a refresh (isRefresh) when one before it has
// completed: after walks that all failed it is the first.
class KORVANE_EXPORT FetchDataEntries : public Message
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> dataEntries READ dataEntries NOTIFY dataEntriesChanged)
    Q_PROPERTY(bool hasFieldHeaders READ hasFieldHeaders NOTIFY hasFieldHeadersChanged)
    Q_PROPERTY(bool hasAudioHeaders READ hasAudioHeaders NOTIFY hasAudioHeadersChanged)
    Q_PROPERTY(bool hasAllHeaders READ hasAllHeaders NOTIFY hasAllHeadersChanged)

public:
    static constexpr uint32_t FieldAreaEnd = 0xF00FFFFF;
    static constexpr uint32_t AudioAreaEnd = 0xF03FFFFF;
    // Replies in a row that leave the walk where it was, asked again before the walk fails.
    static constexpr int MaximumStalledReplies = 5;

    explicit FetchDataEntries(QObject* parent = nullptr);

    // Newest first. Safe to call from any thread.
    QList<QObject*> dataEntries() const;
    bool hasFieldHeaders() const { return m_hasFieldHeaders; }
    bool hasAudioHeaders() const { return m_hasAudioHeaders; }
    bool hasAllHeaders() const { return m_hasAllHeaders; }
    // The walk has failed and ended; cleared by refresh() and reset().
    bool hasFailed() const { return m_failed; }
    // The pause after an empty slot or a reply that did not move the walk on (ReadHeader's).
    void setBusySlotPauseMs(int milliseconds) { m_headerRead.setBusySlotPauseMs(milliseconds); }

    Message::ErrorCode write(Request* request, Device* device) override;
    Message::ErrorCode read(const Response* response, Device* device) override;
    void onSendFailed(Message::ErrorCode result, Device* device) override;
    void onReceiveFailed(Message::ErrorCode result, Device* device) override;

public slots:
    void reset();
    void refresh();

signals:
    void dataEntriesChanged();
    void fieldHeadersAvailable(bool isRefresh);
    void audioHeadersAvailable(bool isRefresh);
    void allHeadersAvailable(bool isRefresh);
    void hasFieldHeadersChanged(bool hasHeader, bool isRefresh);
    void hasAudioHeadersChanged(bool hasHeader, bool isRefresh);
    void hasAllHeadersChanged(bool hasHeader, bool isRefresh);
    // The walk ended without passing both areas; emitted on the worker thread.
    void headersFailed(bool isRefresh);

private slots:
    void addDataEntry(DataEntry* entry);
    void removeDataEntry(QObject* entry);
    void clearDataEntries();
    void requestNextEntry(unsigned long nextAddress, Device* device);
    void setHasFieldHeaders(bool hasHeaders);
    void setHasAudioHeaders(bool hasHeaders);
    void setHasAllHeaders(bool hasHeaders);

private:
    // Tells every listed entry where its recording ends at the latest: where the next recording
    // of the same area begins, or the area's end. Called with m_entriesLock held.
    void assignReadBounds();
    void failWalk();

    // A child declared by value: it moves with the catalogue when the session hands the
    // catalogue to its own thread, and is destroyed as a member.
    ReadHeader m_headerRead{this};
    mutable QMutex m_entriesLock;
    // Key: the entry's sortOrder() (newest first), then the higher address first. Two recordings
    // started in the same second (a voice note spoken as a field recording starts) are both
    // listed; the same recording found twice is listed once.
    QMap<QPair<qint64, qint64>, QObject*> m_entries;
    // Set by the walk on the worker thread, read by the screens on theirs.
    std::atomic<bool> m_hasFieldHeaders{false};
    std::atomic<bool> m_hasAudioHeaders{false};
    std::atomic<bool> m_hasAllHeaders{false};
    std::atomic<bool> m_isRefresh{false};
    std::atomic<bool> m_failed{false};
    // A walk has completed since the last reset(): the screens have shown an index.
    std::atomic<bool> m_hasCompleted{false};
    // Replies in a row that did not move the walk; the worker's, and refresh()'s once the walk
    // has ended.
    int m_stalledReplies = 0;
};
