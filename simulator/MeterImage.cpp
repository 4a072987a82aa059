// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterImage.h"

#include "MeterLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Region addresses of the meter's bootloader, in device address units.
constexpr quint32 ProgramAddress = 0x00000000u;
// These are device addresses, not byte offsets: how many bytes one address covers depends on the
// region and the meter's family, see MeterFirmware::bytesPerAddress().
constexpr quint32 UserIdAddress = 0x00200000u;
constexpr quint32 ConfigAddress = 0x00300000u;
constexpr quint32 EepromAddress = 0x00F00000u;

constexpr int ProgramBytes = 0x8000;
constexpr int EepromBytes = 256;
constexpr int UserIdBytes = 8;

QByteArray defaultProgram()
{
    // A recognisable firmware stand-in: a banner, a ramp, then erased flash.
    QByteArray program(ProgramBytes, char(0xFF));
    const QByteArray banner("KORVANE VIRTUAL METER FIRMWARE");
    program.replace(0, banner.size(), banner);
    // The i >> 8 term moves the ramp on by one in each 256-byte page, so neighbouring pages
    // differ: offset 0x100 holds 0 and offset 0x200 holds 1.
    for (int i = 0; i < 0x1000; ++i)
        program[0x100 + i] = char(i * 7 + (i >> 8));
    return program;
}

QByteArray defaultEeprom()
{
    QByteArray eeprom(EepromBytes, char(0xFF));
    const uchar settings[] = {0x01, 0x00, 0x3C, 0x00, 0x64, 0x05, 0x00, 0x01};
    for (int i = 0; i < int(sizeof settings); ++i)
        eeprom[i] = char(settings[i]);
    return eeprom;
}

QByteArray defaultConfig()
{
    const uchar config[] = {0x00, 0x22, 0x1F, 0x1E, 0xFF, 0x81, 0x81,
                            0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
    // The length is passed because the array begins with a zero byte, at which the constructor
    // would otherwise stop and return an empty array.
    return QByteArray(reinterpret_cast<const char*>(config), int(sizeof config));
}

} // namespace

// 4 MiB in sectors of 64 KiB gives exactly 64. With more sectors the shifts in writeExternal() and
// mayHoldData() would exceed the width of a quint64, which is undefined.
static_assert(MeterLayout::ExternalSize / MeterLayout::SectorSize <= 64,
              "one bit of m_writtenSectors for each sector");

MeterImage::MeterImage()
    : m_external(int(MeterLayout::ExternalSize), char(MeterLayout::ErasedByte)),
      m_program(defaultProgram()), m_eeprom(defaultEeprom()), m_config(defaultConfig()),
      m_userId(UserIdBytes, '\0'), m_fieldErasedFrom(MeterLayout::FieldAreaStart),
      m_audioErasedFrom(MeterLayout::AudioAreaStart)
{
    // Fills bytes 0..6 of the user ID: 4711023 is 0x47E26F and is stored as 6F E2 47. Byte 7 is
    // set separately because setIdentity() leaves it alone.
    setIdentity(4711023, 1000042, 3);
    m_userId[7] = char(0x01);
}

bool MeterImage::load(const QString& path, MeterImage* out, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("The meter image '%1' does not exist.").arg(path);
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("The meter image '%1' is a folder, not a file.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("Cannot open the meter image '%1': %2.").arg(path, file.errorString());
        return false;
    }
    if (file.size() != qint64(MeterLayout::ExternalSize)) {
        *error = QStringLiteral("The meter image '%1' is %2 bytes long; a meter image is a dump of "
                                "the external memory, exactly %3 bytes.")
                     .arg(path)
                     .arg(file.size())
                     .arg(MeterLayout::ExternalSize);
        return false;
    }
    const QByteArray bytes = file.read(qint64(MeterLayout::ExternalSize));
    // A read error can still cut the data short after the size check, and externalAt() and
    // writeExternal() index the array on the assumption that it has its full size.
    if (bytes.size() != int(MeterLayout::ExternalSize)) {
        *error =
            QStringLiteral("Cannot read the meter image '%1': %2.").arg(path, file.errorString());
        return false;
    }
    MeterImage image;
    image.m_external = bytes;
    // The constructor noted the memory as erased, but the file may hold data anywhere. Without
    // this call erasedFrom() and mayHoldData() would report loaded recordings as erased memory.
    image.forgetErasedTails();
    *out = image;
    return true;
}

