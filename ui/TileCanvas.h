// Where the field view draws its tiles: an unscaled copy per cell, clipped to the paint box.
//
// Why it exists: every paint draws all (NC + 3) x (NR + 3) cells afresh, column by column, each
// column from top to bottom (the order the view's paint loop runs in). Drawn one by one with
// QPainter::drawImage, a 3840 x 2160 view costs 2.6, 1.4 and 1.0 copies of a whole frame at 16,
// 32 and 64 pixels (bench_paint, LoopDrawImage, x_frame); through this canvas 1.1, 0.75 and 0.68
// (LoopCanvas), so 2.4, 1.8 and 1.4 times faster. The gain comes from two things: an opaque
// 32-bit tile is copied with memcpy straight into the backing store's pixels, and the tiles of
// one grid are collected and written row by row of the device at Flush, as a frame written
// column by column touches a new cache line for every row of every tile.
//
// Tiles are placed in device pixels: at a display scale other than 1 each tile is copied 1:1
// into the device, never enlarged, so that a cell shows its tile pixel for pixel.
//
// The plain painter path, QPainter::drawImage clipped to the paint box, is taken for anything
// else: a device that is not an ordinary 32-bit raster image, a painter that scales beyond the
// device pixel ratio, rotates, blends with opacity or another composition mode, a clip that is
// not one rectangle, and tiles that are not opaque RGB32.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

// Where a painter puts a box of AWidth x AHeight logical pixels in the device's own pixels.
struct TDeviceFrame {
    double Ratio = 1;   // device pixels per logical pixel, as the painter scales for the device
    QPoint Origin;      // the box's top-left device pixel
    QSize Size;         // the box in device pixels, its edges rounded as Qt rounds a widget's
    bool Whole = false; // the painter only scales by the ratio and moves, so Origin is exact
};
TDeviceFrame DeviceFrameOf(const QPainter &APainter, int AWidth, int AHeight);

// Makes the painter's coordinates device pixels counted from the frame's origin. The caller
// saves and restores the painter's state around it. At ratio 1 nothing changes.
void PaintInDevicePixels(QPainter &APainter, const TDeviceFrame &AFrame);

class TCanvas {
  public:
    // APainter paints the paint box; AWidth x AHeight is its size in logical pixels (the clip).
    // The painter's state (transform, clip) is read here once: leave it alone while the canvas
    // lives. With AAllowDirect false every tile goes through QPainter::drawImage, which tests use
    // as the reference.
    TCanvas(QPainter &APainter, int AWidth, int AHeight, bool AAllowDirect = true);
    // Flushes: every tile drawn so far is on the device afterwards.
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    // Copies ATile unscaled with its top-left at (X, Y) in device pixels of the paint box,
    // clipped to the paint box. On the direct path, tiles on one grid may reach the device only at
    // Flush; a later tile on the same place still covers an earlier one, as if drawn at once.
    void Draw(int X, int Y, const QImage &ATile);
    // Puts every tile drawn so far on the device; needed only before painting otherwise.
    void Flush();

    // True when opaque 32-bit tiles are copied straight into the device's pixels.
    bool IsDirect() const { return FBits != nullptr; }
    // Device pixels per logical pixel of the painter's device.
    double Ratio() const { return FFrame.Ratio; }
    // The paint box in device pixels.
    QSize DeviceSize() const { return FFrame.Size; }

  private:
    void DrawWithPainter(int X, int Y, const QImage &ATile);
    bool Defer(qint64 ALeft, qint64 ATop, const QImage &ATile);
    bool Place(qint64 ALeft, qint64 ATop);
    void FlushUnder(qint64 ALeft, qint64 ATop, int AWidth, int AHeight);
    void Copy(qint64 ALeft, qint64 ATop, const QImage &ATile);

    QPainter &FPainter;
    TDeviceFrame FFrame;
    int FWidth; // the paint box in device pixels
    int FHeight;
    bool FClipSet = false;

    // The direct copy: the device's pixels, the translation from paint-box to device
    // coordinates, and the device rectangles this canvas may write to (the paint box within
    // the image, the painter's clip and the system clip) with their bounding rectangle.
    uchar *FBits = nullptr;
    qsizetype FBytesPerLine = 0;
    int FDX = 0;
    int FDY = 0;
    QList<QRect> FRects;
    qint64 FBoundsLeft = 0;
    qint64 FBoundsTop = 0;
    qint64 FBoundsRight = 0;
    qint64 FBoundsBottom = 0;

    // Tiles of one size on one grid are collected and copied row by row of the device at Flush:
    // a frame written from top to bottom is much faster than one written tile by tile, column
    // by column. FGrid holds, per grid place, 0 or 1 + the index of its tile in FTiles.
    bool FGridActive = false;
    int FTileWidth = 0;
    int FTileHeight = 0;
    qint64 FGridX = 0;
    qint64 FGridY = 0;
    qint64 FColumns = 0;
    qint64 FRows = 0;
    std::vector<uint16_t> FGrid;
    std::vector<QImage> FTiles;
    std::vector<const uchar *> FTileBits;
    // Per tile, 1-based, the pixel row that Flush copies next.
    std::vector<const uchar *> FSources;
    const uchar *FLastTileBits = nullptr;
    uint16_t FLastTile = 0;
    // The last place set, so that the next one down the column needs no division.
    qint64 FLastLeft = 0;
    qint64 FLastTop = 0;
    qint64 FLastColumn = 0;
    qint64 FLastRow = 0;
};
