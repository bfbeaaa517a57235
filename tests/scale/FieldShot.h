// Reads the field off a real screenshot in device pixels: where the grid of tiles lies, whether
// every cell is a byte-exact copy of its reference tile, whether the cells are the field's cells
// in order, and what lies around the tiles. Shared by the Linux window test and the checker of
// the Windows game's screenshots.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MoxScale {

// The known field that the tests load: every cell within ARadius of (0, 0) as the pattern says,
// with a block near the origin that shows all twelve tiles, and noise elsewhere, so the cells in
// view can be told apart.
uint8_t PatternCell(int32_t X, int32_t Y);
// The tile a player must see for the pattern's cell: 0 to 8 for an open empty cell by the bombs
// among its eight neighbours, 9 an opened bomb, 10 covered, 11 flagged.
int PatternTile(int32_t X, int32_t Y);
// The tile of the pattern's cell once it has been opened.
int PatternTileOpened(int32_t X, int32_t Y);
// save.sav bytes holding the pattern.
std::string PatternSave(int ARadius = 24);

// The twelve tiles of one edge length, as 32-bit pixels.
struct TTileRefs {
    int Size = 0;
    std::array<QImage, 12> Tiles;
    // Loads <AImagesDir>/<P>x<P>/0.bmp ... B.bmp; returns what went wrong, or nothing.
    QString Load(const QString &AImagesDir, int ASize);
};

// What one screenshot shows in the paint box's device rectangle.
struct TFieldShot {
    QStringList Faults;     // empty when every check held
    bool GridFound = false; // a P x P block of the area equals a reference tile
    QPoint Origin;          // the top-left device pixel of a grid cell, the first one in the area
    int Columns = 0;        // grid cells that touch the area, across and down
    int Rows = 0;
    QPoint FirstCell; // the field cell in the grid cell at Origin, when the cells are known
    bool CellsKnown = false;
    int FullCells = 0;

    // The field cell whose device rectangle holds the device pixel, and that rectangle.
    QPoint CellAt(QPoint APixel, int ASize) const;
    QRect CellRect(QPoint ACell, int ASize) const;
};

using TExpectedTile = std::function<int(int32_t X, int32_t Y)>;

// Checks the part AArea of AShot (device pixels, fully inside the paint box) against the tiles:
// one grid of pitch P covers it, every cell whose rectangle lies in it equals its reference tile
// byte for byte, cells cut by the edge show the matching part, only the tiles' colours appear,
// and no pixel of ABackground lies between the tiles and the frame around them. With
// AExpected, each cell must be the tile of the field cell it stands for, in order.
TFieldShot CheckField(const QImage &AShot, const QRect &AArea, const TTileRefs &ARefs,
                      const TExpectedTile &AExpected, QRgb ABackground);

// The device pixels that differ between two shots within AArea, as a bounding rectangle and a
// count.
struct TChange {
    QRect Bounds;
    int64_t Pixels = 0;
};
TChange Changed(const QImage &ABefore, const QImage &AAfter, const QRect &AArea);

// A click a player makes on a covered cell, at its very first or very last device pixel.
struct TClick {
    QPoint Cell;  // the field cell
    QPoint Pixel; // the device pixel clicked
    int Button;   // 1 left, 3 right, as X numbers them
    int Shows;    // the tile the cell shows afterwards
};

// Four clicks on covered cells in whole view near the middle of AArea: right clicks on the
// first and on the last device pixel of two cells (each sets a flag), left clicks on the last
// and on the first device pixel of two empty cells with bombs around (each opens its cell
// alone). Empty when the view holds too few such cells.
std::vector<TClick> PlanClicks(const TFieldShot &AShot, const QRect &AArea, int ASize,
                               const TExpectedTile &AExpected);

// What is wrong after AClick, or nothing: the cell must show its new tile and no pixel of
// AArea beyond the cell may have changed.
QString CheckClick(const QImage &ABefore, const QImage &AAfter, const QRect &AArea,
                   const TFieldShot &AShot, const TTileRefs &ARefs, const TClick &AClick);

// Whether ARect of AShot equals reference tile AIndex byte for byte.
bool ShowsTile(const QImage &AShot, const QRect &ARect, const TTileRefs &ARefs, int AIndex);

// The shot as opaque 32-bit pixels, so rows compare with memcmp.
QImage Normalised(const QImage &AShot);

} // namespace MoxScale