bool MeterImage::save(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and moves it to path in commit(), so a failure before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error =
            QStringLiteral("Cannot write the meter image '%1': %2.").arg(path, file.errorString());
        return false;
    }
    if (file.write(m_external) != qint64(m_external.size())) {
        *error =
            QStringLiteral("Cannot write the meter image '%1': %2.").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error =
            QStringLiteral("Cannot write the meter image '%1': %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

quint32 MeterImage::regionAddress(Region region)
{
    switch (region) {
    case Program:
        return ProgramAddress;
    case Eeprom:
        return EepromAddress;
    case Config:
        return ConfigAddress;
    case UserId:
        return UserIdAddress;
    case External:
        break;
    }
    return MeterLayout::ExternalStart;
}

const QByteArray& MeterImage::bytes(Region region) const
{
    switch (region) {
    case Program:
        return m_program;
    case Eeprom:
        return m_eeprom;
    case Config:
        return m_config;
    case UserId:
        return m_userId;
    case External:
        break;
    }
    return m_external;
}

QByteArray& MeterImage::bytes(Region region)
{
    // On a non-const image this overload is chosen even for reading, and asking for External then
    // gives up what is known about erased memory. Read through a const reference to keep it.
    if (region == External)
        forgetErasedTails();
    return const_cast<QByteArray&>(static_cast<const MeterImage*>(this)->bytes(region));
}

uchar MeterImage::externalAt(quint32 address) const
{
    if (address < MeterLayout::ExternalStart || address >= MeterLayout::ExternalEnd)
        return MeterLayout::ErasedByte;
    return uchar(m_external.at(int(address - MeterLayout::ExternalStart)));
}

void MeterImage::eraseExternal()
{
    m_external.fill(char(MeterLayout::ErasedByte));
    markErased();
}

// Each area has a high-water mark: a span written above the mark also makes the gap below it count
// as written. data() detaches the bytes from copies of this image, so fill the span before the
// image is copied or changed again.
char* MeterImage::writeExternal(quint32 address, int length)
{
    using namespace MeterLayout;
    // The length is compared with the room left because address + length could wrap around in 32
    // bits.
    Q_ASSERT(address >= ExternalStart && length >= 0 && address - ExternalStart <= ExternalSize &&
             quint32(length) <= ExternalEnd - address);
    const quint32 end = address + quint32(length);
    // A span may cross from the field area into the audio area. The field mark then stops at
    // FieldAreaEnd, and the next test raises the audio mark to end.
    if (address < FieldAreaEnd && m_fieldErasedFrom != FieldAreaEnd)
        m_fieldErasedFrom = qMax(m_fieldErasedFrom, qMin(end, FieldAreaEnd));
    if (end > AudioAreaStart && m_audioErasedFrom != AudioAreaEnd)
        m_audioErasedFrom = qMax(m_audioErasedFrom, end);
    // An empty span at ExternalStart would make end - 1 - ExternalStart wrap to 0xFFFFFFFF, and
    // the loop would shift far past bit 63.
    if (length > 0) {
        const quint32 first = (address - ExternalStart) / SectorSize;
        // The last byte written decides, so a span that ends on a sector boundary does not mark
        // the next sector. Twenty bytes at 0xF000FFF8 end at 0xF001000C and mark sectors 0 and 1.
        const quint32 last = (end - 1 - ExternalStart) / SectorSize;
        for (quint32 sector = first; sector <= last; ++sector)
            m_writtenSectors |= quint64(1) << sector;
    }
    return m_external.data() + (address - ExternalStart);
}

quint32 MeterImage::erasedFrom(quint32 address) const
{
    return address < MeterLayout::FieldAreaEnd ? m_fieldErasedFrom : m_audioErasedFrom;
}

bool MeterImage::mayHoldData(quint32 address) const
{
    using namespace MeterLayout;
    if (address < ExternalStart || address >= ExternalEnd)
        return false;
    // The shift is done before the &. For 0xF0123456 the sector is 0x12, so bit 18 is tested.
    return m_writtenSectors >> ((address - ExternalStart) / SectorSize) & 1;
}

// Only the notes are reset and the bytes are not looked at, so the memory must already be all
// 0xFF.
void MeterImage::markErased()
{
    m_fieldErasedFrom = MeterLayout::FieldAreaStart;
    m_audioErasedFrom = MeterLayout::AudioAreaStart;
    m_writtenSectors = 0;
}

// The most cautious state: both marks at their area's end and all sectors possibly written.
// writeExternal() only raises marks and sets bits, so it cannot lead back out; markErased() does.
void MeterImage::forgetErasedTails()
{
    m_fieldErasedFrom = MeterLayout::FieldAreaEnd;
    m_audioErasedFrom = MeterLayout::AudioAreaEnd;
    m_writtenSectors = ~quint64(0);
}

void MeterImage::setIdentity(quint32 barcode, quint32 databaseNumber, quint8 hardwareVersion)
{
    // bytes(UserId) hands out a writable reference, so the region may have been shortened. Bits
    // above the low 24 of either number are dropped below.
    if (m_userId.size() < 7)
        m_userId.resize(7);
    for (int i = 0; i < 3; ++i) {
        m_userId[i] = char((barcode >> (8 * i)) & 0xFF);
        m_userId[3 + i] = char((databaseNumber >> (8 * i)) & 0xFF);
    }
    m_userId[6] = char(hardwareVersion);
}

quint32 MeterImage::barcode() const
{
    // Unsigned bytes are needed: as a signed char, 0xE2 would widen to 0xFFFFFFE2 and spoil the
    // upper bits.
    const auto* b = reinterpret_cast<const uchar*>(m_userId.constData());
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16;
}

quint32 MeterImage::databaseNumber() const
{
    const auto* b = reinterpret_cast<const uchar*>(m_userId.constData());
    return quint32(b[3]) | quint32(b[4]) << 8 | quint32(b[5]) << 16;
}

quint8 MeterImage::hardwareVersion() const
{
    return quint8(m_userId.at(6));
}
