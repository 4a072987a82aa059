// SPDX-License-Identifier: GPL-3.0-or-later
#include "SurveyWriter.h"

#include "Archive.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "SurveyReport.h"
#include "WholeFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QThread>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// What the heap of a survey freed goes back to the system: thousands of decoded recordings
// leave it fragmented, and glibc keeps such memory otherwise.
void giveBackMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

SurveyWriter::SurveyWriter(QObject* parent) : QObject(parent) {}

// The wait is what keeps run() from using a destroyed writer, since it works through this and
// reads m_cancel. The thread object itself is a child and goes with the QObject base afterwards.
SurveyWriter::~SurveyWriter()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
    }
}

double SurveyWriter::progress() const
{
    // Before the first survey the count is 0, which would divide by zero below.
    if (m_count <= 0)
        return 0;
    // Each recording counts twice, once read and once as a page, so reading fills the first half.
    // With 10 recordings, reading the 4th gives 4 / 20 = 0.2 and page 4 gives (4 + 10) / 20 = 0.7.
    return (double(m_current) + (m_pages ? m_count : 0)) / (2.0 * m_count);
}

QString SurveyWriter::text() const
{
    if (!running())
        return QString();
    return m_pages ? tr("Survey report: page %1 of %2 …").arg(m_current).arg(m_count)
                   : tr("Survey report: reading %1 of %2 …").arg(m_current).arg(m_count);
}

bool SurveyWriter::start(const Job& job)
{
    // run() pairs recordings and meters by index, so lists of different lengths are refused.
    if (running() || job.recordings.isEmpty() || job.recordings.size() != job.meters.size())
        return false;
    // A cancel() that came while nothing ran leaves the flag set; without this reset it would end
    // the new survey at once.
    m_cancel = false;
    m_pages = false;
    m_current = 0;
    m_count = job.recordings.size();
    clearError();
    // The lambda holds its own copy of job, so the caller's may go while the thread runs.
    m_thread = QThread::create([this, job] { run(job); });
    m_thread->setParent(this);
    m_thread->start();
    emit runningChanged();
    emit progressChanged();
    return true;
}

void SurveyWriter::cancel()
{
    // Only raises the flag: run() looks at it between recordings, so the one in hand is finished
    // first and cancelled() follows later from finish().
    m_cancel = true;
}

void SurveyWriter::clearError()
{
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit errorStringChanged();
}

void SurveyWriter::run(const Job& job)
{
    // Queued to the writer's thread like the steps, so finish() arrives after every step posted
    // before it.
    const auto report = [this](bool cancelled, const QString& error, const QString& path) {
        giveBackMemory();
        QMetaObject::invokeMethod(
            this, [=] { finish(cancelled, error, path); }, Qt::QueuedConnection);
    };
    const auto stepped = [this](bool pages, int current) {
        QMetaObject::invokeMethod(
            this, [=] { step(pages, current); }, Qt::QueuedConnection);
    };

    Archive archive;
    archive.setPassword(job.password);
    if (!archive.open(job.location))
        return report(false, archive.errorString(), QString());

    // The summary's figures: each recording decoded, its figures kept, its readings let go.
    QVector<SurveyReport::Line> lines;
    lines.reserve(job.recordings.size());
    QString error;
    for (int i = 0; i < job.recordings.size(); ++i) {
        if (m_cancel)
            return report(true, QString(), QString());
        const std::unique_ptr<DataEntry> entry(archive.entry(job.recordings.at(i).id));
        const auto* field = qobject_cast<const FieldDataEntry*>(entry.get());
        if (!field)
            return report(false, archive.errorString(), QString());
        lines.append(SurveyReport::Line::of(*field, job.meters.at(i)));
        stepped(false, i + 1);
    }

    // The pages, one recording decoded at a time.
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    const bool complete =
        SurveyReport::write(&buffer, job.organisation, lines, [&](int i, QPainter* painter) {
            if (m_cancel)
                return false;
            const std::unique_ptr<DataEntry> entry(archive.entry(job.recordings.at(i).id));
            const auto* field = qobject_cast<const FieldDataEntry*>(entry.get());
            if (!field) {
                error = archive.errorString();
                return false;
            }
            FieldReport::paint(painter, *field, job.meters.at(i));
            stepped(true, i + 1);
            return true;
        });
    buffer.close();
    archive.close();
    // Asked before complete, because a cancelled page also makes the painter callback return false
    // and would otherwise be reported as a failure. This is the last look at the flag: a cancel
    // during the saving below no longer stops it.
    if (m_cancel)
        return report(true, QString(), QString());
    if (!complete)
        return report(false, error.isEmpty() ? tr("The survey report could not be made.") : error,
                      QString());
    const WholeFileWriter::Result result = WholeFileWriter::write(job.path, document);
    // Lets the finished report go before report() trims the heap.
    document = QByteArray();
    if (!result.ok)
        return report(false,
                      tr("The survey report could not be saved as %1: %2")
                          .arg(QDir::toNativeSeparators(job.path), result.message),
                      QString());
    report(false, QString(), job.path);
}

void SurveyWriter::step(bool pages, int current)
{
    if (!running())
        return;
    m_pages = pages;
    m_current = current;
    emit progressChanged();
}

void SurveyWriter::finish(bool cancelled, const QString& error, const QString& path)
{
    // run() posts this call just before it returns, so the thread may still be ending; a QThread
    // must not be deleted while it runs.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_current = 0;
    emit runningChanged();
    emit progressChanged();
    if (cancelled) {
        // The parameter hides the signal of the same name, hence this->.
        emit this->cancelled();
        return;
    }
    if (!error.isEmpty()) {
        qWarning("Survey report: %s", qUtf8Printable(error));
        m_error = error;
        emit errorStringChanged();
        emit failed(error);
        return;
    }
    emit written(path);
}
