// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's six-byte BCD time stamps: any six bytes decode to a valid time or to an invalid
// one, never to a crash; a valid time encodes back to a stamp that decodes to the same instant.
//
// Input: six bytes (a shorter input is padded with zeros).

#include "FuzzInput.h"

#include "DateTimeConverter.h"
#include "DeviceDateTime.h"

#include <QCoreApplication>
#include <QDateTime>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    uint8_t bytes[6];
    for (uint8_t& b : bytes)
        b = input.byte();
    const DeviceDateTime stamp = DateTimeConverter::fromBytes(bytes);
    FUZZ_CHECK(DateTimeConverter::equal(&stamp, &stamp));
    const QDateTime time = DateTimeConverter::fromDevice(&stamp);
    if (!time.isValid())
        return 0;
    FUZZ_CHECK(time.timeSpec() == Qt::UTC || time.offsetFromUtc() == 0);
    const DeviceDateTime again = DateTimeConverter::fromQDateTime(&time);
    const QDateTime decoded = DateTimeConverter::fromDevice(&again);
    FUZZ_CHECK(decoded.isValid());
    FUZZ_CHECK(decoded.toMSecsSinceEpoch() == time.toMSecsSinceEpoch());
    // Encoding is canonical: the stamp written for a time is the one read back for it.
    const DeviceDateTime third = DateTimeConverter::fromQDateTime(&decoded);
    FUZZ_CHECK(DateTimeConverter::equal(&again, &third));
    return 0;
}
