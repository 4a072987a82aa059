// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's icon, a meter dial, and writes it as a Windows icon holding the sizes
// 16, 32, 48 and 256 pixels. Run by the build: makeicon OUTPUT.ico
// With --hicolor it writes the same drawing as PNG files for the desktop's icon theme instead:
// makeicon --hicolor FOLDER NAME writes FOLDER/<n>x<n>/apps/NAME.png for each theme size.
//
// Qt's ico writer stores one image per file, so each size is written on its own and the
// directories are merged: an .ico is a 6-byte header (0, type 1, count) and one 16-byte entry
// per image (width, height, colours, 0, planes, bits, size, offset; sizes and offsets
// little-endian), followed by the images.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtEndian>
#include <QtMath>

#include <cmath>

namespace {

const QColor Orange(0xf6, 0x86, 0x1f);
const QColor Dark(0x33, 0x33, 0x33);
const QColor Light(0xee, 0xee, 0xee);

// The dial: a dark rounded square, an orange scale of 240 degrees open at the bottom with a
// heavier red-zone end, and a light needle from the hub towards two thirds of the scale.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    // Small sizes get heavier strokes so that the dial still reads at 16 pixels.
    const double weight = size <= 16 ? 1.8 : size <= 32 ? 1.35 : 1.0;

    painter.setPen(Qt::NoPen);
    painter.setBrush(Dark);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    const QRectF scale(44, 52, 168, 168);
    const QPointF hub = scale.center();
    QPen arc(Orange, 22 * weight, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(arc);
    painter.setBrush(Qt::NoBrush);
    // Qt's angles: sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(scale, 210 * 16, -240 * 16);

    if (size >= 32) {
        QPen tick(Light, 8, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(tick);
        for (int i = 0; i <= 4; ++i) {
            const double angle = qDegreesToRadians(210.0 - 60.0 * i);
            const QPointF direction(std::cos(angle), -std::sin(angle));
            painter.drawLine(hub + direction * 56, hub + direction * 66);
        }
    }

    const double needleAngle = qDegreesToRadians(210.0 - 240.0 * 0.68);
    const QPointF needle(std::cos(needleAngle), -std::sin(needleAngle));
    painter.setPen(QPen(Light, 14 * weight, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(hub, hub + needle * 74);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Orange);
    painter.drawEllipse(hub, 20 * weight, 20 * weight);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray singleIcon(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(image)) {
        QTextStream(stderr) << "makeicon: " << writer.errorString() << '\n';
        return QByteArray();
    }
    return buffer.data();
}

constexpr int HeaderSize = 6;
constexpr int EntrySize = 16;

// The sizes that desktops look for in the hicolor theme's apps folders.
int writeHicolor(const QString& folder, const QString& name)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString target = QStringLiteral("%1/%2.png").arg(dir, name);
        const QString partial = target + QStringLiteral(".part");
        if (!QDir().mkpath(dir) || !drawIcon(size).save(partial, "PNG")) {
            QTextStream(stderr) << "makeicon: cannot write " << partial << '\n';
            QFile::remove(partial);
            return 1;
        }
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            QTextStream(stderr) << "makeicon: cannot rename " << partial << " to " << target
                                << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--hicolor") == 0)
        return writeHicolor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 2) {
        QTextStream(stderr) << "usage: makeicon OUTPUT.ico | makeicon --hicolor FOLDER NAME\n";
        return 2;
    }

    const int sizes[] = {16, 32, 48, 256};
    constexpr int count = int(sizeof(sizes) / sizeof(sizes[0]));
    QByteArray entries;
    QByteArray images;
    for (int size : sizes) {
        const QByteArray single = singleIcon(drawIcon(size));
        if (single.size() < HeaderSize + EntrySize)
            return 1;
        const uchar* data = reinterpret_cast<const uchar*>(single.constData());
        if (qFromLittleEndian<quint16>(data + 4) != 1) {
            QTextStream(stderr) << "makeicon: expected one image per written icon\n";
            return 1;
        }
        const quint32 imageSize = qFromLittleEndian<quint32>(data + HeaderSize + 8);
        const quint32 imageOffset = qFromLittleEndian<quint32>(data + HeaderSize + 12);
        if (imageOffset + imageSize > quint32(single.size()))
            return 1;
        QByteArray entry = single.mid(HeaderSize, EntrySize);
        // A width or height of 256 is stored as 0.
        entry[0] = char(size >= 256 ? 0 : size);
        entry[1] = char(size >= 256 ? 0 : size);
        const quint32 offset = HeaderSize + EntrySize * count + quint32(images.size());
        qToLittleEndian<quint32>(offset, reinterpret_cast<uchar*>(entry.data()) + 12);
        entries += entry;
        images += single.mid(int(imageOffset), int(imageSize));
    }

    QByteArray header(HeaderSize, '\0');
    qToLittleEndian<quint16>(1, reinterpret_cast<uchar*>(header.data()) + 2);
    qToLittleEndian<quint16>(count, reinterpret_cast<uchar*>(header.data()) + 4);

    // Written whole or not at all: a half-written icon must not survive into the resources.
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString partial = target + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(header + entries + images) != header.size() + entries.size() + images.size() ||
        !file.flush()) {
        QTextStream(stderr) << "makeicon: cannot write " << partial << '\n';
        file.remove();
        return 1;
    }
    file.close();
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QTextStream(stderr) << "makeicon: cannot rename " << partial << " to " << target << '\n';
        return 1;
    }
    return 0;
}
