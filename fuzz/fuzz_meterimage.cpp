// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual meter's side: its scan of a memory image and its header walk, and the session's
// catalogue and recording reads against it.
//
// Input @0 picks one of two kinds of image:
// - even: an erased image with the input's bytes written into it, chunk by chunk (@0..2 a
//   position in the 4 MiB, @3 a length, then that many bytes). The scan and the walk must hold
//   up: the walk always moves on and ends, and the catalogue lists only recordings the scan
//   finds. The last chunk's bytes are then handed to the firmware as a request of any kind.
// - odd: recordings written the way the meter lays them out (@0 bits 1..7 pick the recording
//   that is read back, then for each recording @0 bit 0 audio, bits 1..3 a shift s, @1..2 a
//   length n: (n mod 2048) >> s readings, or 4-byte steps of audio; @3..4 a seed for their
//   values), back to back until an area is full. The catalogue must list every one in order, and
//   the picked one must read back exactly as written. Reading back one recording an input, not
//   all of them, and mostly short ones (one in eight may be long), keeps each input quick; across
//   inputs each kind and length is read.

#include "FuzzDevice.h"
#include "FuzzInput.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "FetchDataEntries.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"

#include "ImageScanner.h"
#include "ImageWriter.h"
#include "MeterFirmware.h"
#include "MeterImage.h"
#include "MeterLayout.h"
#include "SimulatorOptions.h"

#include <QtEndian>

#include <cstring>

#include <memory>

namespace {

constexpr int MaxExchanges = 20000;

struct Written
{
    bool field;
    QDateTime start;
    QVector<ImageWriter::Reading> readings;
    QByteArray codes;
};

// The session against the firmware over image: the catalogue, walked to its end.
struct Session
{
    explicit Session(const MeterImage& image) : firmware(image, SimulatorOptions())
    {
        FUZZ_CHECK(device.setUpLikeTheMeter());
        device.setResponder([this](const uint8_t* request) {
            if (request[1] == MeterFirmware::HeaderRead) {
                // The walk must move on, or the catalogue would stop short of the end.
                const quint32 at =
                    qMax(qFromLittleEndian<quint32>(request + 2), MeterLayout::ExternalStart);
                const MeterFirmware::Outcome outcome = firmware.handle(request);
                FUZZ_CHECK(outcome.replies.size() == 1);
                FUZZ_CHECK(qFromLittleEndian<quint32>(outcome.replies.first().constData() + 1) >
                           at);
                return outcome.replies.first();
            }
            QByteArray script;
            for (const QByteArray& reply : firmware.handle(request).replies)
                script += reply;
            return script;
        });
    }

    FuzzDevice device;
    MeterFirmware firmware;
};

// One erased image for the whole run. Each input writes into it in place and erases again what
// it wrote: making, copying and freeing 4 MiB for each input would cost more than all the rest.
// The firmware's copy shares the bytes until it writes (an erase request does), and is gone
// before the image is written again.
class ScratchImage
{
public:
    ScratchImage() : m_image(image()) { FUZZ_CHECK(qAsConst(m_image).external().isDetached()); }
    ~ScratchImage()
    {
        QByteArray& memory = m_image.external();
        for (const auto& range : qAsConst(m_written))
            std::memset(memory.data() + range.first, MeterLayout::ErasedByte, range.second);
        m_image.markErased();
        // Whatever was written and not named would reach the next input: a finding of the
        // harness itself. A fault of that kind shows on most inputs, so looking at one input in
        // 256 finds it while the 4 MiB comparison stays out of the cost of the others.
        static unsigned inputs = 0;
        if (inputs++ % 256 != 0)
            return;
        static const QByteArray erased{int(MeterLayout::SectorSize), char(MeterLayout::ErasedByte)};
        for (int at = 0; at < memory.size(); at += erased.size())
            FUZZ_CHECK(std::memcmp(memory.constData() + at, erased.constData(),
                                   size_t(erased.size())) == 0);
    }

