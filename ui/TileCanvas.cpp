// Draws tiles with plain row copies when the painter paints an ordinary 32-bit image.
#include "TileCanvas.h"

#include "FieldView.h"
#include "TileSets.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

bool IsWholeOffset(qreal AValue) {
    return std::isfinite(AValue) && AValue == std::floor(AValue) && std::abs(AValue) <= (1 << 30);
}

constexpr qint64 MaxGridPlaces = qint64(1) << 20;

// The tiles of one row of the grid, one pixel row of them; a known width turns each copy into
// a few moves.
template <size_t KBytes>
void CopyTileRow(uchar *ATarget, const uint16_t *ACells, const uchar *const *ASources, qint64 AFrom,
                 qint64 ATo, size_t ABytes) {
    for (qint64 C = AFrom; C < ATo; ++C, ATarget += ABytes)
        if (const uint16_t Tile = ACells[C])
            std::memcpy(ATarget, ASources[Tile], KBytes ? KBytes : ABytes);
}

using TCopyTileRow = void (*)(uchar *, const uint16_t *, const uchar *const *, qint64, qint64,
                              size_t);

// The copy for tiles of ABytes a row: each tile size a player chooses has its width built in.
template <size_t... KIndex>
TCopyTileRow CopyTileRowFor(size_t ABytes, std::index_sequence<KIndex...>) {
    TCopyTileRow Copy = CopyTileRow<0>;
    ((ABytes == size_t(MoxTiles::Sizes[KIndex]) * 4
          ? void(Copy = CopyTileRow<size_t(MoxTiles::Sizes[KIndex]) * 4>)
          : void()),
     ...);
    return Copy;
}

TCopyTileRow CopyTileRowFor(size_t ABytes) {
    return CopyTileRowFor(ABytes, std::make_index_sequence<MoxTiles::Sizes.size()>());
}

} // namespace

TDeviceFrame DeviceFrameOf(const QPainter &APainter, int AWidth, int AHeight) {
    TDeviceFrame Frame;
    // The device that receives the pixels: a widget's painter may be redirected into an image
    // of another ratio (render()). A painter never scales a device up for a ratio below 1.
    const QPaintEngine *Engine = APainter.paintEngine();
    const QPaintDevice *Device =
        Engine && Engine->paintDevice() ? Engine->paintDevice() : APainter.device();
    if (Device && Device->devType() != QInternal::Printer)
        Frame.Ratio = std::max<qreal>(1, Device->devicePixelRatio());
    const double R = Frame.Ratio;
    const QTransform T = APainter.deviceTransform();
    const double X = T.dx();
    const double Y = T.dy();
    Frame.Whole = T.type() <= QTransform::TxScale && qFuzzyCompare(T.m11(), R) &&
                  qFuzzyCompare(T.m22(), R) && IsWholeOffset(std::floor(X)) &&
                  IsWholeOffset(std::floor(Y)) && IsWholeOffset(std::floor(X + AWidth * R)) &&
                  IsWholeOffset(std::floor(Y + AHeight * R));
    // At ratio 1 a painter moved by part of a pixel cannot be copied to whole pixels.
    if (R == 1 && (!IsWholeOffset(X) || !IsWholeOffset(Y)))
        Frame.Whole = false;
    if (!Frame.Whole) {
        Frame.Size = QSize(std::max(0, int(AWidth * R)), std::max(0, int(AHeight * R)));
        return Frame;
    }
    // qRound, as Qt maps the edges of the area a widget may paint.
    const auto Edge = [](double AValue) { return int(std::floor(AValue + 0.5)); };
    Frame.Origin = QPoint(Edge(X), Edge(Y));
    Frame.Size = QSize(std::max(0, Edge(X + std::max(AWidth, 0) * R) - Frame.Origin.x()),
                       std::max(0, Edge(Y + std::max(AHeight, 0) * R) - Frame.Origin.y()));
    return Frame;
}

void PaintInDevicePixels(QPainter &APainter, const TDeviceFrame &AFrame) {
    if (AFrame.Ratio == 1)
        return;
    if (!AFrame.Whole) {
        APainter.scale(1 / AFrame.Ratio, 1 / AFrame.Ratio);
        return;
    }
    // The world transform that, followed by the rest of the painter's transform, is a plain
    // move to the origin.
    const QTransform Device = APainter.deviceTransform();
    APainter.setWorldTransform(QTransform::fromTranslate(AFrame.Origin.x(), AFrame.Origin.y()) *
                               Device.inverted() * APainter.worldTransform());
}

