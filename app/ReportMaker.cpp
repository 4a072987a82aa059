// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportMaker.h"

#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"

#include <QDir>
#include <QImageReader>

// Collects the organisation's name and logo and the meter's identity, and hands them with the
// recording to FieldReport::render(), whose bytes it returns.
QByteArray ReportMaker::pdf(FieldDataEntry* entry, QObject* session) const
{
    auto* device = qobject_cast<KorvaneDevice*>(session);
    if (!entry)
        return QByteArray();
    FieldReport::Organisation organisation;
    organisation.name = m_organisation.trimmed();
    if (!m_logo.isEmpty()) {
        // The image is read from its path for each report, so a replaced file shows in the next
        // one.
        QImageReader reader(m_logo);
        if (!reader.read(&organisation.logo))
            qWarning("The report goes without its logo: cannot read %s (%s)",
                     qPrintable(QDir::toNativeSeparators(m_logo)),
                     qPrintable(reader.errorString()));
    }
    return FieldReport::render(*entry, FieldReport::Meter::of(device), organisation);
}
