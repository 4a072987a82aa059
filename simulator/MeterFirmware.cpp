// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterFirmware.h"

#include "BcdStamp.h"
#include "MeterLayout.h"
#include "SimulatorLogging.h"

using namespace MeterLayout;

namespace {

quint32 readLe32(const uchar* bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
           quint32(bytes[3]) << 24;
}

void writeLe32(QByteArray* reply, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*reply)[at + i] = char((value >> (8 * i)) & 0xFF);
}

void writeBe32(QByteArray* reply, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*reply)[at + i] = char((value >> (8 * (3 - i))) & 0xFF);
}

QByteArray emptyReply(uchar command)
{
    QByteArray reply(MeterFirmware::ReplySize, '\0');
    reply[0] = char(command);
    return reply;
}

// The small regions in the order the bootloader lists them, before the external memory.
const MeterImage::Region SmallRegions[] = {MeterImage::Program, MeterImage::Eeprom,
                                           MeterImage::Config, MeterImage::UserId};

} // namespace

MeterFirmware::MeterFirmware(const MeterImage& image, const SimulatorOptions& options)
    : m_image(image), m_options(options)
{
}

MeterFirmware::~MeterFirmware() = default;

QDateTime MeterFirmware::clock() const
{
    return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs);
}

ImageWriter* MeterFirmware::writer()
{
    if (!m_writer)
        m_writer = std::make_unique<ImageWriter>(&m_image);
    return m_writer.get();
}

const QVector<ImageScanner::Recording>& MeterFirmware::recordings() const
{
    if (!m_recordingsKnown) {
        m_recordings = ImageScanner::scan(m_image);
        m_recordingsKnown = true;
    }
    return m_recordings;
}

bool MeterFirmware::addFieldRecording(const QDateTime& start,
                                      const QVector<ImageWriter::Reading>& readings, QString* error)
{
    m_recordingsKnown = false;
    return writer()->addFieldRecording(start, readings, error);
}

bool MeterFirmware::appendFieldReading(const ImageWriter::Reading& reading, QString* error)
{
    m_recordingsKnown = false;
    return writer()->appendFieldReading(reading, error);
}

int MeterFirmware::bytesPerAddress(MeterImage::Region region) const
{
    // Program and user-ID memory are flash, whose word size depends on the family; families 2 and
    // 4 address it in 2-byte units, family 2 its configuration memory as well. EEPROM and the
    // external memory are always one byte per address.
    switch (region) {
    case MeterImage::Program:
    case MeterImage::UserId:
        return (m_options.family == 2 || m_options.family == 4) ? 2 : 1;
    case MeterImage::Config:
        return m_options.family == 2 ? 2 : 1;
    case MeterImage::Eeprom:
    case MeterImage::External:
        break;
    }
    return 1;
}

MeterFirmware::Outcome MeterFirmware::handle(const uchar* request)
{
    Outcome outcome;
    const uchar command = request[1];
    switch (command) {
    case BootloaderQuery:
        outcome.replies.append(bootloaderInfo());
        break;
    case ExtendedQuery:
        outcome.replies.append(extendedInfo());
        break;
    case MemoryRead:
        outcome.replies.append(memoryRead(request));
        break;
    case HeaderRead:
        outcome.replies.append(headerRead(request));
        break;
    case UserTrigger:
        userTrigger(request, &outcome);
        break;
    case ConfigurationLock:
        // @2 1 to lock, 0 to unlock; no reply.
        m_configurationLocked = request[2] != 0;
        break;
    case Restart:
        outcome.leavesBus = true;
        break;
    default:
        qCWarning(lcSimulator) << "Virtual meter: command" << command << "is unknown; no reply.";
        break;
    }
    return outcome;
}

QByteArray MeterFirmware::bootloaderInfo() const
{
    // @1 bytes per packet, @2 family, @3..56 six 9-byte region records (type u8, address u32 LE,
    // size u32 LE, in device address units), @57 version flag.
    QByteArray reply = emptyReply(BootloaderQuery);
    reply[1] = char(BytesPerPacket);
    reply[2] = char(m_options.family);
    int at = 3;
    for (const MeterImage::Region region : SmallRegions) {
        reply[at] = char(region);
        writeLe32(&reply, at + 1, MeterImage::regionAddress(region));
        writeLe32(&reply, at + 5, quint32(m_image.bytes(region).size() / bytesPerAddress(region)));
        at += 9;
    }
    reply[at] = char(MeterImage::External);
    writeLe32(&reply, at + 1, ExternalStart);
    writeLe32(&reply, at + 5, ExternalSize);
    at += 9;
    reply[at] = char(0xFF); // end of the list; address and size 0
    reply[57] = char(m_options.versionFlag);
    return reply;
}

QByteArray MeterFirmware::extendedInfo() const
{
    // @1 bootloader minor, @2 bootloader major, @3 firmware minor, @4 firmware major.
    QByteArray reply = emptyReply(ExtendedQuery);
    reply[1] = char(m_options.bootloaderMinor);
    reply[2] = char(m_options.bootloaderMajor);
    reply[3] = char(m_options.firmwareMinor);
    reply[4] = char(m_options.firmwareMajor);
    return reply;
}

