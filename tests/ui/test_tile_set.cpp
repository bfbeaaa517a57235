// The BMP size check on headers of every kind, huge sizes included, and the tile placeholder.
#include "TileSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Builds small BMP files in memory and checks which of them IsWholeBmp accepts, then checks the
// image TTileSet hands out for a tile at several sizes. PutLE appends a value low byte first, and
// Bmp and CoreBmp string such fields together into a file with one of two header forms. The pixel
// bytes are plain filler, as the cases differ only in their header fields and lengths.
template <class T> void PutLE(QByteArray &ABytes, T AValue) {
    for (size_t I = 0; I < sizeof(T); ++I)
        ABytes.append(char((uint64_t(AValue) >> (8 * I)) & 0xFF));
}

struct THeader {
    int32_t Width, Height;
    uint16_t BitCount;
    uint32_t Compression = 0;
    uint32_t SizeImage = 0;
    // 14 bytes of file header plus 40 of info header: by default the pixels start right after
    // both. Another value moves only the claim, not the data.
    uint32_t OffBits = 54;
};

// A file with a 40-byte info header and ADataBytes bytes of pixel data after it.
QByteArray Bmp(const THeader &AHeader, int ADataBytes) {
    QByteArray Bytes("BM");
    PutLE<uint32_t>(Bytes, uint32_t(54 + ADataBytes));
    PutLE<uint32_t>(Bytes, 0);
    PutLE<uint32_t>(Bytes, AHeader.OffBits);
    PutLE<uint32_t>(Bytes, 40);
    PutLE<int32_t>(Bytes, AHeader.Width);
    PutLE<int32_t>(Bytes, AHeader.Height);
    PutLE<uint16_t>(Bytes, 1);
    PutLE<uint16_t>(Bytes, AHeader.BitCount);
    PutLE<uint32_t>(Bytes, AHeader.Compression);
    PutLE<uint32_t>(Bytes, AHeader.SizeImage);
    // The last four 4-byte fields of the info header stay zero; they bring the headers to 54
    // bytes.
    Bytes.append(16, '\0');
    Bytes.append(ADataBytes, '\x7f');
    return Bytes;
}

// The old 12-byte core header, whose sizes are 16 bits.
QByteArray CoreBmp(uint16_t AWidth, uint16_t AHeight, uint16_t ABitCount, int ADataBytes) {
    QByteArray Bytes("BM");
    PutLE<uint32_t>(Bytes, uint32_t(26 + ADataBytes));
    PutLE<uint32_t>(Bytes, 0);
    // 14 bytes of file header plus the 12 of the core header.
    PutLE<uint32_t>(Bytes, 26);
    PutLE<uint32_t>(Bytes, 12);
    PutLE<uint16_t>(Bytes, AWidth);
    PutLE<uint16_t>(Bytes, AHeight);
    PutLE<uint16_t>(Bytes, 1);
    PutLE<uint16_t>(Bytes, ABitCount);
    Bytes.append(ADataBytes, '\x7f');
    return Bytes;
}

} // namespace

// Uncompressed pixels need padded row times height: 12 * 2 = 24 bytes fit, 23 do not, and 24 bytes
// from offset 60 would end at 84 in a file of 78. With compression 1 the dimensions give no
// length, so SizeImage decides: 24 passes even at Max x Max, 25 fails.
TEST(IsWholeBmp, SizesAreCheckedAgainstTheFileWithoutOverflow) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    // As a height this is the top-down extreme: its magnitude, 2^31, does not fit in an int32_t,
    // so it cannot be negated in 32 bits.
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    struct {
        const char *Name;
        QByteArray Data;
        bool Whole;
    } const Cases[] = {
        // 3 x 2 at 24 bits: rows of 9 bytes padded to 12.
        {"whole", Bmp({3, 2, 24}, 24), true},
        {"top-down rows", Bmp({3, -2, 24}, 24), true},
        {"one byte short", Bmp({3, 2, 24}, 23), false},
        {"pixels beyond the end", Bmp({3, 2, 24, 0, 0, 60}, 24), false},
        {"no width", Bmp({0, 2, 24}, 24), false},
        {"no height", Bmp({3, 0, 24}, 24), false},
        {"negative width", Bmp({-3, 2, 24}, 24), false},
        // Rows times height pass 2^63: the product must never be formed.
        {"huge sizes", Bmp({Max, Max, 0xFFFF}, 24), false},
        {"huge sizes, top-down", Bmp({Max, Min, 0xFFFF}, 24), false},
        {"huge height", Bmp({1, Max, 1}, 24), false},
        {"huge width", Bmp({Max, 1, 32}, 24), false},
        {"compressed data that fits", Bmp({Max, Max, 8, 1, 24}, 24), true},
        {"compressed data beyond the end", Bmp({3, 2, 8, 1, 25}, 24), false},
        {"core header, whole", CoreBmp(3, 2, 24, 24), true},
        {"core header, huge sizes", CoreBmp(0xFFFF, 0xFFFF, 0xFFFF, 24), false},
        {"not a bitmap", QByteArray("GIF89a and some more bytes to read"), false},
        {"cut header", Bmp({3, 2, 24}, 24).left(30), false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(IsWholeBmp(C.Data), C.Whole);
    }
}

TEST(TTileSet, ATileOfAnotherSizeIsDrawnAsAPlaceholderOfThePitch) {
    TTileSet Tiles;
    // 16 comes again after 48, so a placeholder kept from the previous size would fail the size
    // check.
    for (int Size : {16, 48, 16}) {
        SCOPED_TRACE(Size);
        const QImage &Shown = Tiles.ForPitch(TileCovered, Size);
        ASSERT_EQ(Shown.size(), QSize(Size, Size));
        EXPECT_EQ(Shown.format(), QImage::Format_RGB32);
        EXPECT_EQ(Shown.pixel(0, 0), TTileSet::PlaceholderColor);
        // The edge is sampled halfway along the right column and the bottom row, at (15, 8) and
        // (8, 15) for size 16.
        EXPECT_EQ(Shown.pixel(Size - 1, Size / 2), TTileSet::PlaceholderEdgeColor);
        EXPECT_EQ(Shown.pixel(Size / 2, Size - 1), TTileSet::PlaceholderEdgeColor);
    }
    // Every tile without a picture of the pitch shares the one placeholder.
    EXPECT_EQ(Tiles.ForPitch(0, 24).constBits(), Tiles.ForPitch(TileFlagged, 24).constBits());
}
