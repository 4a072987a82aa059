// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportMaker.h"

#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"

#include <QDir>
#include <QImageReader>

QByteArray ReportMaker::pdf(FieldDataEntry* entry, QObject* device) const
{
    return render(entry, device, 0, -1);
}

QByteArray ReportMaker::spanPdf(FieldDataEntry* entry, QObject* device, int first, int last) const
{
    if (first < 0 || last < first)
        return QByteArray();
    return render(entry, device, first, last);
}

QByteArray ReportMaker::render(FieldDataEntry* entry, QObject* session, int first, int last) const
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
    FieldReport::Part part;
    part.first = first;
    part.last = last;
    return FieldReport::render(*entry, FieldReport::Meter::of(device), organisation, part);
}
