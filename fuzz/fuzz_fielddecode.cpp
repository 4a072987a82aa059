// SPDX-License-Identifier: GPL-3.0-or-later
// Field recording decoding: the decoder on arbitrary bytes, and the entry's incremental decode of
// a recording that grows, delivered again and again with the earlier bytes in front, as a live
// recording is. The incremental result must be the one-shot result.
//
// Input: @0 deliveries before the last (0..3, bits 0..1) and the limit (bit 2: public),
// @1..3 where each earlier delivery ends (a fraction of the data, /256), then the recording's
// bytes after its header.

#include "FuzzInput.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>
#include <memory>

namespace {

// The entry with its delivery open to the harness.
class GrowingEntry : public FieldDataEntry
{
public:
    using FieldDataEntry::FieldDataEntry;
    void deliver(const QByteArray& data) { onDataAvailable(data, true); }
};

bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const bool isPublic = flags & 4;
    uint8_t cuts[3] = {input.byte(), input.byte(), input.byte()};
    const QByteArray bytes = input.rest();
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

    QObject owner;
    const QList<FieldReading*> once = FieldDataEntry::decode(bytes, start, isPublic, &owner);

    {
        GrowingEntry entry(start, 0xF0000008, isPublic);
        int end = 0;
        for (int i = 0; i < (flags & 3); ++i) {
            end = qMax(end, int(qint64(bytes.size()) * cuts[i] / 256));
            entry.deliver(bytes.left(end));
        }
        entry.deliver(bytes);
        const QList<FieldReading*> grown = entry.fieldReadings();
        FUZZ_CHECK(grown.size() == once.size());
        for (int i = 0; i < once.size(); ++i) {
            const FieldReading* a = once.at(i);
            const FieldReading* b = grown.at(i);
            FUZZ_CHECK(a->msecsSinceEpoch() == b->msecsSinceEpoch());
            FUZZ_CHECK(a->EField() == b->EField());
            FUZZ_CHECK(a->HField() == b->HField());
            FUZZ_CHECK(a->AlarmState() == b->AlarmState());
            FUZZ_CHECK(b->AlarmState() >= 0 && b->AlarmState() <= 3);
            FUZZ_CHECK(b->SixMinAvg() >= 0.0);
            FUZZ_CHECK(b->msecsSinceEpoch() > start.toMSecsSinceEpoch() || i == 0);
            if (i > 0)
                FUZZ_CHECK(b->msecsSinceEpoch() >= grown.at(i - 1)->msecsSinceEpoch());
        }
        if (!grown.isEmpty())
            FUZZ_CHECK(near(FieldDataEntry::sixMinAvgOfLatest(grown),
                            FieldDataEntry::sixMinAvgOfLatest(once)));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
