// SPDX-License-Identifier: GPL-3.0-or-later
// Imports the meter of KORVANE_SIMULATOR into an archive, as a program of its own: the tests run
// two at once, and kill one half-way. Prints "stored N" after each recording and at the end
// "added A updated U unchanged K versions V failed F".
//
//   archive_import LOCATION [--all]

#include "Archive.h"
#include "ArchiveImporter.h"
#include "CatalogueWait.h"
#include "HIDDevice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: archive_import LOCATION [--all]\n");
        return 2;
    }
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::parse(arguments.at(1), &location, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    Archive archive;
    if (!archive.open(location)) {
        std::fprintf(stderr, "%s\n", qPrintable(archive.errorString()));
        return 1;
    }

    HIDDevice device;
    const bool catalogued = CatalogueWait::start(&device);
    int status = 0;
    if (!catalogued) {
        std::fprintf(stderr, "no meter\n");
        status = 3;
    } else {
        ArchiveImporter importer(&archive);
        importer.setFullRead(arguments.contains(QStringLiteral("--all")));
        QObject::connect(&importer, &ArchiveImporter::recordingDone, [](int index, int) {
            std::printf("stored %d\n", index);
            std::fflush(stdout);
        });
        const ImportCounts counts = importer.importFrom(&device);
        std::printf("added %d updated %d unchanged %d versions %d failed %d\n", counts.added,
                    counts.updated, counts.unchanged, counts.versions, counts.failed);
        if (counts.failed > 0) {
            std::fprintf(stderr, "%s\n", qPrintable(importer.errorString()));
            status = 1;
        }
    }
    CatalogueWait::stop(&device);
    return status;
}
