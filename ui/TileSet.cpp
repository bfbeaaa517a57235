// Reading tile files: the BMP size check, one tile, a set of twelve, and the placeholder.
#include "TileSet.h"

#include "Errors.h"
#include "FileStream.h"
#include "Platform.h"

#include <QPainter>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

uint32_t ReadU32(const QByteArray &AData, int AAt) {
    const auto *P = reinterpret_cast<const unsigned char *>(AData.constData()) + AAt;
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

uint16_t ReadU16(const QByteArray &AData, int AAt) {
    const auto *P = reinterpret_cast<const unsigned char *>(AData.constData()) + AAt;
    return uint16_t(P[0] | P[1] << 8);
}

// The path goes into the message as its bytes; the error box shows it as well as UTF-8 can.
[[noreturn]] void Fail(const char *AWhat, const std::string &APath, const std::string &ATail = {}) {
    throw std::runtime_error(AWhat + (" \"" + APath + "\"") + ATail);
}

// The edge of the tile set in a folder named "<S>x<S>" (S from 1 to 99999, no leading zero),
// or 0 for any other name.
int32_t SetSizeOf(const std::string &AName) {
    const size_t X = AName.find('x');
    if (X == std::string::npos || X == 0 || X > 5 ||
        AName.compare(X + 1, std::string::npos, AName, 0, X) != 0 || AName[0] == '0')
        return 0;
    int32_t Size = 0;
    for (size_t I = 0; I < X; ++I) {
        if (AName[I] < '0' || AName[I] > '9')
            return 0;
        Size = Size * 10 + (AName[I] - '0');
    }
    return Size;
}

std::string SetFolder(const std::string &AExecutableDir, int32_t ASize) {
    return AExecutableDir + "images" + MoxPlatform::PathSeparator + std::to_string(ASize) + 'x' +
           std::to_string(ASize);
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

QImage ReadTile(const std::string &APath, int32_t ASize) {
    // Opened as the game files are: a FIFO or a device under a tile's name is refused at once,
    // never waited on or read without end.
    QByteArray Data;
    try {
        TFileStream File(APath);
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
             ": " + std::to_string(Image.width()) + " x " + std::to_string(Image.height()) +
                 " pixels instead of " + std::to_string(ASize) + " x " + std::to_string(ASize));
    // Opaque 32-bit pixels copy straight into the window's backing store.
    return Image.convertToFormat(QImage::Format_RGB32);
}

std::string TTileSet::FileName(const std::string &AExecutableDir, int32_t ASize, int AIndex) {
    static constexpr char FileChars[] = "0123456789ABCDEF";
    return SetFolder(AExecutableDir, ASize) + MoxPlatform::PathSeparator + FileChars[AIndex] +
           ".bmp";
}

int32_t TTileSet::SourceFor(const std::string &AExecutableDir, int32_t ASize, int32_t APitch) {
    // Shrinking loses less than enlarging: the smallest set above the pitch is the best source.
    int32_t Best = 0;
    std::error_code Error;
    for (std::filesystem::directory_iterator
             It(MoxPlatform::PathFromUtf8(AExecutableDir + "images"), Error),
         End;
         !Error && It != End; It.increment(Error)) {
        std::error_code NoFolder;
        if (!It->is_directory(NoFolder))
            continue;
        const int32_t Size = SetSizeOf(MoxPlatform::Utf8FromPath(It->path().filename()));
        if (Size > APitch && (Best == 0 || Size < Best))
            Best = Size;
    }
    // None larger: the player's own art at the chosen size is enlarged.
    return Best ? Best : ASize;
}

void TTileSet::Load(const std::string &AExecutableDir, int32_t ASize, double ARatio) {
    FRatio = ARatio;
    FPitch = TFieldView::DevicePitch(ASize, ARatio);
    std::error_code Error;
    const bool Direct =
        FPitch == ASize || std::filesystem::is_directory(
                               MoxPlatform::PathFromUtf8(SetFolder(AExecutableDir, FPitch)), Error);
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
