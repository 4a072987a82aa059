// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldReport.h"
#include "FieldStatistics.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVector>

#include <functional>

class FieldDataEntry;
class QIODevice;
class QPainter;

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

    // What the summary shows of one recording: all it needs without the readings themselves.
    struct Line
    {
        QDateTime start;
        FieldStatistics statistics;
        FieldReport::Meter meter;
        static Line of(const FieldDataEntry& entry, const FieldReport::Meter& meter);
    };

    // Paints recording index's page with painter (FieldReport::paint); false stops the
    // document (cancelled, or the recording cannot be read).
    using PagePainter = std::function<bool(int index, QPainter* painter)>;

    using Organisation = FieldReport::Organisation;

    // The whole document, the recordings in the order given. Needs a QGuiApplication (fonts).
    static QByteArray render(const Organisation& organisation,
                             const QVector<Recording>& recordings);
    // The document written to device page by page, so that only one recording's readings need
    // be held at a time: the summary from lines, then each recording's page from page(i).
    // False as soon as page() is; device then holds a part of a document, to be thrown away.
    // Runs on any thread (a QPdfWriter on a device of its own).
    static bool write(QIODevice* device, const Organisation& organisation,
                      const QVector<Line>& lines, const PagePainter& page);
    // How many pages the summary takes before the recordings' pages.
    static int summaryPages(const Organisation& organisation, const QVector<Line>& lines);
};
