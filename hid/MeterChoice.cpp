// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterChoice.h"

#include <algorithm>

namespace {

int indexOfWanted(const QList<AttachedMeter>& meters, quint32 wanted)
{
    // Without this test an identified meter whose barcode is 0 would match when none is asked for.
    if (wanted == 0)
        return -1;
    const auto it = std::find_if(meters.cbegin(), meters.cend(), [wanted](const AttachedMeter& m) {
        return m.identified && m.barcode == wanted;
    });
    return it == meters.cend() ? -1 : int(it - meters.cbegin());
}

} // namespace

MeterChoice MeterChoice::decide(const QList<AttachedMeter>& attached, quint32 wanted,
                                const QHash<QByteArray, AttachedMeter>& known)
{
    MeterChoice choice;
    choice.meters = attached;
    // Replaces the whole listed entry, matching by path; order and indexes stay those of attached,
    // and a known meter that is no longer attached is not carried over.
    for (AttachedMeter& meter : choice.meters) {
        const auto it = known.constFind(meter.path);
        if (it != known.constEnd())
            meter = *it;
    }
    // An empty list ends here too, so OpenOnly does not promise that a meter is there.
    if (wanted == 0 && choice.meters.size() <= 1) {
        choice.action = OpenOnly;
        return choice;
    }
    choice.index = indexOfWanted(choice.meters, wanted);
    // Meters still unidentified are not asked once the wanted one is known.
    if (choice.index >= 0) {
        choice.action = Open;
        return choice;
    }
    for (int i = 0; i < choice.meters.size(); ++i) {
        if (!choice.meters.at(i).identified)
            choice.toAsk.append(i);
    }
    if (!choice.toAsk.isEmpty()) {
        choice.action = Ask;
        return choice;
    }
    return afterAsking(choice.meters, wanted);
}

MeterChoice MeterChoice::afterAsking(const QList<AttachedMeter>& meters, quint32 wanted)
{
    MeterChoice choice;
    choice.meters = meters;
    choice.index = indexOfWanted(meters, wanted);
    if (choice.index >= 0) {
        choice.action = Open;
        return choice;
    }
    // Also true of an empty list: a barcode asked for with nothing attached gives Report with an
    // empty problem, not Missing.
    const bool noneIdentified = std::none_of(meters.cbegin(), meters.cend(),
                                             [](const AttachedMeter& m) { return m.identified; });
    const auto unreachable =
        std::find_if(meters.cbegin(), meters.cend(),
                     [](const AttachedMeter& m) { return !m.identified && !m.problem.isEmpty(); });
    // With one meter identified as 12 and another unidentified with a problem, wanted 4711 reports
    // that problem, since the other could be 4711; wanted 0 goes on to Choose.
    if (noneIdentified || (wanted != 0 && unreachable != meters.cend())) {
        choice.action = Report;
        if (unreachable != meters.cend())
            choice.problem = unreachable->problem;
        return choice;
    }
    choice.action = wanted == 0 ? Choose : Missing;
    return choice;
}

QHash<QByteArray, AttachedMeter> MeterChoice::identified(const QList<AttachedMeter>& meters)
{
    QHash<QByteArray, AttachedMeter> known;
    for (const AttachedMeter& meter : meters) {
        // Those left out land in toAsk again at the next decide().
        if (meter.identified)
            known.insert(meter.path, meter);
    }
    return known;
}
