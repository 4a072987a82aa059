// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveSettings.h"
#include "DataEntry.h"
#include "Message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class Archive;
class ArchiveImporter;

class KorvaneDevice;

// Keeps the meter's recordings in the archive while the window shows them.
//
// Each time the meter's index is complete (at first and after a refresh) the keeper looks up
// which of its recordings the archive holds and, while archiving is automatic (the settings'
// automatic), reads those it does not hold, one at a time, and stores each as soon as it is
// read. A recording archived while the meter was still writing it may have grown since: it
// counts as archived in part until its read has gone on where the archived one stopped (the
// round does that too, one exchange when nothing was added). While the meter stays attached the
// recording it is still writing is brought up to date again every refreshInterval, quietly
// (running stays false), and at once before any erase. isArchived() (the index's mark) is true
// only for a recording the archive holds whole.
//
// The person's own reads go first: no recording is started while one of theirs is under way,
// and a first read of a recording they choose ends the archive's read in hand at its next
// exchange (that recording is read again afterwards). A folder export pauses the keeper too
// (paused); a round that waits for them goes on when they say they are done (no polling). A
// round that failed for the archive's sake (a server that does not answer, say) is tried again
// by itself after retryInterval, each further try waiting longer, while archiving is automatic.
//
// archiveThenErase() reads every recording the archive lacks or holds in part, automatic or
// not, and sends the erase only once all of them are stored; erase() (the plain erase) brings
// only the recordings the archive holds in part up to date first. Anything short of that (a
// read or a store that failed, the archive not opening, the meter going away, cancel()) erases
// nothing and says why (eraseRefused).
//
// The archive is the settings' connection (ArchiveSettings::connection), which the archive view
// and the meters' names share; a problem with it is one line (errorString) and never stops the
// meter's screens. idle() says when nothing is left to do until the meter, the settings or the
// person ask.
class ArchiveKeeper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* device READ device WRITE setDevice NOTIFY deviceChanged)
    // Where the archive is, with the server's password, and whether archiving is automatic: the
    // archive is opened again when they change. Without them, settings of the keeper's own.
    Q_PROPERTY(ArchiveSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool automatic READ isAutomatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool erasing READ isErasing NOTIFY runningChanged)
    Q_PROPERTY(int current READ current NOTIFY progressChanged)
    Q_PROPERTY(int count READ count NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int unarchivedCount READ unarchivedCount NOTIFY archivedChanged)
    Q_PROPERTY(int partCount READ partCount NOTIFY archivedChanged)
    Q_PROPERTY(QString eraseWarning READ eraseWarning NOTIFY archivedChanged)
    Q_PROPERTY(
        int refreshInterval READ refreshInterval WRITE setRefreshInterval NOTIFY intervalsChanged)
    Q_PROPERTY(int retryInterval READ retryInterval WRITE setRetryInterval NOTIFY intervalsChanged)
    Q_PROPERTY(int revision READ revision NOTIFY archivedChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    explicit ArchiveKeeper(QObject* parent = nullptr);
    ~ArchiveKeeper() override;

    QObject* device() const;
    void setDevice(QObject* device);
    ArchiveSettings* settings() const { return m_settings; }
    void setSettings(ArchiveSettings* settings);
    bool isAutomatic() const;
    void setAutomatic(bool automatic);
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    bool isRunning() const { return m_running && !m_quiet; }
    bool isErasing() const { return m_eraseMessage != nullptr; }
    // The recording being archived (1-based) of count in this round.
    int current() const { return m_running ? m_index + 1 : 0; }
    int count() const { return m_pending.size(); }
    // How far the round is, 0..1, the read in hand included.
    double progress() const;
    // Recordings of the index the archive does not hold whole (partCount() of them in part).
    int unarchivedCount() const;
    // Recordings the archive holds in part: the meter has written on since they were archived,
    // or may have.
    int partCount() const;
    // What the erase view says the archive lacks; empty when it holds everything.
    QString eraseWarning() const;
    // How often the recording the meter is still writing is brought up to date (ms).
    int refreshInterval() const { return m_refresh.interval(); }
    void setRefreshInterval(int milliseconds);
    // How long after a round that failed for the archive's sake it is tried again (ms).
    int retryInterval() const { return m_retryMs; }
    void setRetryInterval(int milliseconds);
    // Goes up whenever what isArchived() says may have changed.
    int revision() const { return m_revision; }
    QString errorString() const { return m_error; }
    // The recording being read for the archive right now, or null.
    DataEntry* readingEntry() const { return m_importer ? m_readingEntry.data() : nullptr; }

    // Whether the archive holds the recording (an entry of the meter's index) whole.
    Q_INVOKABLE bool isArchived(QObject* entry) const;

public slots:
    // Ends the round after the recording in hand; what is stored stays. An erase waiting for
    // the round is called off.
    void cancel();
    // Reads what the archive lacks, then sends erase (the meter's erase message) on the device.
    void archiveThenErase(QObject* erase);
    // Brings the recordings the archive holds in part up to date, then sends erase; the ones it
    // lacks are erased as the person chose. Refused once (eraseRefused), the next call erases
    // at once.
    void erase(QObject* erase);
    // The person dismissed the line: the same problem found again is not shown again.
    void clearError();

signals:
    void settingsChanged();
    void deviceChanged();
    void automaticChanged();
    void pausedChanged();
    void runningChanged();
    void progressChanged();
    void archivedChanged();
    void errorStringChanged();
    // archiveThenErase(): the erase has been sent, or nothing was erased, for the reason given.
    void eraseSent();
    void eraseRefused(const QString& reason);
    // The keeper has nothing to do until the meter, the settings or the person ask: the index
    // was looked up (and, with archiving automatic, every recording it lacks was read) or a
    // round ended.
    void idle();
    void intervalsChanged();

private:
    // The one place the archive is opened; false with errorString() set when it cannot be.
    bool openArchive();
    void onHeaders();
    void onDisconnected();
    // Looks up every recording of the index in the archive; false when the archive is closed.
    bool lookUp();
    // quiet: a refresh of the recording the meter is still writing, shown as no round.
    void start(bool quiet = false);
    void refresh();
    void retry();
    void step();
    void finish(const QString& problem);
    // A problem with the archive, shown as the line "Not archived: ...".
    void report(const QString& problem);
    // The recordings of the meter's index (its entries of a known kind); none without a meter.
    QList<DataEntry*> recordings() const;
    bool userReadPending() const;
    // The archive holds the entry's recording, and all of it as far as is known.
    bool isWhole(const DataEntry* entry) const;
    // The entry's recording may have grown since it was archived (or was brought up to date).
    bool mayHaveGrown(const DataEntry* entry) const;
    // What the meter is sent the erase for: every recording (whole) or the grown ones only.
    void beginErase(Message* erase, bool whole);
    void resetError();
    void onEntryLoading();
    // A round that waited for the person's reads, an export or the index goes on.
    void wake();
    void setRunning(bool running);

    QPointer<KorvaneDevice> m_device;
    QList<QMetaObject::Connection> m_deviceConnections;
    QPointer<ArchiveSettings> m_settings;
    QPointer<Archive> m_archive;     // the settings' connection, shared with the window's others
    QSet<const QObject*> m_archived; // entries of the index the archive holds
    QSet<const QObject*> m_growing;  // of those, the ones archived while the meter wrote them
    QSet<const QObject*> m_caughtUp; // of those, the ones brought up to date since the index
    QSet<const QObject*> m_stored;   // stored during this attachment (also those without a stamp)
    QList<QPointer<DataEntry>> m_pending;
    int m_index = 0;
    double m_readFraction = 0;
    bool m_running = false;
    bool m_paused = false;
    bool m_cancelled = false;
    bool m_preempted = false;
    bool m_quiet = false;        // the round in hand is a refresh
    bool m_waiting = false;      // the round waits for wake()
    bool m_plainRefused = false; // a plain erase was refused: the next one erases at once
    bool m_restart = false;      // another archive was chosen while the round ran
    bool m_eraseAll = false;     // the erase waits for every recording, not only the grown ones
    bool m_retrying = false;     // the last round failed for the archive's sake
    QString m_problem;
    QPointer<Message> m_eraseMessage;
    ArchiveImporter* m_importer = nullptr; // while a recording is read
    QPointer<DataEntry> m_readingEntry;
    QTimer m_next;
    QTimer m_refresh; // brings the recording still being written up to date
    QTimer m_retry;   // tries a failed round again
    int m_retryMs = 15000;
    int m_retries = 0;                        // tries since the last round that went well
    ArchiveSettings* m_ownSettings = nullptr; // a child, without settings given
    int m_revision = 0;
    QString m_problemText; // the reported problem without the line's words around it
    QString m_error;
    QString m_dismissed; // the problem the person dismissed
};
