// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldStatistics.h"

#include "FieldReading.h"
#include "FieldStatisticsAccumulator.h"

// Both ways to the statistics feed their readings, in the order given, to a
// FieldStatisticsAccumulator and return its result. The list version first reduces each reading to
// a Sample, so a list and a vector of the same readings' samples give equal figures. Empty input
// gives readings 0.
FieldStatistics::Sample FieldStatistics::Sample::of(const FieldReading& reading)
{
    Sample sample;
    sample.timed = reading.hasValidTime();
    sample.msecs = sample.timed ? reading.msecsSinceEpoch() : 0;
    sample.eField = reading.EField();
    sample.hField = reading.HField();
    sample.sixMinAvg = reading.SixMinAvg();
    sample.alarmState = reading.AlarmState();
    return sample;
}

FieldStatistics FieldStatistics::of(const QList<FieldReading*>& readings, bool isPublic)
{
    FieldStatisticsAccumulator accumulator(isPublic);
    // Each pointer is dereferenced as it is, so the list must hold no null.
    for (const FieldReading* reading : readings)
        accumulator.add(Sample::of(*reading));
    return accumulator.result();
}

FieldStatistics FieldStatistics::ofSamples(const std::vector<Sample>& samples, bool isPublic)
{
    FieldStatisticsAccumulator accumulator(isPublic);
    for (const Sample& sample : samples)
        accumulator.add(sample);
    return accumulator.result();
}
