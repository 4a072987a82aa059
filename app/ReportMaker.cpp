#include "ReportMaker.h"

#include "DeviceID.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"
#include "Version.h"

QByteArray ReportMaker::pdf(FieldDataEntry* entry, QObject* session) const
{
    auto* device = qobject_cast<KorvaneDevice*>(session);
    if (!entry)
        return QByteArray();
    FieldReport::Meter meter;
    if (device && device->deviceID())
        meter.barcode = QString::number(device->deviceID()->barcode());
    if (device && device->codeVersion())
        meter.firmwareVersion = device->codeVersion()->humanize();
    return FieldReport::render(*entry, meter);
}
