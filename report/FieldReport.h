// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QString>

class DataEntry;
class FieldDataEntry;
class KorvaneDevice;
class QPainter;

// The PDF report of a field recording, for handing on: A4 portrait with the meter's identity,
// the limit basis, start and end in local time with their UTC offset, the statistics as a
// table, the time in each alarm state, and the chart of the whole recording.
// Its texts are translated where the program installed a translation, which only the window
// does: the console programs' reports stay English. Numbers and times keep their fixed formats.
class FieldReport
{
    Q_DECLARE_TR_FUNCTIONS(FieldReport)

public:
    // Who measured: the meter's barcode and firmware version, as texts (empty: unknown); and,
    // for an archived recording, what users set for the meter and wrote about the recording,
    // each shown only when set.
    struct Meter
    {
        QString barcode;
        QString firmwareVersion;
        QString name;
        QDate calibrated;
        // The day its calibration fell due, when it is due now; invalid: not due, or unknown.
        QDate calibrationDue;
        QString site;
        QString operatorName;
        QString note;

        // The session's meter as the window shows it (DeviceID::barcodeText); none: unknown.
        static Meter of(KorvaneDevice* device);
    };

    // Who the report is from, in its header: the organisation's name and logo.
    struct Organisation
    {
        QString name; // empty: none
        QImage logo;  // null: none
    };

    // A part of the recording: its readings first..last (a span marked on the chart). The
    // default is the whole recording.
    struct Part
    {
        int first = 0;
        int last = -1; // -1: to the end

        bool isWhole() const { return first <= 0 && last < 0; }
    };

    // The whole document. Needs a QGuiApplication (fonts).
    static QByteArray render(const FieldDataEntry& entry, const Meter& meter,
                             const Organisation& organisation = Organisation());
    static QByteArray render(const FieldDataEntry& entry, const Meter& meter,
                             const Organisation& organisation, const Part& part);
    // Paints the report's page with painter, which paints in points on an A4 page
    // (ReportPage::scaleToPoints); the body stays above the bottom margin. The organisation
    // heads the page where it is given. The report of a part says so under its heading, gives
    // the part's start and end and its statistics, and charts the part.
    static void paint(QPainter* painter, const FieldDataEntry& entry, const Meter& meter,
                      const Organisation& organisation = Organisation());
    static void paint(QPainter* painter, const FieldDataEntry& entry, const Meter& meter,
                      const Organisation& organisation, const Part& part);
    // yyyyMMdd-HHmmss_report.pdf after the recording's local start (RecordingFileName's stem).
    static QString fileName(const DataEntry& entry);
};
