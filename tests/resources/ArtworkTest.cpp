// Checks the committed artwork: the sixty tiles the game loads, the banner pair and the icon files.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

const QString Root = QStringLiteral(MOX_SOURCE_DIR);
const int TileSizes[] = {16, 24, 32, 48, 64};
// The position in this string is the tile index used throughout: 0 to 8 are the counts, 9 the
// opened bomb, 10 ('A') the covered tile and 11 ('B') the flag.
const char TileChars[] = "0123456789AB";

// A file that cannot be opened gives an empty array, so callers check the size before they read
// fields at fixed offsets.
QByteArray ReadAll(const QString &APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Starts at the highest byte and shifts down, so 28 00 00 00 gives 40. The cast to uint8_t keeps
// bytes from 0x80 up from being sign-extended into the higher bits.
uint32_t Le32(const QByteArray &AData, int AAt) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(AData[AAt + i]);
    return v;
}

uint16_t Le16(const QByteArray &AData, int AAt) {
    return static_cast<uint16_t>(static_cast<uint8_t>(AData[AAt]) |
                                 (static_cast<uint8_t>(AData[AAt + 1]) << 8));
}

// One arg() call fills both places of %2, so size 16 and index 10 give images/16x16/A.bmp.
QString TilePath(int ASize, int AIndex) {
    return QString("%1/images/%2x%2/%3.bmp").arg(Root).arg(ASize).arg(QChar(TileChars[AIndex]));
}

// The mask drops the alpha byte, which pixel() sets to 0xFF for opaque images, so colours can be
// written as plain 0xRRGGBB.
bool Contains(const QImage &AImage, QRgb AColour) {
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if ((AImage.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF))
                return true;
    return false;
}

int Count(const QImage &AImage, QRgb AColour) {
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            n += (AImage.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF);
    return n;
}

TEST(ArtworkTest, EveryTileIsAnUncompressed24BitBmpOfItsSize) {
    for (int size : TileSizes)
        for (int i = 0; i < 12; ++i) {
            const QString path = TilePath(size, i);
            SCOPED_TRACE(path.toStdString());
            const QByteArray bmp = ReadAll(path);
            // 54 bytes are the 14-byte file header and the 40-byte info header. Stopping here
            // keeps the field reads below inside the data.
            ASSERT_GE(bmp.size(), 54);
            EXPECT_TRUE(bmp.startsWith("BM"));
            EXPECT_EQ(Le32(bmp, 14), 40u) << "BITMAPINFOHEADER";
            EXPECT_EQ(static_cast<int32_t>(Le32(bmp, 18)), size);
            // A BMP with its rows stored top-down has a negative height, so either row order
            // passes.
            EXPECT_EQ(std::abs(static_cast<int32_t>(Le32(bmp, 22))), size);
            EXPECT_EQ(Le16(bmp, 28), 24) << "bits per pixel";
            EXPECT_EQ(Le32(bmp, 30), 0u) << "no compression";
            const QImage image(path, "BMP");
            EXPECT_EQ(image.size(), QSize(size, size));
        }
}

TEST(ArtworkTest, TheTwelveTilesOfASizeAreAllDifferent) {
    for (int size : TileSizes) {
        // A new set for each size, filled with what follows the 54 header bytes. Two unreadable
        // tiles would both be empty and so fail as repeats.
        std::set<QByteArray> seen;
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(seen.insert(ReadAll(TilePath(size, i)).mid(54)).second)
                << "tile " << TileChars[i] << " at " << size << " repeats an earlier one";
    }
}

// The limits grow with the tile: at size 16 a digit needs more than 8 pixels of its colour beyond
// those in tile 0, and the bomb more than 85 red ones.
TEST(ArtworkTest, TilesShowTheLookOfTheirCell) {
    // Indexed by the count itself; entry 0 is only a filler, as the loop starts at 1.
    const QRgb digitColours[9] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x000080,
                                  0x800000, 0x008080, 0x000000, 0x808080};
    for (int size : TileSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        QImage tiles[12];
        for (int i = 0; i < 12; ++i)
            tiles[i] = QImage(TilePath(size, i), "BMP");
        // Counts 1 to 8 in their traditional colours, drawn on the plain face of tile 0
        // (grey 8 shares its colour with the grid line, hence the difference).
        for (int n = 1; n <= 8; ++n)
            EXPECT_GT(Count(tiles[n], digitColours[n]) - Count(tiles[0], digitColours[n]),
                      size / 2)
                << "digit " << n;
        std::set<QRgb> plain;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                plain.insert(tiles[0].pixel(x, y));
        EXPECT_LE(plain.size(), 2u) << "tile 0 is the face and the grid line only";
        // An opened bomb lies on red; a flag is red on a covered tile; a covered tile has none.
        EXPECT_GT(Count(tiles[9], 0xFF0000), size * size / 3);
        // The flag's red is 0xE00000, not the bomb's 0xFF0000, and colours are matched exactly, so
        // the covered tile is tested for both.
        EXPECT_TRUE(Contains(tiles[11], 0xE00000));
        EXPECT_FALSE(Contains(tiles[10], 0xFF0000) || Contains(tiles[10], 0xE00000));
        // Covered tiles are raised: light at the top left, dark at the bottom right.
        for (int i : {10, 11})
            EXPECT_GT(qGray(tiles[i].pixel(1, 1)), qGray(tiles[i].pixel(size - 2, size - 2)) + 60)
                << "tile " << i;
        // The face must lie strictly between the light and the dark edge; at size 16 the samples
        // are (8, 8), (1, 1) and (14, 14).
        const int face = qGray(tiles[10].pixel(size / 2, size / 2));
        EXPECT_LT(face, qGray(tiles[10].pixel(1, 1)));
        EXPECT_GT(face, qGray(tiles[10].pixel(size - 2, size - 2)));
    }
}

