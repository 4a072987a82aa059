// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldReport.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

class FieldDataEntry;

// The survey report: several field recordings in one PDF, for handing on. A4 portrait; a first
// page with the organisation's name and logo, the sites, operators and meters (name, barcode,
// calibration date) and the limits of the recordings, and a summary table (per recording: start,
// duration, peak, highest six-minute average, time above the limit), then each recording's page
// as FieldReport paints it. Every page is numbered "Page i of n".
//
// Where the recordings come from several sites, operators or meters, the first page lists each
// of them once, and the summary table gains a column for the site or meter of each recording.
// A summary longer than the first page goes on over further pages.
class SurveyReport
{
public:
    struct Recording
    {
        const FieldDataEntry* entry = nullptr;
        FieldReport::Meter meter;
    };

    using Organisation = FieldReport::Organisation;

    // The whole document, the recordings in the order given. Needs a QGuiApplication (fonts).
    static QByteArray render(const Organisation& organisation,
                             const QVector<Recording>& recordings);
    // How many pages the summary takes before the recordings' pages.
    static int summaryPages(const Organisation& organisation, const QVector<Recording>& recordings);
};
