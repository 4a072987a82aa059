// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanehid_global.h"

#include "AttachedMeter.h"

#include <QHash>
#include <QList>
#include <QString>

// Which of the attached meters the device opens: the rule for several meters, kept apart from
// the asking itself (which talks to the meters), so that it is a function of what is known.
//
// With one meter attached (or none) and none asked for, that one is opened, whoever it is. Else
// the meters not known yet are asked who they are, and only the one asked for is opened. When
// none could be asked at all (no permission, all in use), or the one asked for is not among those
// that answered while one that could be it cannot be opened, the reason is reported, as with one
// meter. Several that answered and none asked for: a person (or a script) chooses; the one asked
// for not among them: it is waited for, it may still be plugged in.
struct KORVANEHID_EXPORT MeterChoice
{
    enum Action
    {
        OpenOnly, // the only meter, whoever it is (the transport's first)
        Ask,      // ask the meters at toAsk who they are (in that order), then afterAsking()
        Open,     // the one asked for, meters[index]
        Report,   // none can be opened: problem (empty: the transport's own reason)
        Choose,   // several and none asked for
        Missing,  // the one asked for is not among those attached
    };

    Action action = OpenOnly;
    // The attached meters in the bus order, with what is known of each.
    QList<AttachedMeter> meters;
    QList<int> toAsk;
    int index = -1;
    QString problem;

    // attached: as the transport lists them now; wanted: the barcode asked for (0: none); known:
    // who the meter at each path said it was, when it was asked before. What was learnt of meters
    // still attached stays; a meter that left is forgotten (asked again when it comes back).
    static MeterChoice decide(const QList<AttachedMeter>& attached, quint32 wanted,
                              const QHash<QByteArray, AttachedMeter>& known);
    // Once the meters of toAsk were asked (their answers in meters, those not asked left as they
    // were): never Ask.
    static MeterChoice afterAsking(const QList<AttachedMeter>& meters, quint32 wanted);
    // The identified meters of the list, by path: the known of the next decision.
    static QHash<QByteArray, AttachedMeter> identified(const QList<AttachedMeter>& meters);
};
