// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"

#include "Archive.h"

#include <QString>

#include <memory>

// What the archive commands of korvane-cli share: the archive opened before anything else (a
// location that cannot be opened is reported before any wait for a meter), the filters of the
// command line, and how a recording is named in messages and listings.
class ArchiveCommand : public CliCommand
{
public:
    bool needsMeter() const override { return false; }
    int prepare(const CliOptions& options, CommandContext* context) override;

protected:
    Archive* archive() const { return m_archive.get(); }
    static ArchiveFilter filterOf(const CliOptions& options);
    // The recordings the filters take, newest first; false (reported) on an error.
    bool listed(const CliOptions& options, CommandContext* context,
                QVector<ArchivedRecording>* out);
    // Hands take the recordings the filters take one at a time, as Archive::visit() does (each
    // with its bytes when withBytes; oldest first when oldestFirst); false (reported) on an
    // error of the archive. take returns false to stop, having reported why if it was a failure.
    bool visited(const CliOptions& options, CommandContext* context, bool withBytes,
                 const Archive::Visitor& take, bool oldestFirst = false);
    // How many recordings the filters take (for "recording 3 of 40"), without their bytes;
    // false (reported) on an error.
    bool counted(const CliOptions& options, CommandContext* context, int* count);
    // The recording decoded as a read from the meter decodes it; null (reported) on an error.
    DataEntry* entryOf(const ArchivedRecording& recording, CommandContext* context);
    DataEntry* entryOf(const ArchivedRecording& recording, const QByteArray& bytes,
                       CommandContext* context);
    // "2026-11-04 15:00:00  2026-11-04T14:00:00Z", or "no time stamp".
    static QString startText(const ArchivedRecording& recording);
    static QString addressText(const ArchivedRecording& recording);
    static QString kindText(const ArchivedRecording& recording);

private:
    std::unique_ptr<Archive> m_archive;
};
