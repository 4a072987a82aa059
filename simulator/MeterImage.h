// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Everything the meter stores: the 4 MiB external memory that holds the recordings, and the small
// regions its bootloader also lets a host read (program, EEPROM, configuration, user ID).
//
// An image file is the external memory alone, byte for byte from 0xF0000000: exactly what a dump
// of the external block writes, so that a dump of a real meter can be replayed. The small regions
// of a loaded image are the defaults of a fresh image.
//
// The user-ID region holds the meter's identity record:
//   @0..2  barcode number, 24-bit little-endian
//   @3..5  database number, 24-bit little-endian
//   @6     hardware version
//   @7..   further bytes, part of the identity string only
class MeterImage
{
public:
    // Region kinds as the bootloader reports them.
    enum Region
    {
        Program = 1,
        Eeprom = 2,
        Config = 3,
        UserId = 4,
        External = 5,
    };

    // An erased external memory (all 0xFF) and the default small regions and identity.
    MeterImage();

    // Reads an image file. On failure returns false with a message in error and leaves out alone.
    static bool load(const QString& path, MeterImage* out, QString* error);
    // Writes the external memory to path, whole or not at all.
    bool save(const QString& path, QString* error) const;

    // First address of a region in device address units.
    static quint32 regionAddress(Region region);

    // The bytes of a region (for External, the 4 MiB from 0xF0000000).
    const QByteArray& bytes(Region region) const;
    QByteArray& bytes(Region region);
    const QByteArray& external() const { return m_external; }
    // Writing through this reference leaves the image's bytes unknown to it: the next scan
    // passes over all of them. Writers that know where they write use writeExternal().
    QByteArray& external()
    {
        forgetErasedTails();
        return m_external;
    }
    // The bytes [address, address + length) of the external memory, for the caller to write.
    // The image notes how far into each area it has been written, so that a scan stops where the
    // written part ends instead of passing over megabytes of erased memory.
    char* writeExternal(quint32 address, int length);
    // The first address of the area holding address (field or audio) from which every byte up to
    // the area's end is known to be erased; the area's end when that is not known.
    quint32 erasedFrom(quint32 address) const;
    // False when the 64 KiB sector holding address (an external-memory address) is known to be
    // wholly erased: nothing has been written into it since the image was made or erased.
    bool mayHoldData(quint32 address) const;
    // The caller has returned every byte it wrote through external() to 0xFF: the image is
    // wholly erased again, without the cost of eraseExternal().
    void markErased();

    // Byte at an external-memory address; 0xFF outside the external memory.
    uchar externalAt(quint32 address) const;

    // Returns every byte of the external memory to 0xFF; the small regions stay.
    void eraseExternal();

    // Rewrites the first 7 bytes of the user-ID region; the bytes after them stay.
    void setIdentity(quint32 barcode, quint32 databaseNumber, quint8 hardwareVersion);
    quint32 barcode() const;
    quint32 databaseNumber() const;
    quint8 hardwareVersion() const;

private:
    void forgetErasedTails();

    QByteArray m_external;
    QByteArray m_program;
    QByteArray m_eeprom;
    QByteArray m_config;
    QByteArray m_userId;
    quint32 m_fieldErasedFrom;
    quint32 m_audioErasedFrom;
    // One bit for each of the external memory's 64 sectors: set when the sector may have been
    // written.
    quint64 m_writtenSectors = 0;
};
