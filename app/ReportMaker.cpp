// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportMaker.h"

#include "ArchiveSettings.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"

// Renders a field recording, or a span of it, as PDF bytes; both public calls meet in render(),
// which joins the entry, the meter and the settings' header. The constructor runs
// setSettings(nullptr) so that givenOrOwn() supplies settings from the start. Changes of
// organisation or logo there are passed on as headerChanged().
ReportMaker::ReportMaker(QObject* parent) : QObject(parent)
{
    setSettings(nullptr);
}

void ReportMaker::setSettings(ArchiveSettings* settings)
{
    settings = ArchiveSettings::givenOrOwn(settings, this, &m_ownSettings);
    // Compares what givenOrOwn() returned, not the argument.
    if (m_settings == settings)
        return;
    // Cuts every connection from the former settings to this object, so that they no longer
    // announce header changes here.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    connect(m_settings, &ArchiveSettings::organisationChanged, this, &ReportMaker::headerChanged);
    connect(m_settings, &ArchiveSettings::logoChanged, this, &ReportMaker::headerChanged);
    emit settingsChanged();
    emit headerChanged();
}

QString ReportMaker::organisation() const
{
    return m_settings ? m_settings->organisation() : QString();
}

QString ReportMaker::logo() const
{
    return m_settings ? m_settings->logo() : QString();
}

QByteArray ReportMaker::pdf(FieldDataEntry* entry, QObject* device) const
{
    // A last of -1 asks for the whole recording; spanPdf() lets no negative index through, so a
    // span cannot be taken for it.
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
    if (!entry || !m_settings)
        return QByteArray();
    QString problem;
    const FieldReport::Organisation header = m_settings->reportHeader(&problem);
    if (!problem.isEmpty())
        qWarning("The report goes without its logo: %s", qUtf8Printable(problem));
    FieldReport::Part part;
    part.first = first;
    part.last = last;
    return FieldReport::render(*entry, FieldReport::Meter::of(device), header, part);
}