TCanvas::TCanvas(QPainter &APainter, int AWidth, int AHeight, bool AAllowDirect)
    : FPainter(APainter), FFrame(DeviceFrameOf(APainter, AWidth, AHeight)),
      FWidth(FFrame.Size.width()), FHeight(FFrame.Size.height()) {
    if (!AAllowDirect || !APainter.isActive() || !FFrame.Whole)
        return;
    QPaintEngine *Engine = APainter.paintEngine();
    if (!Engine || Engine->type() != QPaintEngine::Raster)
        return;
    // A widget's painter is redirected into its window's backing store; the engine knows the
    // image that really receives the pixels.
    QPaintDevice *Device = Engine->paintDevice();
    if (!Device || Device->devType() != QInternal::Image)
        return;
    QImage *Image = static_cast<QImage *>(Device);
    switch (Image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        return;
    }
    // A shared image would be copied by bits(), and we would write into the copy.
    if (std::max<qreal>(1, Image->devicePixelRatio()) != FFrame.Ratio || !Image->isDetached())
        return;
    if (APainter.opacity() != 1.0)
        return;
    // An opaque tile looks the same whether it is blended over or copied.
    const QPainter::CompositionMode Mode = APainter.compositionMode();
    if (Mode != QPainter::CompositionMode_SourceOver && Mode != QPainter::CompositionMode_Source)
        return;
    const int DX = FFrame.Origin.x();
    const int DY = FFrame.Origin.y();

    // The paint box in device pixels, cut to the image: never a pixel outside the box's area.
    const qint64 Left = std::max<qint64>(DX, 0);
    const qint64 Top = std::max<qint64>(DY, 0);
    const qint64 Right = std::min<qint64>(qint64(DX) + FWidth, Image->width());
    const qint64 Bottom = std::min<qint64>(qint64(DY) + FHeight, Image->height());
    QRegion Allowed;
    if (Left < Right && Top < Bottom)
        Allowed = QRect(int(Left), int(Top), int(Right - Left), int(Bottom - Top));
    // An empty system clip means there is none.
    const QRegion SystemClip = Engine->systemClip();
    if (!SystemClip.isEmpty())
        Allowed &= SystemClip;
    if (APainter.hasClipping()) {
        // clipRegion() only approximates a clip path, so only a clip that is exactly one
        // rectangle (or nothing) is copied by hand; anything else is left to the painter.
        const QRegion Clip = APainter.clipRegion();
        const QRectF Bounds = APainter.clipBoundingRect();
        if (Clip.rectCount() > 1)
            return;
        if (Clip.rectCount() == 1 && QRectF(Clip.boundingRect()) != Bounds)
            return;
        if (Clip.isEmpty() && !Bounds.isEmpty())
            return;
        // Mapped to device pixels as the painter maps it.
        Allowed &= APainter.deviceTransform().map(Clip);
    }

    FRects = QList<QRect>(Allowed.begin(), Allowed.end());
    const QRect Bounds = Allowed.boundingRect();
    FBoundsLeft = Bounds.left();
    FBoundsTop = Bounds.top();
    FBoundsRight = FBoundsLeft + Bounds.width();
    FBoundsBottom = FBoundsTop + Bounds.height();
    FDX = DX;
    FDY = DY;
    FBytesPerLine = Image->bytesPerLine();
    FBits = Image->bits();
}

TCanvas::~TCanvas() {
    Flush();
    if (FClipSet)
        FPainter.restore();
}

void TCanvas::Draw(int X, int Y, const QImage &ATile) {
    if (!FBits) {
        DrawWithPainter(X, Y, ATile);
        return;
    }
    const qint64 Left = qint64(X) + FDX;
    const qint64 Top = qint64(Y) + FDY;
    // The common case, a tile already collected: its data cannot have changed, since we hold a
    // copy of it.
    const uchar *Bits = ATile.constBits();
    if (FGridActive && Bits) {
        if (Bits != FLastTileBits) {
            const auto Found = std::find(FTileBits.begin(), FTileBits.end(), Bits);
            if (Found != FTileBits.end()) {
                FLastTileBits = Bits;
                FLastTile = uint16_t(Found - FTileBits.begin() + 1);
            }
        }
        if (Bits == FLastTileBits && Place(Left, Top))
            return;
    }
    const bool Opaque = ATile.format() == QImage::Format_RGB32 && ATile.devicePixelRatio() == 1.0;
    if (Opaque && Defer(Left, Top, ATile))
        return;
    // Off the grid: the collected tiles below this one go first, the others may wait.
    FlushUnder(Left, Top, ATile.width(), ATile.height());
    if (Opaque)
        Copy(Left, Top, ATile);
    else
        DrawWithPainter(X, Y, ATile);
}

