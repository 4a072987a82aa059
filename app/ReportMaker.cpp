// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportMaker.h"

#include "Calibration.h"
#include "DeviceID.h"

#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"
#include "MeterNames.h"

#include <QDir>
#include <QImageReader>

QByteArray ReportMaker::pdf(FieldDataEntry* entry, QObject* session) const
{
    auto* device = qobject_cast<KorvaneDevice*>(session);
    if (!entry)
        return QByteArray();
    FieldReport::Organisation organisation;
    organisation.name = m_organisation.trimmed();
    if (!m_logo.isEmpty()) {
        QImageReader reader(m_logo);
        if (!reader.read(&organisation.logo))
            qWarning("The report goes without its logo: cannot read %s (%s)",
                     qPrintable(QDir::toNativeSeparators(m_logo)),
                     qPrintable(reader.errorString()));
    }
    FieldReport::Meter meter = FieldReport::Meter::of(device);
    // What the archive knows of the meter: its name and calibration.
    if (device && device->deviceID()) {
        MeterNames names;
        const uint barcode = device->deviceID()->barcode();
        meter.name = names.nameOf(barcode);
        meter.calibrated = QDate::fromString(names.calibratedOf(barcode), Qt::ISODate);
        meter.calibrationDue = Calibration::dueSince(
            meter.calibrated, Calibration::savedIntervalMonths(), QDate::currentDate());
    }
    return FieldReport::render(*entry, meter, organisation);
}
