// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveLocation.h"
#include "ArchivedRecording.h"
#include "FieldReport.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QThread;

// Writes a survey report of archived field recordings to a file on a thread of its own, so that
// the window goes on while it does: the thread opens an archive of its own on the same location,
// reads each recording twice (once for the summary's figures, once for its page) and keeps only
// one recording's readings at a time; the heap is given back to the system afterwards.
//
// The file is written whole or not at all: a survey cancelled or failed leaves no file (and an
// older file of that name as it was). written() follows only a complete file; a failure stays in
// errorString until clearError() or the next start.
class SurveyWriter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // The step the survey is at (reading the figures of recording current of count, then writing
    // page current of count) and the whole of it done, 0..1.
    Q_PROPERTY(int current READ current NOTIFY progressChanged)
    Q_PROPERTY(int count READ count NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // What the header line says while the survey is written.
    Q_PROPERTY(QString text READ text NOTIFY progressChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    // A survey of more recordings than this takes a while: the window asks first.
    static constexpr int ConfirmAbove = 200;

    struct Job
    {
        ArchiveLocation location;
        QString password; // of a server location; empty: libpq finds one
        FieldReport::Organisation organisation;
        // In the survey's order, each with what its page shows of its meter.
        QVector<ArchivedRecording> recordings;
        QVector<FieldReport::Meter> meters;
        QString path;
    };

    explicit SurveyWriter(QObject* parent = nullptr);
    // Cancels a survey still running and waits for its thread.
    ~SurveyWriter() override;

    bool running() const { return m_thread != nullptr; }
    int current() const { return m_current; }
    int count() const { return m_count; }
    double progress() const;
    QString text() const;
    QString errorString() const { return m_error; }

    // Whether a survey of that many recordings is to be confirmed first.
    Q_INVOKABLE static bool asksFirst(int recordings) { return recordings > ConfirmAbove; }

    // Starts writing job; false (nothing started) while another survey runs.
    bool start(const Job& job);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void clearError();

signals:
    void runningChanged();
    void progressChanged();
    void errorStringChanged();
    // The file is complete at path.
    void written(const QString& path);
    void cancelled();
    void failed(const QString& error);

private:
    // On the survey's thread.
    void run(const Job& job);
    // Back on the writer's thread.
    void step(bool pages, int current);
    void finish(bool cancelled, const QString& error, const QString& path);

    std::atomic<bool> m_cancel{false};
    QThread* m_thread = nullptr; // child while running
    bool m_pages = false;
    int m_current = 0;
    int m_count = 0;
    QString m_error;
};