void TCanvas::FlushUnder(qint64 ALeft, qint64 ATop, int AWidth, int AHeight) {
    if (!FGridActive || AWidth <= 0 || AHeight <= 0)
        return;
    const qint64 FirstColumn = std::max<qint64>(FloorDiv(ALeft - FGridX, FTileWidth), 0);
    const qint64 LastColumn =
        std::min<qint64>(FloorDiv(ALeft + AWidth - 1 - FGridX, FTileWidth), FColumns - 1);
    const qint64 FirstRow = std::max<qint64>(FloorDiv(ATop - FGridY, FTileHeight), 0);
    const qint64 LastRow =
        std::min<qint64>(FloorDiv(ATop + AHeight - 1 - FGridY, FTileHeight), FRows - 1);
    for (qint64 Row = FirstRow; Row <= LastRow; ++Row)
        for (qint64 Column = FirstColumn; Column <= LastColumn; ++Column) {
            uint16_t &Tile = FGrid[size_t(Row * FColumns + Column)];
            if (Tile) {
                Copy(FGridX + Column * FTileWidth, FGridY + Row * FTileHeight, FTiles[Tile - 1]);
                Tile = 0;
            }
        }
}

bool TCanvas::Place(qint64 ALeft, qint64 ATop) {
    // A tile outside every writable rectangle changes nothing.
    if (ALeft >= FBoundsRight || ALeft + FTileWidth <= FBoundsLeft || ATop >= FBoundsBottom ||
        ATop + FTileHeight <= FBoundsTop)
        return true;
    // The paint loop goes down one column after the other: the place below the last one needs
    // no division.
    qint64 Column = FLastColumn;
    if (ALeft != FLastLeft) {
        if ((ALeft - FGridX) % FTileWidth != 0)
            return false;
        Column = (ALeft - FGridX) / FTileWidth;
    }
    qint64 Row = FLastRow + 1;
    if (ATop != FLastTop + FTileHeight) {
        if ((ATop - FGridY) % FTileHeight != 0)
            return false;
        Row = (ATop - FGridY) / FTileHeight;
    }
    FLastLeft = ALeft;
    FLastColumn = Column;
    FLastTop = ATop;
    FLastRow = Row;
    FGrid[size_t(Row * FColumns + Column)] = FLastTile;
    return true;
}

bool TCanvas::Defer(qint64 ALeft, qint64 ATop, const QImage &ATile) {
    if (FBoundsLeft >= FBoundsRight || FBoundsTop >= FBoundsBottom)
        return true;
    const int Width = ATile.width();
    const int Height = ATile.height();
    if (!FGridActive) {
        // The grid's first place starts at or left of and above the bounds, aligned with the tile.
        FTileWidth = Width;
        FTileHeight = Height;
        FGridX = FBoundsLeft - (FBoundsLeft - ALeft) % Width;
        if (FGridX > FBoundsLeft)
            FGridX -= Width;
        FGridY = FBoundsTop - (FBoundsTop - ATop) % Height;
        if (FGridY > FBoundsTop)
            FGridY -= Height;
        FColumns = FloorDiv(FBoundsRight - 1 - FGridX, Width) + 1;
        FRows = FloorDiv(FBoundsBottom - 1 - FGridY, Height) + 1;
        // Tiny tiles would need a huge grid: they are copied one by one instead.
        if (FColumns * FRows > MaxGridPlaces)
            return false;
        FGrid.assign(size_t(FColumns * FRows), 0);
        FTiles.clear();
        FTileBits.clear();
        FLastTileBits = nullptr;
        FLastLeft = FLastTop = std::numeric_limits<qint64>::min() / 2;
        FGridActive = true;
    } else if (Width != FTileWidth || Height != FTileHeight) {
        return false;
    }
    const uchar *Bits = ATile.constBits();
    auto Found = std::find(FTileBits.begin(), FTileBits.end(), Bits);
    if (Found == FTileBits.end()) {
        // Holding a copy keeps the pixels alive and unchanged until they are copied.
        if (FTiles.size() >= 1024)
            return false;
        // Flush must not allocate: it runs in the destructor.
        FSources.resize(FTiles.size() + 2);
        FTiles.push_back(ATile);
        FTileBits.push_back(Bits);
        Found = FTileBits.end() - 1;
    }
    FLastTileBits = Bits;
    FLastTile = uint16_t(Found - FTileBits.begin() + 1);
    return Place(ALeft, ATop);
}

