// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "FieldSample.h"

#include <QByteArray>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class FieldDataEntry;
class FieldReading;

// Turns field recordings into text on a worker thread of its own, so that a long recording never
// stalls the screens. format() queues a request and returns; the worker answers each request, in
// order, with dataReady(name, text), emitted from the worker thread.
//
// format() copies the entry's readings (their values, FieldSample) on the caller's thread, which
// must be the entry's thread: the worker formats from that copy and never touches the entry or
// its readings, so a live reload that replaces or deletes readings meanwhile cannot disturb it,
// and the text shows the recording as it was when format() was called. The labels follow the
// first reading's limit; an entry without readings gives the header line alone, labelled by the
// recording's own limit (FieldDataEntry::isFieldDataPublic, which the catalogue took from the
// meter's setting).
//
// The worker runs until shutdown(): it checks the stop flag before its first round and after
// each round (one request formatted and delivered, or an idle pause of up to 100 ms that a new
// request or shutdown() ends at once). Requests still queued then, and requests made later, are
// never answered. The destructor stops the worker and waits for it.
//
// Concrete exporters start the worker at the end of their constructor (startWorker()), so that it
// never meets a half-built object, and stop it at the start of their destructor (stopWorker()),
// before their part of the object goes away; a subclass of them does the same.
class KORVANEEXPORT_EXPORT FieldDataExporter : public QThread
{
    Q_OBJECT

public:
    // The longest idle pause of the worker between two looks at its queue and stop flag.
    static constexpr int IdlePauseMs = 100;

    explicit FieldDataExporter(QObject* parent = nullptr);
    ~FieldDataExporter() override;

signals:
    void dataReady(QString name, QByteArray data);

public slots:
    void format(FieldDataEntry* dataEntry, bool backfill);
    void format(FieldDataEntry* dataEntry);
    // The same for the readings first..last of the entry (a span marked on its chart). With
    // backfill the first line's back-fill carries the reading before the span, as in the whole
    // recording's text.
    void formatSpan(FieldDataEntry* dataEntry, bool backfill, int first, int last);
    // Sets the stop flag and returns at once.
    void shutdown();
    // The worker's body; callers never invoke it.
    void run() override;

protected:
    // The name that dataReady carries; called by format() on the caller's thread. The default is
    // "%1.kvx" with the entry's local start time "yyyyMMdd HHmmss".
    virtual QString generateName(FieldDataEntry* dataEntry);
    // Each returns the text so far extended by its part; called on the worker thread. The
    // defaults of writeHeaders and writeFooters add nothing.
    virtual QByteArray writeHeaders(QByteArray data, bool isPublic);
    virtual QByteArray writeFieldReading(FieldReading* reading, QByteArray data) = 0;
    virtual QByteArray writeFooters(QByteArray data);
    // Appends the lines of one request's readings, each after its backfill line if backfill is
    // true. The default goes through writeFieldReading with a reading made from each sample;
    // CharacterSeparatedExporter formats the samples directly.
    // The first `leading` samples are not written: they only give the back-fill of the next.
    virtual void writeReadings(QByteArray& data, const QVector<FieldSample>& samples, bool backfill,
                               int leading = 0);

    static QString nameOf(FieldDataEntry* dataEntry, const QString& pattern);

    void startWorker();
    // Stops the worker and waits for it; harmless when it has ended already.
    void stopWorker();

private:
    struct Request
    {
        QString name;
        bool isPublic = false;
        bool backfill = false;
        QVector<FieldSample> samples;
        int leading = 0; // samples that only give the back-fill of the next
    };

    void enqueue(FieldDataEntry* dataEntry, bool backfill, int first, int last);
    // One round: waits for a request (up to IdlePauseMs) or takes one. False when stopped.
    bool takeRequest(Request* request);
    void answer(const Request& request);

    QMutex m_lock; // guards m_queue
    QWaitCondition m_wake;
    QQueue<Request> m_queue;
    std::atomic<bool> m_stop{false};
};
