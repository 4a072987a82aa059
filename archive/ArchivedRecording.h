// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataEntry.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// One recording as the archive lists it: what the meter gave (without the bytes themselves),
// where it came from, and what users wrote about it.
struct ArchivedRecording
{
    QString id; // short, printable, stable for the life of the archive
    quint32 barcode = 0;
    DataEntry::EntryType kind = DataEntry::Undefined;
    QDateTime start;        // UTC; invalid when the meter's stamp was
    quint32 address = 0;    // where the recording's header marker stands in the meter
    quint32 endAddress = 0; // where the read stopped: the first byte the meter had not written
    int version = 1;        // 2, 3, ... for bytes that differed under the same recording
    qint64 bytes = 0;       // header and recording bytes, as read
    QString sha256;         // of those bytes, lower-case hex
    bool growing = false;   // the newest of its area when read: it may have grown since
    bool isPublic = false;  // measured against the public limit (else the occupational one)
    QString identity;       // the meter's identity record, hex
    quint32 databaseId = 0;
    int hardwareVersion = 0;
    QString firmware; // "1.4.0"
    QString bootloader;
    QDateTime imported; // UTC
    QDateTime updated;  // UTC; invalid unless the recording grew after its import
    QString host;
    QString user;
    QString program; // "Korvane 2.4.2"
    QString site;
    QString operatorName;
    QString note;
};
