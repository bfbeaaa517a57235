// Reading tile files: the BMP size check, one tile, a set of twelve, and the placeholder.
#include "TileSet.h"

#include "Errors.h"
#include "FileStream.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPainter>

#include <stdexcept>

namespace {

uint32_t ReadU32(const QByteArray &AData, int AAt) {
    const auto *P = reinterpret_cast<const unsigned char *>(AData.constData()) + AAt;
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

uint16_t ReadU16(const QByteArray &AData, int AAt) {
    const auto *P = reinterpret_cast<const unsigned char *>(AData.constData()) + AAt;
    return uint16_t(P[0] | P[1] << 8);
}

[[noreturn]] void Fail(const char *AWhat, const QString &APath, const QString &ATail = {}) {
    throw std::runtime_error(
        (QString::fromUtf8(AWhat) + QStringLiteral(" \"") + APath + QStringLiteral("\"") + ATail)
            .toStdString());
}

} // namespace

bool IsWholeBmp(const QByteArray &AData) {
    constexpr int FileHeader = 14;
    if (AData.size() < FileHeader + 12 || AData[0] != 'B' || AData[1] != 'M')
        return false;
    const int64_t OffBits = ReadU32(AData, 10);
    const int64_t InfoSize = ReadU32(AData, 14);
    if (InfoSize < 12 || FileHeader + InfoSize > AData.size())
        return false;
    int64_t Width, Height, BitCount, Compression = 0, SizeImage = 0;
    if (InfoSize == 12) {
        Width = ReadU16(AData, 18);
        Height = ReadU16(AData, 20);
        BitCount = ReadU16(AData, 24);
    } else {
        if (InfoSize < 40)
            return false;
        Width = int32_t(ReadU32(AData, 18));
        Height = int32_t(ReadU32(AData, 22));
        BitCount = ReadU16(AData, 28);
        Compression = ReadU32(AData, 30);
        SizeImage = ReadU32(AData, 34);
    }
    if (Width <= 0 || Height == 0 || BitCount == 0)
        return false;
    const int64_t Available = int64_t(AData.size()) - OffBits;
    if (Available < 0)
        return false;
    // Compressed data says its own size.
    if (Compression != 0 && Compression != 3 && Compression != 6)
        return SizeImage <= Available;
    // Uncompressed rows are padded to four bytes. A row takes at most 2^31 x 2^16 bits, but rows
    // times height can pass 2^63, so the rows are compared with what the file has room for.
    const int64_t RowBytes = (Width * BitCount + 31) / 32 * 4;
    const int64_t Rows = Height < 0 ? -Height : Height;
    return Rows <= Available / RowBytes;
}

QImage ReadTile(const QString &APath, int32_t ASize) {
    // Opened as the game files are: a FIFO or a device under a tile's name is refused at once,
    // never waited on or read without end.
    QByteArray Data;
    try {
        TFileStream File(APath.toStdString());
        // One byte more than any tile may have tells a file that is too large.
        Data.resize(MaxTileFileBytes + 1);
        Data.resize(qsizetype(File.ReadUpTo(Data.data(), size_t(Data.size()))));
    } catch (const EFOpenError &) {
        Fail("Unable to open file", APath);
    }
    if (Data.size() > MaxTileFileBytes)
        Fail("Invalid bitmap file", APath);
    QImage Image;
    if (!IsWholeBmp(Data) || !Image.loadFromData(Data, "BMP"))
        Fail("Invalid bitmap file", APath);
    // Tiles are drawn unscaled at the grid pitch: a tile of another size would break the grid.
    if (Image.width() != ASize || Image.height() != ASize)
        Fail("Wrong bitmap size in file", APath,
             QStringLiteral(": %1 x %2 pixels instead of %3 x %3")
                 .arg(Image.width())
                 .arg(Image.height())
                 .arg(ASize));
    // Opaque 32-bit pixels copy straight into the window's backing store.
    return Image.convertToFormat(QImage::Format_RGB32);
}

QString TTileSet::FileName(const QString &AExecutableDir, int32_t ASize, int AIndex) {
    static constexpr char FileChars[] = "0123456789ABCDEF";
    const QString Sep = QDir::separator();
    return AExecutableDir + QStringLiteral("images") + Sep + QString::number(ASize) +
           QLatin1Char('x') + QString::number(ASize) + Sep + QLatin1Char(FileChars[AIndex]) +
           QStringLiteral(".bmp");
}

int32_t TTileSet::SourceFor(const QString &AExecutableDir, int32_t ASize, int32_t APitch) {
    // Shrinking loses less than enlarging: the smallest set above the pitch is the best source.
    static const QRegularExpression SetName(QStringLiteral("^([1-9][0-9]{0,4})x\\1$"));
    int32_t Best = 0;
    const QStringList Names =
        QDir(AExecutableDir + QStringLiteral("images")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Name : Names) {
        const QRegularExpressionMatch Match = SetName.match(Name);
        const int32_t Size = Match.hasMatch() ? Match.captured(1).toInt() : 0;
        if (Size > APitch && (Best == 0 || Size < Best))
            Best = Size;
    }
    // None larger: the player's own art at the chosen size is enlarged.
    return Best ? Best : ASize;
}

void TTileSet::Load(const QString &AExecutableDir, int32_t ASize, double ARatio) {
    FRatio = ARatio;
    FPitch = TFieldView::DevicePitch(ASize, ARatio);
    const bool Direct =
        FPitch == ASize ||
        QFileInfo(AExecutableDir + QStringLiteral("images") + QDir::separator() +
                  QStringLiteral("%1x%1").arg(FPitch))
            .isDir();
    FSourceSize = Direct ? FPitch : SourceFor(AExecutableDir, ASize, FPitch);
    for (int I = 0; I < TileCount; ++I) {
        QImage Tile = ReadTile(FileName(AExecutableDir, FSourceSize, I), FSourceSize);
        if (FSourceSize != FPitch)
            Tile = Tile.scaled(FPitch, FPitch, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
        FTiles[size_t(I)] = std::move(Tile);
        FSizes[size_t(I)] = FPitch;
    }
}

const QImage &TTileSet::Placeholder(int32_t ASize) {
    if (FPlaceholder.width() != ASize) {
        // A flat grey square with a darker right and bottom edge: the grid stays visible.
        FPlaceholder = QImage(ASize, ASize, QImage::Format_RGB32);
        FPlaceholder.fill(PlaceholderColor);
        QPainter Painter(&FPlaceholder);
        Painter.setPen(QColor(PlaceholderEdgeColor));
        Painter.drawLine(ASize - 1, 0, ASize - 1, ASize - 1);
        Painter.drawLine(0, ASize - 1, ASize - 1, ASize - 1);
    }
    return FPlaceholder;
}
