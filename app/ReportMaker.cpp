#include "ReportMaker.h"

#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"

QByteArray ReportMaker::pdf(FieldDataEntry* entry, QObject* session) const
{
    auto* device = qobject_cast<KorvaneDevice*>(session);
    if (!entry)
        return QByteArray();
    return FieldReport::render(*entry, FieldReport::Meter::of(device));
}