void TCanvas::Flush() {
    if (!FGridActive)
        return;
    FGridActive = false;
    const uchar **Sources = FSources.data();
    const size_t TileBytes = size_t(FTileWidth) * 4;
    const TCopyTileRow CopyRow = CopyTileRowFor(TileBytes);
    for (const QRect &Rect : FRects) {
        const qint64 RectLeft = Rect.left();
        const qint64 RectRight = RectLeft + Rect.width();
        const qint64 FirstColumn = (RectLeft - FGridX) / FTileWidth;
        const qint64 LastColumn = (RectRight - 1 - FGridX) / FTileWidth;
        // Whole tiles between the two columns that the rectangle may cut.
        const qint64 FullFrom = FirstColumn + 1;
        const qint64 FullTo = std::max(FullFrom, LastColumn);
        for (qint64 Y = Rect.top(); Y < qint64(Rect.top()) + Rect.height(); ++Y) {
            const qint64 GridRow = (Y - FGridY) / FTileHeight;
            const qint64 TileRow = Y - FGridY - GridRow * FTileHeight;
            for (size_t I = 0; I < FTiles.size(); ++I)
                Sources[I + 1] = FTiles[I].constBits() + TileRow * FTiles[I].bytesPerLine();
            const uint16_t *Cells = FGrid.data() + GridRow * FColumns;
            uchar *Line = FBits + Y * FBytesPerLine;
            const auto CopyCut = [&](qint64 AColumn) {
                const uint16_t Tile = Cells[AColumn];
                if (!Tile)
                    return;
                const qint64 TileLeft = FGridX + AColumn * FTileWidth;
                const qint64 X0 = std::max(TileLeft, RectLeft);
                const qint64 X1 = std::min(TileLeft + FTileWidth, RectRight);
                std::memcpy(Line + X0 * 4, Sources[Tile] + (X0 - TileLeft) * 4,
                            size_t(X1 - X0) * 4);
            };
            CopyCut(FirstColumn);
            uchar *Target = Line + (FGridX + FullFrom * FTileWidth) * 4;
            CopyRow(Target, Cells, Sources, FullFrom, FullTo, TileBytes);
            if (LastColumn > FirstColumn)
                CopyCut(LastColumn);
        }
    }
}

void TCanvas::Copy(qint64 ALeft, qint64 ATop, const QImage &ATile) {
    const qint64 Right = ALeft + ATile.width();
    const qint64 Bottom = ATop + ATile.height();
    const qsizetype SourceBytesPerLine = ATile.bytesPerLine();
    for (const QRect &Rect : FRects) {
        const qint64 X0 = std::max<qint64>(ALeft, Rect.left());
        const qint64 X1 = std::min<qint64>(Right, qint64(Rect.left()) + Rect.width());
        const qint64 Y0 = std::max<qint64>(ATop, Rect.top());
        const qint64 Y1 = std::min<qint64>(Bottom, qint64(Rect.top()) + Rect.height());
        if (X0 >= X1 || Y0 >= Y1)
            continue;
        const size_t RowBytes = size_t(X1 - X0) * 4;
        const uchar *Source =
            ATile.constBits() + (Y0 - ATop) * SourceBytesPerLine + (X0 - ALeft) * 4;
        uchar *Target = FBits + Y0 * FBytesPerLine + X0 * 4;
        for (qint64 Row = Y0; Row < Y1; ++Row) {
            std::memcpy(Target, Source, RowBytes);
            Source += SourceBytesPerLine;
            Target += FBytesPerLine;
        }
    }
}

void TCanvas::DrawWithPainter(int X, int Y, const QImage &ATile) {
    if (!FClipSet) {
        FPainter.save();
        PaintInDevicePixels(FPainter, FFrame);
        FPainter.setClipRect(QRect(0, 0, FWidth, FHeight), Qt::IntersectClip);
        FClipSet = true;
    }
    // A tile's own ratio would scale it: it is drawn as device pixels.
    if (ATile.devicePixelRatio() != 1.0) {
        QImage Plain = ATile;
        Plain.setDevicePixelRatio(1.0);
        FPainter.drawImage(X, Y, Plain);
        return;
    }
    FPainter.drawImage(X, Y, ATile);
}