QByteArray MeterFirmware::memoryRead(const uchar* request) const
{
    // Request: @2..5 address X (LE), @6 length n in bytes.
    // Reply: @1..4 X, @5 length L, @6..63 the 58-byte data field whose last L bytes are the
    // memory from X on; the bytes before them stay 0.
    const quint32 address = readLe32(request + 2);
    const int wanted = request[6];
    QByteArray reply = emptyReply(MemoryRead);
    writeLe32(&reply, 1, address);

    const QByteArray* bytes = nullptr;
    quint32 offset = 0;
    quint64 available = 0;
    int unit = 1;
    if (address >= ExternalStart && address < ExternalEnd) {
        bytes = &qAsConst(m_image).external();
        offset = address - ExternalStart;
        available = ExternalEnd - address;
    } else {
        for (const MeterImage::Region region : SmallRegions) {
            const quint32 start = MeterImage::regionAddress(region);
            unit = bytesPerAddress(region);
            const quint32 size = quint32(m_image.bytes(region).size() / unit);
            if (address >= start && address - start < size) {
                bytes = &qAsConst(m_image).bytes(region);
                offset = (address - start) * quint32(unit);
                available = quint64(size - (address - start)) * quint64(unit);
                break;
            }
        }
    }
    if (!bytes) {
        reply[5] = 0;
        return reply;
    }
    int length = int(qMin<quint64>(quint64(qMin(wanted, BytesPerPacket)), available));
    length -= length % unit; // whole addresses only
    reply[5] = char(length);
    reply.replace(6 + BytesPerPacket - length, length, bytes->constData() + offset, length);
    return reply;
}

QByteArray MeterFirmware::headerRead(const uchar* request) const
{
    // Request: @2..5 address X (LE). Reply: @1..4 where the walk goes on (LE), @5 length of the
    // entry fields, @6 kind (0 none, 1 field, 2 audio), @7..10 the header's address (BE),
    // @11..16 its stamp.
    const quint32 address = qMax(readLe32(request + 2), ExternalStart);
    QByteArray reply = emptyReply(HeaderRead);
    if (address >= ExternalEnd) {
        writeLe32(&reply, 1, ExternalEnd);
        return reply;
    }
    const ImageScanner::Kind kind =
        address < AudioAreaStart ? ImageScanner::Field : ImageScanner::Audio;
    const QVector<ImageScanner::Recording>& all = recordings();
    for (int i = 0; i < all.size(); ++i) {
        const ImageScanner::Recording& recording = all.at(i);
        if (recording.kind != kind || recording.address < address)
            continue;
        QByteArray stamp = recording.stamp();
        if (i + 1 == m_options.corruptHeader) {
            // One second later; a stamp that is no valid time gets another seconds byte.
            const QByteArray later = BcdStamp::encode(recording.start().addSecs(1));
            if (later.isEmpty())
                stamp[int(StampSize) - 1] = char(stamp.at(int(StampSize) - 1) ^ 0x01);
            else
                stamp = later;
        }
        writeLe32(&reply, 1, recording.end);
        reply[5] = char(1 + 4 + StampSize);
        reply[6] = char(kind);
        writeBe32(&reply, 7, recording.address);
        reply.replace(11, int(StampSize), stamp);
        return reply;
    }
    writeLe32(&reply, 1, ImageScanner::areaEnd(kind));
    return reply;
}

void MeterFirmware::userTrigger(const uchar* request, Outcome* outcome)
{
    // Request: @2..5 trigger (LE), @7 parameter length, @8.. parameters.
    // Reply: @1..4 trigger echo, @6 parameter length, @7.. parameters.
    const quint32 trigger = readLe32(request + 2);
    const int parameterLength = request[7];
    const uchar* parameters = request + 8;

    QByteArray reply = emptyReply(UserTrigger);
    writeLe32(&reply, 1, trigger);
    QByteArray replyParameters;

    switch (trigger) {
    case EraseTrigger:
        m_image.eraseExternal();
        m_writer.reset();
        m_recordingsKnown = false;
        outcome->leavesBus = true;
        return; // no reply
    case ClockTrigger:
        if (parameterLength == int(StampSize)) {
            const QDateTime time = BcdStamp::decode(parameters);
            if (time.isValid())
                m_clockOffsetMs = QDateTime::currentDateTimeUtc().msecsTo(time);
            else
                qCWarning(lcSimulator)
                    << "Virtual meter: the clock stamp"
                    << QByteArray(reinterpret_cast<const char*>(parameters), 6).toHex()
                    << "is not a valid time; the clock is unchanged.";
        } else {
            replyParameters = BcdStamp::encode(clock());
        }
        break;
    case StatusTrigger:
        // Battery raw value high byte first, then the memory-disabled flag.
        replyParameters.append(char((m_options.batteryRaw >> 8) & 0xFF));
        replyParameters.append(char(m_options.batteryRaw & 0xFF));
        replyParameters.append(char(m_options.memoryDisabled ? 1 : 0));
        break;
    case PublicSettingTrigger:
        replyParameters.append(char(m_options.isPublic ? 1 : 0));
        break;
    default:
        break; // unknown trigger: echo with no parameters
    }
    reply[6] = char(replyParameters.size());
    reply.replace(7, replyParameters.size(), replyParameters);
    outcome->replies.append(reply);
}
