// Where the field view draws its tiles: an unscaled copy per cell, clipped to the paint box.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>

class QPainter;

class TCanvas {
  public:
    // APainter paints the paint box; AWidth x AHeight is its size (the clip). With AAllowDirect
    // false every tile goes through QPainter::drawImage, which tests use as the reference.
    TCanvas(QPainter &APainter, int AWidth, int AHeight, bool AAllowDirect = true);
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    // Copies ATile unscaled with its top-left at (X, Y) in paint-box coordinates, clipped to the
    // paint box.
    void Draw(int X, int Y, const QImage &ATile);

    // True when opaque 32-bit tiles are copied straight into the device's pixels.
    bool IsDirect() const { return FBits != nullptr; }

  private:
    void DrawWithPainter(int X, int Y, const QImage &ATile);

    QPainter &FPainter;
    int FWidth;
    int FHeight;
    bool FClipSet = false;

    // The direct copy: the device's pixels, the translation from paint-box to device
    // coordinates, and the device rectangles this canvas may write to (the paint box within
    // the image, the painter's clip and the system clip).
    uchar *FBits = nullptr;
    qsizetype FBytesPerLine = 0;
    int FDX = 0;
    int FDY = 0;
    QList<QRect> FRects;
};
