// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandContext.h"

#include "ProgressLine.h"

#include "KorvaneDevice.h"

#include <cstdio>

namespace {

void print(FILE* stream, const QString& line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    // Flushed per line, because stdout sent to a pipe or file is normally block-buffered and would
    // hold lines back.
    std::fflush(stream);
}

} // namespace

CommandContext::CommandContext(ProgressLine* progress, QObject* parent)
    : QObject(parent), m_progress(progress)
{
}

CommandContext::~CommandContext() = default;

void CommandContext::setDevice(KorvaneDevice* device)
{
    m_device = device;
    // Null drops the reader; MeterCli does this before its local device is destroyed.
    m_reader = device ? std::make_unique<RecordingReader>(device, m_progress) : nullptr;
    // A cancel that came earlier found no reader to stop, so the new one is told here.
    if (m_reader && m_cancelled)
        m_reader->cancel();
}

void CommandContext::cancel()
{
    if (m_cancelled)
        return;
    // Set before the signal, so that slots already see isCancelled() true.
    m_cancelled = true;
    if (m_reader)
        m_reader->cancel();
    emit cancelled();
}

void CommandContext::printLine(const QString& line)
{
    m_progress->clear();
    print(stdout, line);
}

int CommandContext::fail(const QString& message, int status)
{
    m_progress->clear();
    print(stderr, QStringLiteral("korvane-cli: ") + message);
    return status;
}
