// The virtual meter's side: its scan of a memory image and its header walk, and the session's
// catalogue and recording reads against it.
//
// Input @0 picks one of two kinds of image:
// - even: an erased image with the input's bytes written into it, chunk by chunk (@0..2 a
//   position in the 4 MiB, @3 a length, then that many bytes). The scan and the walk must hold
//   up: the walk always moves on and ends, and the catalogue lists only recordings the scan
//   finds. The last chunk's bytes are then handed to the firmware as a request of any kind.
// - odd: recordings written the way the meter lays them out (@0 bit 0 audio, @1..2 length in
//   readings or bytes, @3..4 a seed for their values), back to back until an area is full. The
//   catalogue must list every one, and each must read back exactly as written.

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

#include <QRandomGenerator>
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

QList<DataEntry*> entriesOf(const FetchDataEntries& catalogue)
{
    QList<DataEntry*> entries;
    for (QObject* o : catalogue.dataEntries())
        entries.append(qobject_cast<DataEntry*>(o));
    return entries;
}

void arbitraryImage(FuzzInput& input)
{
    MeterImage image;
    QByteArray& memory = image.external();
    QByteArray tail;
    while (input.remaining() > 4) {
        const uint32_t at =
            (uint32_t(input.byte()) | uint32_t(input.byte()) << 8 | uint32_t(input.byte()) << 16) %
            uint32_t(memory.size());
        const QByteArray bytes = input.take(input.byte());
        tail = bytes;
        memory.replace(int(at), qMin(bytes.size(), memory.size() - int(at)),
                       bytes.left(memory.size() - int(at)));
    }
    Session session(image);
    const QVector<ImageScanner::Recording> recordings = session.firmware.recordings();
    for (const ImageScanner::Recording& r : recordings) {
        FUZZ_CHECK(r.header.size() == 7 && r.end > r.address);
        ImageScanner::data(image, r);
    }

    FetchDataEntries catalogue;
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

void writtenImage(FuzzInput& input)
{
    MeterImage image;
    ImageWriter writer(&image);
    QList<Written> written;
    QDateTime time(QDate(2026, 5, 1), QTime(6, 0), Qt::UTC);
    // Up to 16 recordings of up to 2048 readings (8 KiB) or 32 KiB of audio: enough to cross
    // sectors in both areas while each input stays quick.
    while (input.remaining() >= 5 && written.size() < 16) {
        const uint8_t kind = input.byte();
        const int length = 1 + int((uint32_t(input.byte()) | uint32_t(input.byte()) << 8) % 2048);
        QRandomGenerator random(uint32_t(input.byte()) | uint32_t(input.byte()) << 8);
        Written w{!(kind & 1), time, {}, {}};
        QString error;
        bool added = false;
        if (w.field) {
            w.readings.resize(length);
            for (ImageWriter::Reading& r : w.readings) {
                r.step = random.bounded(1, 255);
                r.eCode = random.bounded(0, 255);
                r.hCode = random.bounded(0, 255);
            }
            added = writer.addFieldRecording(time, w.readings, &error);
        } else {
            w.codes.resize(length * 16);
            for (char& c : w.codes)
                c = char(random.bounded(0, 255));
            added = writer.addAudioRecording(time, w.codes, &error);
        }
        if (added)
            written.append(w);
        time = time.addSecs(3600);
    }

    Session session(image);
    FetchDataEntries catalogue;
    session.device.pump(&catalogue, MaxExchanges);
    QCoreApplication::sendPostedEvents();
    FUZZ_CHECK(catalogue.hasAllHeaders());
    const QList<DataEntry*> entries = entriesOf(catalogue);
    FUZZ_CHECK(entries.size() == written.size());

    // Newest first.
    for (int i = 0; i < written.size(); ++i) {
        const Written& w = written.at(written.size() - 1 - i);
        DataEntry* entry = entries.at(i);
        FUZZ_CHECK(entry->dateTime() == w.start);
        FUZZ_CHECK(entry->type() == (w.field ? DataEntry::Field : DataEntry::Audio));
        FUZZ_CHECK(entry->load(&session.device));
        for (Message* next = session.device.takePendingPacket(); next;
             next = session.device.takePendingPacket())
            session.device.sendReceivePacket(next);
        QCoreApplication::sendPostedEvents();
        FUZZ_CHECK(entry->isLoaded() && entry->isValid());
        if (w.field) {
            const QList<FieldReading*> readings =
                static_cast<FieldDataEntry*>(entry)->fieldReadings();
            FUZZ_CHECK(readings.size() == w.readings.size());
            qint64 msecs = w.start.toMSecsSinceEpoch();
            for (int k = 0; k < readings.size(); ++k) {
                msecs += qint64(w.readings[k].step) * 1000;
                FUZZ_CHECK(readings[k]->msecsSinceEpoch() == msecs);
                FUZZ_CHECK(readings[k]->EField() ==
                           FieldReading::valueFromCode(uint8_t(w.readings[k].eCode), false));
                FUZZ_CHECK(readings[k]->HField() ==
                           FieldReading::valueFromCode(uint8_t(w.readings[k].hCode), false));
            }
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
    if (input.byte() & 1)
        writtenImage(input);
    else
        arbitraryImage(input);
    drainEvents();
    return 0;
}
