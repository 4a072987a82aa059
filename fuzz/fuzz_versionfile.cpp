// SPDX-License-Identifier: GPL-3.0-or-later
// The update check's version file, as the vendor's server (or anyone in between) sends it: any
// bytes give a release or a reason, and a release only ever carries a well-formed id and name.
//
// Input: the file's bytes.

#include "FuzzInput.h"

#include "VersionFile.h"

#include <QCoreApplication>
#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray content = input.rest();
    const VersionFile file = VersionFile::parse(content);
    if (!file.isValid()) {
        FUZZ_CHECK(!file.error().isEmpty());
        return 0;
    }
    FUZZ_CHECK(content.size() <= VersionFile::MaximumSize);
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{40}$"));
    FUZZ_CHECK(id.match(file.id()).hasMatch());
    FUZZ_CHECK(!file.name().isEmpty() && file.name().size() <= VersionFile::MaximumNameLength);
    FUZZ_CHECK(file.name() == file.name().trimmed());
    FUZZ_CHECK(!file.name().contains(QLatin1String("  ")));
    for (const QChar c : file.name())
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() < 0x7F);
    // A version, when announced, is a plain dotted number that reads back as it came.
    const QVersionNumber version = file.version();
    FUZZ_CHECK(version.segmentCount() <= VersionFile::MaximumVersionParts);
    if (!version.isNull())
        FUZZ_CHECK(VersionFile::parseVersion(version.toString().toLatin1()) == version);
    return 0;
}