    MeterImage& get() { return m_image; }
    // The bytes [at, at + length) are written; at is an offset in the external memory.
    void written(int at, int length) { m_written.append({at, size_t(length)}); }

private:
    static MeterImage& image()
    {
        static MeterImage erased;
        return erased;
    }

    MeterImage& m_image;
    QVector<QPair<int, size_t>> m_written;
};

// The harness's own loops over every reading or sample: their coverage tells the fuzzer nothing
// about the code under test, and tracing each comparison in them would cost more than the loop.
#define HARNESS_NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))

// The values of a written recording, from a 16-bit seed of the input: a xorshift generator,
// much cheaper to seed for each recording than a Mersenne twister.
class Values
{
public:
    explicit Values(uint32_t seed) : m_state((seed * 2654435761u + 0x9E3779B9u) | 1u) {}
    // A value in [low, high).
    int bounded(int low, int high)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return low + int(m_state % uint32_t(high - low));
    }

private:
    uint32_t m_state;
};

HARNESS_NO_COVERAGE void fillReadings(Values& random, QVector<ImageWriter::Reading>& readings)
{
    for (ImageWriter::Reading& r : readings) {
        r.step = random.bounded(1, 255);
        r.eCode = random.bounded(0, 255);
        r.hCode = random.bounded(0, 255);
    }
}

HARNESS_NO_COVERAGE void fillCodes(Values& random, QByteArray& codes)
{
    for (char& c : codes)
        c = char(random.bounded(0, 255));
}

// The readings decoded from what the session read are the ones written.
HARNESS_NO_COVERAGE bool sameReadings(const QList<FieldReading*>& readings, const Written& w)
{
    if (readings.size() != w.readings.size())
        return false;
    qint64 msecs = w.start.toMSecsSinceEpoch();
    for (int k = 0; k < readings.size(); ++k) {
        msecs += qint64(w.readings[k].step) * 1000;
        if (readings[k]->msecsSinceEpoch() != msecs ||
            readings[k]->EField() !=
                FieldReading::valueFromCode(uint8_t(w.readings[k].eCode), false) ||
            readings[k]->HField() !=
                FieldReading::valueFromCode(uint8_t(w.readings[k].hCode), false))
            return false;
    }
    return true;
}

QList<DataEntry*> entriesOf(const FetchDataEntries& catalogue)
{
    QList<DataEntry*> entries;
    for (QObject* o : catalogue.dataEntries())
        entries.append(qobject_cast<DataEntry*>(o));
    return entries;
}

void arbitraryImage(FuzzInput& input)
{
    ScratchImage scratch;
    MeterImage& image = scratch.get();
    QByteArray tail;
    while (input.remaining() > 4) {
        const uint32_t at =
            (uint32_t(input.byte()) | uint32_t(input.byte()) << 8 | uint32_t(input.byte()) << 16) %
            MeterLayout::ExternalSize;
        const QByteArray bytes = input.take(input.byte());
        tail = bytes;
        const int length = qMin(bytes.size(), int(MeterLayout::ExternalSize - at));
        std::memcpy(image.writeExternal(MeterLayout::ExternalStart + at, length), bytes.constData(),
                    size_t(length));
        scratch.written(int(at), length);
    }
    Session session(image);
    const QVector<ImageScanner::Recording> recordings = session.firmware.recordings();
    for (const ImageScanner::Recording& r : recordings) {
        FUZZ_CHECK(r.header.size() == 7 && r.end > r.address);
        ImageScanner::data(image, r);
    }

    FetchDataEntries catalogue;
    catalogue.setBusySlotPauseMs(0);
    session.device.pump(&catalogue, MaxExchanges);
    QCoreApplication::sendPostedEvents();
    FUZZ_CHECK(catalogue.hasAllHeaders());
    for (const DataEntry* entry : entriesOf(catalogue)) {
        bool found = false;
        for (const ImageScanner::Recording& r : recordings)
            found = found || r.address == entry->absoluteAddress();
        FUZZ_CHECK(found);
    }

    // Last, a request of any kind (the bytes left over), for the firmware in whatever state.
    uchar request[MeterFirmware::RequestSize] = {};
    const QByteArray bytes = tail.left(MeterFirmware::RequestSize);
    std::memcpy(request, bytes.constData(), size_t(bytes.size()));
    for (const QByteArray& reply : session.firmware.handle(request).replies)
        FUZZ_CHECK(reply.size() == MeterFirmware::ReplySize);
}

