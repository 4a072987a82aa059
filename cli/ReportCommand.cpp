#include "ReportCommand.h"

#include "RecordingReader.h"

#include "DeviceID.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"
#include "Version.h"
#include "WholeFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

bool ReportCommand::run(KorvaneDevice* device, const QString& folder, bool newOnly,
                        RecordingReader* reader, QString* error)
{
    FieldReport::Meter meter;
    if (device->deviceID())
        meter.barcode = QString::number(device->deviceID()->barcode());
    if (device->codeVersion())
        meter.firmwareVersion = device->codeVersion()->humanize();

    int failedWrites = 0;
    const QDir dir(folder);
    const QList<QObject*> entries = device->dataEntries();
    for (QObject* object : entries) {
        auto* entry = qobject_cast<FieldDataEntry*>(object);
        if (!entry)
            continue;
        const QString path = dir.filePath(FieldReport::fileName(*entry));
        if (newOnly && QFileInfo::exists(path))
            continue;
        if (!reader->load(entry))
            continue;
        const WholeFileWriter::Result written =
            WholeFileWriter::write(path, FieldReport::render(*entry, meter));
        if (!written.ok) {
            if (failedWrites++ == 0 && error->isEmpty())
                *error = written.message;
            continue;
        }
        const QByteArray line = QDir::toNativeSeparators(path).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    if (reader->problems() > 0)
        *error = reader->summary() +
                 (failedWrites > 0 ? QStringLiteral("; %1 reports not written").arg(failedWrites)
                                   : QString());
    else if (failedWrites > 1)
        *error += QStringLiteral(" (and %1 more)").arg(failedWrites - 1);
    return reader->problems() == 0 && failedWrites == 0;
}