TEST(ArtworkTest, BannerStripMatchesTheBannerBackground) {
    const QImage banner(Root + "/images/banner.png", "PNG");
    const QImage strip(Root + "/images/banner_strip.png", "PNG");
    // Both sizes must hold before the loop reads column 255 and rows up to 47.
    ASSERT_EQ(banner.size(), QSize(256, 48));
    ASSERT_EQ(strip.size(), QSize(1, 48));
    // The strip stretches to the right of the banner, so it must continue its last column.
    for (int y = 0; y < 48; ++y)
        EXPECT_EQ(strip.pixel(0, y), banner.pixel(255, y)) << "row " << y;
    // And it is a vertical strip of colour, not one flat colour.
    EXPECT_NE(strip.pixel(0, 1), strip.pixel(0, 46));
}

TEST(ArtworkTest, IconPngsHaveAlphaAroundAnOpaqueBomb) {
    for (int size : {256, 128, 64, 32, 16}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const QImage icon(QString("%1/app/icons/mox-%2.png").arg(Root).arg(size), "PNG");
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0) << "transparent corner";
        // Multiplying before dividing keeps the point in proportion: (7, 10) at size 16 and (112,
        // 160) at 256.
        const QRgb middle = icon.pixel(size * 7 / 16, size * 10 / 16); // inside the ball
        EXPECT_EQ(qAlpha(middle), 255);
        EXPECT_LT(qGray(middle), 80) << "a black bomb";
    }
}

// The .ico that Mox.rc embeds: 256 as the PNG file itself, the others as 32-bit DIBs whose
// pixels and mask agree with the PNGs.
TEST(ArtworkTest, IcoHoldsTheIconPngsInGroupOrder) {
    const QByteArray ico = ReadAll(Root + "/app/icons/Mox.ico");
    // A 6-byte header and five 16-byte directory entries, 86 bytes in all, must be there before
    // they are read.
    ASSERT_GE(ico.size(), 6 + 5 * 16);
    EXPECT_EQ(Le16(ico, 0), 0);
    EXPECT_EQ(Le16(ico, 2), 1);
    // The loop below reads five entries, so another count ends the test here.
    ASSERT_EQ(Le16(ico, 4), 5);
    const int sizes[] = {256, 128, 64, 32, 16};
    for (int i = 0; i < 5; ++i) {
        const int size = sizes[i];
        SCOPED_TRACE("size " + std::to_string(size));
        const int entry = 6 + 16 * i;
        // The width and height fields are single bytes, in which 256 is stored as 0; the remainder
        // gives 0 for 256 and leaves the smaller sizes as they are.
        EXPECT_EQ(static_cast<uint8_t>(ico[entry]), size % 256);
        EXPECT_EQ(static_cast<uint8_t>(ico[entry + 1]), size % 256);
        EXPECT_EQ(Le16(ico, entry + 6), 32);
        const uint32_t length = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
        ASSERT_LE(static_cast<qsizetype>(offset) + length, ico.size());
        const QByteArray data = ico.mid(offset, length);
        const QString pngPath = QString("%1/app/icons/mox-%2.png").arg(Root).arg(size);
        // The PNG entry has no DIB header or mask, so it is compared byte for byte and the checks
        // below are skipped.
        if (size == 256) {
            EXPECT_TRUE(data == ReadAll(pngPath)) << "image 1 is the PNG file itself";
            continue;
        }
        ASSERT_EQ(Le32(data, 0), 40u);
        EXPECT_EQ(static_cast<int>(Le32(data, 4)), size);
        // The height in an icon's DIB counts the colour rows and the mask rows together, so a
        // 32-pixel image says 64.
        EXPECT_EQ(static_cast<int>(Le32(data, 8)), 2 * size);
        EXPECT_EQ(Le16(data, 14), 32);
        // The mask has one bit per pixel and its rows are padded to 4 bytes: size 16 takes 4 bytes
        // a row, 64 takes 8.
        const int maskStride = (size + 31) / 32 * 4;
        // For size 16 this is 40 + 1024 + 64 = 1128 bytes. It also keeps each index in the pixel
        // loop in range.
        ASSERT_EQ(data.size(), 40 + size * size * 4 + maskStride * size);
        const QImage png = QImage(pngPath, "PNG").convertToFormat(QImage::Format_ARGB32);
        // Counted rather than expected pixel by pixel, so a bad image gives one failure instead of
        // thousands.
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int row = size - 1 - y; // bottom-up
                // At size 16, the pixel x = 3, y = 0 is in stored row 15, at 40 + 243 * 4 = 1012.
                const int at = 40 + (row * size + x) * 4;
                // The DIB stores blue, green, red, alpha, so the bytes are picked in reverse for
                // qRgba.
                const QRgb dib = qRgba(static_cast<uint8_t>(data[at + 2]),
                                       static_cast<uint8_t>(data[at + 1]),
                                       static_cast<uint8_t>(data[at]),
                                       static_cast<uint8_t>(data[at + 3]));
                const QRgb expected = png.pixel(x, y);
                const uint8_t maskByte =
                    static_cast<uint8_t>(data[40 + size * size * 4 + row * maskStride + x / 8]);
                // The highest bit is the leftmost pixel: x = 10 is bit 0x20 of the row's second
                // byte.
                const bool masked = (maskByte & (0x80 >> (x % 8))) != 0;
                // A set mask bit means transparent and must match an alpha below 128. A pixel with
                // both colour and mask wrong counts once.
                wrong += dib != expected || masked != (qAlpha(expected) < 128);
            }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the PNG";
    }
}

} // namespace
