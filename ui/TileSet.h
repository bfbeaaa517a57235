// The twelve tile pictures of one size, read from the BMP files beside the executable.
#pragma once

#include "FieldView.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>

class TTileSet {
  public:
    // The placeholder's face and its right and bottom edge.
    static constexpr QRgb PlaceholderColor = 0xFFA0A0A0;
    static constexpr QRgb PlaceholderEdgeColor = 0xFF707070;

    // <AExecutableDir>images/<S>x<S>/<c>.bmp, with the platform's separator and c the tile's
    // character in "0123456789AB". Paths here are the model's bytes (UTF-8 on Windows), never
    // QString: on Linux a folder's name may be any bytes, and a round trip through UTF-16 would
    // turn one that is not UTF-8 into another name.
    static std::string FileName(const std::string &AExecutableDir, int32_t ASize, int AIndex);

    // Reads the twelve tiles of size ASize in index order for a device with ARatio device pixels
    // per logical pixel, as P x P pictures with P = round(ASize x ARatio): the files of
    // images/PxP/ when that folder is there (always so at ratio 1, where P is ASize); otherwise
    // the tiles are made now, once, from the nearest larger set, or from the set of ASize when
    // there is none, resampled smoothly, so that painting only copies. On a failure the error
    // names the file; the tiles before it hold the new pictures, the failing one and those after
    // it keep what they held.
    void Load(const std::string &AExecutableDir, int32_t ASize, double ARatio = 1.0);

    // The pitch and ratio of the last load, also of a failed one; 0 before any.
    int32_t Pitch() const { return FPitch; }
    double Ratio() const { return FRatio; }
    // The edge of the set whose files the last load read: Pitch() or the set it resampled.
    int32_t SourceSize() const { return FSourceSize; }

    const QImage &operator[](int AIndex) const { return FTiles[size_t(AIndex)]; }

    // What a cell at pitch ASize shows for tile AIndex: the tile, or, when it does not have that
    // size (never loaded, or left from another size by a failed load), a plain placeholder of
    // that size, so that every pixel of the view is drawn and the grid keeps its pitch.
    const QImage &ForPitch(int AIndex, int32_t ASize) {
        return FSizes[size_t(AIndex)] == ASize ? FTiles[size_t(AIndex)] : Placeholder(ASize);
    }

  private:
    const QImage &Placeholder(int32_t ASize);
    // The set to read for pitch APitch when there is no folder of that size.
    static int32_t SourceFor(const std::string &AExecutableDir, int32_t ASize, int32_t APitch);

    int32_t FPitch = 0;
    double FRatio = 0;
    int32_t FSourceSize = 0;
    std::array<QImage, TileCount> FTiles;
    // The edge of each tile's picture, 0 while it has none: asked once per drawn cell, so it
    // is kept here rather than asked of QImage.
    std::array<int32_t, TileCount> FSizes{};
    QImage FPlaceholder;
};

// Far more than the largest tile needs (64 x 64 pixels at scale 3 and 32 bits: 144 KiB).
constexpr qsizetype MaxTileFileBytes = qsizetype(4) << 20;

// One tile file, refused unless it is a whole BMP of ASize x ASize pixels; the error names the
// file. The picture comes back as opaque 32-bit pixels.
QImage ReadTile(const std::string &APath, int32_t ASize);

// True when the sizes that a BMP header gives fit within the file. Qt's reader accepts a
// truncated BMP and fills in the missing rows, so this is checked first.
bool IsWholeBmp(const QByteArray &AData);
