#include "FieldStatistics.h"

#include "FieldReading.h"
#include "FieldStatisticsAccumulator.h"

FieldStatistics FieldStatistics::of(const QList<FieldReading*>& readings, bool isPublic)
{
    FieldStatisticsAccumulator accumulator(isPublic);
    for (const FieldReading* reading : readings)
        accumulator.add(*reading);
    return accumulator.result();
}
