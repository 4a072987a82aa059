// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldDataExporter.h"

#include "BackfillFieldReading.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"

#include <QMutexLocker>

#include <algorithm>

FieldDataExporter::FieldDataExporter(QObject* parent) : QThread(parent) {}

FieldDataExporter::~FieldDataExporter()
{
    stopWorker();
    // The worker has ended: the requests it never reached go with the queue.
    QMutexLocker locker(&m_lock);
    m_queue.clear();
}

void FieldDataExporter::startWorker()
{
    if (!m_stop.load() && !isRunning())
        start(QThread::InheritPriority);
}

void FieldDataExporter::stopWorker()
{
    shutdown();
    QThread::wait();
}

void FieldDataExporter::format(FieldDataEntry* dataEntry)
{
    format(dataEntry, false);
}

void FieldDataExporter::format(FieldDataEntry* dataEntry, bool backfill)
{
    enqueue(dataEntry, backfill, 0, -1);
}

void FieldDataExporter::formatSpan(FieldDataEntry* dataEntry, bool backfill, int first, int last)
{
    if (first < 0 || last < first) {
        qWarning("Cannot export the span %d..%d of a field recording.", first, last);
        return;
    }
    enqueue(dataEntry, backfill, first, last);
}

// last -1: to the end.
void FieldDataExporter::enqueue(FieldDataEntry* dataEntry, bool backfill, int first, int last)
{
    if (!dataEntry) {
        qWarning("Cannot export a field recording that does not exist.");
        return;
    }
    if (m_stop.load())
        return; // never served after shutdown(): do not even hold on to it

    Request request;
    request.name = generateName(dataEntry);
    request.backfill = backfill;
    QList<FieldReading*> readings = dataEntry->fieldReadings();
    if (last >= 0) {
        // The reading before the span gives the first line's back-fill.
        const int from = std::min(backfill && first > 0 ? first - 1 : first, int(readings.size()));
        request.leading = first - from;
        readings = readings.mid(from, std::max(0, last - from + 1));
    }
    request.samples = FieldSample::of(readings);
    request.leading = std::min(request.leading, int(request.samples.size()));
    request.isPublic = request.samples.isEmpty() ? dataEntry->isFieldDataPublic()
                                                 : request.samples.first().isPublic;

    QMutexLocker locker(&m_lock);
    m_queue.enqueue(std::move(request));
    m_wake.wakeAll();
}

void FieldDataExporter::shutdown()
{
    m_stop = true;
    QMutexLocker locker(&m_lock);
    m_wake.wakeAll();
}

void FieldDataExporter::run()
{
    Request request;
    while (!m_stop.load()) {
        if (takeRequest(&request)) {
            answer(request);
            request = Request();
        }
    }
}

bool FieldDataExporter::takeRequest(Request* request)
{
    QMutexLocker locker(&m_lock);
    if (m_queue.isEmpty())
        m_wake.wait(&m_lock, IdlePauseMs);
    // The round ends here when the pause did: the stop flag is looked at before the request
    // that woke it is taken. A request made after shutdown() is never served.
    if (m_queue.isEmpty() || m_stop.load())
        return false;
    *request = m_queue.dequeue();
    return true;
}

void FieldDataExporter::answer(const Request& request)
{
    QByteArray data = writeHeaders(QByteArray(), request.isPublic);
    writeReadings(data, request.samples, request.backfill, request.leading);
    data = writeFooters(std::move(data));
    emit dataReady(request.name, data);
}

void FieldDataExporter::writeReadings(QByteArray& data, const QVector<FieldSample>& samples,
                                      bool backfill, int leading)
{
    // Made here, on the worker thread, and gone before the request is answered. A plain reading
    // computes its alarm state from its values, as the decoder did for the original.
    BackfillFieldReading previous;
    for (int i = 0; i < samples.size(); ++i) {
        const FieldSample& sample = samples.at(i);
        FieldReading current(QDateTime(), sample.eField, sample.hField, sample.isPublic);
        sample.copyTimeTo(&current);
        current.setSixMinAvg(sample.sixMinAvg);
        current.setAlarmState();
        if (i < leading) {
            previous.update(&current);
            continue;
        }
        if (backfill) {
            data = writeFieldReading(previous.forNext(&current), std::move(data));
            previous.update(&current);
        }
        data = writeFieldReading(&current, std::move(data));
    }
}

QString FieldDataExporter::nameOf(FieldDataEntry* dataEntry, const QString& pattern)
{
    return pattern.arg(dataEntry->dateTime().toString(QStringLiteral("yyyyMMdd HHmmss")));
}

QString FieldDataExporter::generateName(FieldDataEntry* dataEntry)
{
    return nameOf(dataEntry, QStringLiteral("%1.kvx"));
}

QByteArray FieldDataExporter::writeHeaders(QByteArray data, bool isPublic)
{
    Q_UNUSED(isPublic)
    return data;
}

QByteArray FieldDataExporter::writeFooters(QByteArray data)
{
    return data;
}