void writtenImage(uint8_t pick, FuzzInput& input)
{
    ScratchImage scratch;
    const MeterImage& image = scratch.get();
    ImageWriter writer(&scratch.get());
    QList<Written> written;
    QDateTime time(QDate(2026, 5, 1), QTime(6, 0), Qt::UTC);
    // Up to 16 recordings of up to 2048 readings or 8 KiB of audio each: enough to cross sectors
    // in both areas while each input stays quick.
    while (input.remaining() >= 5 && written.size() < 16) {
        const uint8_t kind = input.byte();
        const int length =
            1 + int(((uint32_t(input.byte()) | uint32_t(input.byte()) << 8) % 2048) >>
                    ((kind >> 1) & 7));
        Values random(uint32_t(input.byte()) | uint32_t(input.byte()) << 8);
        Written w{!(kind & 1), time, {}, {}};
        QString error;
        bool added = false;
        if (w.field) {
            w.readings.resize(length);
            fillReadings(random, w.readings);
            added = writer.addFieldRecording(time, w.readings, &error);
        } else {
            w.codes.resize(length * 4);
            fillCodes(random, w.codes);
            added = writer.addAudioRecording(time, w.codes, &error);
        }
        if (added)
            written.append(w);
        time = time.addSecs(3600);
    }

    Session session(image);
    // The recordings and the sector bookkeeping bytes between them lie from each area's start
    // up to the end of its last recording (the scan lists the field area first).
    for (const ImageScanner::Kind kind : {ImageScanner::Field, ImageScanner::Audio}) {
        const quint32 start = ImageScanner::areaStart(kind);
        quint32 end = start;
        for (const ImageScanner::Recording& r : session.firmware.recordings()) {
            if (r.kind == kind)
                end = r.end;
        }
        scratch.written(int(start - MeterLayout::ExternalStart), int(end - start));
    }

    FetchDataEntries catalogue;
    catalogue.setBusySlotPauseMs(0);
    session.device.pump(&catalogue, MaxExchanges);
    QCoreApplication::sendPostedEvents();
    FUZZ_CHECK(catalogue.hasAllHeaders());
    const QList<DataEntry*> entries = entriesOf(catalogue);
    FUZZ_CHECK(entries.size() == written.size());

    // Newest first.
    for (int i = 0; i < written.size(); ++i) {
        const Written& w = written.at(written.size() - 1 - i);
        FUZZ_CHECK(entries.at(i)->dateTime() == w.start);
        FUZZ_CHECK(entries.at(i)->type() == (w.field ? DataEntry::Field : DataEntry::Audio));
    }
    if (written.isEmpty())
        return;
    {
        const int i = pick % written.size();
        const Written& w = written.at(written.size() - 1 - i);
        DataEntry* entry = entries.at(i);
        FUZZ_CHECK(entry->load(&session.device));
        for (Message* next = session.device.takePendingPacket(); next;
             next = session.device.takePendingPacket())
            session.device.sendReceivePacket(next);
        QCoreApplication::sendPostedEvents();
        FUZZ_CHECK(entry->isLoaded() && entry->isValid());
        if (w.field) {
            FUZZ_CHECK(sameReadings(static_cast<FieldDataEntry*>(entry)->fieldReadings(), w));
        } else {
            const QByteArray samples = AudioDataEntry::cutSamples(
                AudioDataEntry::expandSamples(w.codes), AudioDataEntry::CutBytes);
            FUZZ_CHECK(static_cast<AudioDataEntry*>(entry)->rawData() == samples);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensureQuietApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t kind = input.byte();
    if (kind & 1)
        writtenImage(kind >> 1, input);
    else
        arbitraryImage(input);
    drainEvents();
    return 0;
}
