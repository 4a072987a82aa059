// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"
#include "RecordingReader.h"

#include <QObject>
#include <QString>

#include <memory>

class KorvaneDevice;
class ProgressLine;

// What a command of korvane-cli works with: the meter session (absent for a command that needs
// no meter), the reader that loads its recordings, the progress line, cancellation, and the
// program's two outputs (what it produced on standard output, failures on standard error).
//
// cancel() is called once a termination request arrives: isCancelled() turns true and
// cancelled() is emitted, which ends the reader's read at the link; a command that waits on
// anything else (an export) connects to cancelled() itself.
class CommandContext : public QObject
{
    Q_OBJECT

public:
    explicit CommandContext(ProgressLine* progress, QObject* parent = nullptr);
    ~CommandContext() override;

    // Gives the context the meter's session; the reader reads from it from then on.
    void setDevice(KorvaneDevice* device);
    // Null for a command that needs no meter (CliCommand::needsMeter).
    KorvaneDevice* device() const { return m_device; }
    // Null without a session.
    RecordingReader* reader() const { return m_reader.get(); }
    ProgressLine* progress() const { return m_progress; }

    bool isCancelled() const { return m_cancelled; }
    void cancel();

    // One line on standard output (the progress line cleared first).
    void printLine(const QString& line);
    // "korvane-cli: message" on standard error (the progress line cleared first); returns
    // status, for `return context->fail(...)`.
    int fail(const QString& message, int status = CliCommand::Failed);

signals:
    void cancelled();

private:
    ProgressLine* m_progress;
    KorvaneDevice* m_device = nullptr;
    std::unique_ptr<RecordingReader> m_reader;
    bool m_cancelled = false;
};
