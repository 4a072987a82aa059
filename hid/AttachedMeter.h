// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// One meter on the bus, as the transport enumerates it and, once it has been asked, as it
// names itself. The barcode is known only after the meter's identity has been read over the
// link: until then (or when another program has the meter open) identified is false.
struct AttachedMeter
{
    QByteArray path;      // the transport's path (/dev/hidraw0); "virtual" for the virtual meter
    QString serialNumber; // the USB descriptor's strings, where the system gives them
    QString manufacturer;
    QString product;

    bool identified = false;
    bool inUse = false; // another program has it open: it could not be asked
    QString problem;    // why it could not be opened to be asked (in use, no permission, ...)
    quint32 barcode = 0;
    quint32 databaseID = 0;
    quint8 hardwareVersion = 0;
    QString identity; // the identity record in hexadecimal
};
