// Draws the tile's artwork and writes it as an icns image: the "icns" header and one PNG entry per
// size ("ic07" 128 × 128, "ic08" 256 × 256), which is what image readers of the format expect.
//   veldry-make-icns OUTPUT.icns [OUTPUT.png]   (the PNG: the 128 × 128 artwork, for the desktop)
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

namespace {

QImage drawTile(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);

    QLinearGradient plate(0, 0, 0, 128);
    plate.setColorAt(0, QColor(0x2f, 0x5d, 0x8a));
    plate.setColorAt(1, QColor(0x17, 0x2f, 0x4a));
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(6, 6, 116, 116), 22, 22);

    // A database: three stacked disks.
    const QColor body(0xe8, 0xee, 0xf4), rim(0x9f, 0xb6, 0xcc);
    for (int i = 2; i >= 0; --i) {
        const qreal top = 30 + i * 20;
        QPainterPath side;
        side.addRect(QRectF(34, top + 8, 60, 16));
        p.setBrush(body);
        p.drawPath(side);
        p.drawEllipse(QRectF(34, top + 16, 60, 16));
        p.setBrush(rim);
        p.drawEllipse(QRectF(34, top, 60, 16));
        p.setBrush(body);
        p.drawEllipse(QRectF(38, top + 2, 52, 12));
    }
    // A green light: the server runs.
    p.setBrush(QColor(0x4c, 0xd1, 0x64));
    p.setPen(QPen(QColor(0x1d, 0x6b, 0x2f), 2));
    p.drawEllipse(QRectF(86, 86, 24, 24));
    return image;
}

QByteArray entry(const char type[4], const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray out(type, 4);
    quint32 length = qToBigEndian<quint32>(quint32(png.size() + 8));
    out.append(reinterpret_cast<const char *>(&length), 4);
    return out + png;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.icns [OUTPUT.png]\n", argv[0]);
        return 2;
    }
    const QByteArray body = entry("ic07", drawTile(128)) + entry("ic08", drawTile(256));
    QByteArray icns("icns", 4);
    quint32 total = qToBigEndian<quint32>(quint32(body.size() + 8));
    icns.append(reinterpret_cast<const char *>(&total), 4);
    icns.append(body);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(icns) != icns.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !drawTile(128).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
