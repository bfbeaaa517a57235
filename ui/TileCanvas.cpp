// Draws tiles with plain row copies when the painter paints an ordinary 32-bit image.
#include "TileCanvas.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool IsWholeOffset(qreal AValue) {
    return std::isfinite(AValue) && AValue == std::floor(AValue) && std::abs(AValue) <= (1 << 30);
}

} // namespace

TCanvas::TCanvas(QPainter &APainter, int AWidth, int AHeight, bool AAllowDirect)
    : FPainter(APainter), FWidth(std::max(AWidth, 0)), FHeight(std::max(AHeight, 0)) {
    if (!AAllowDirect || !APainter.isActive())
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
    if (Image->devicePixelRatio() != 1.0 || !Image->isDetached())
        return;
    if (APainter.opacity() != 1.0)
        return;
    // An opaque tile looks the same whether it is blended over or copied.
    const QPainter::CompositionMode Mode = APainter.compositionMode();
    if (Mode != QPainter::CompositionMode_SourceOver && Mode != QPainter::CompositionMode_Source)
        return;
    const QTransform Transform = APainter.deviceTransform();
    if (Transform.type() > QTransform::TxTranslate || !IsWholeOffset(Transform.dx()) ||
        !IsWholeOffset(Transform.dy()))
        return;
    const int DX = static_cast<int>(Transform.dx());
    const int DY = static_cast<int>(Transform.dy());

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
        Allowed &= Clip.translated(DX, DY);
    }

    FRects = QList<QRect>(Allowed.begin(), Allowed.end());
    FDX = DX;
    FDY = DY;
    FBytesPerLine = Image->bytesPerLine();
    FBits = Image->bits();
}

TCanvas::~TCanvas() {
    if (FClipSet)
        FPainter.restore();
}

void TCanvas::Draw(int X, int Y, const QImage &ATile) {
    if (!FBits || ATile.format() != QImage::Format_RGB32 || ATile.devicePixelRatio() != 1.0) {
        DrawWithPainter(X, Y, ATile);
        return;
    }
    const qint64 Left = qint64(X) + FDX;
    const qint64 Top = qint64(Y) + FDY;
    const qint64 Right = Left + ATile.width();
    const qint64 Bottom = Top + ATile.height();
    const qsizetype SourceBytesPerLine = ATile.bytesPerLine();
    for (const QRect &Rect : FRects) {
        const qint64 X0 = std::max<qint64>(Left, Rect.left());
        const qint64 X1 = std::min<qint64>(Right, qint64(Rect.left()) + Rect.width());
        const qint64 Y0 = std::max<qint64>(Top, Rect.top());
        const qint64 Y1 = std::min<qint64>(Bottom, qint64(Rect.top()) + Rect.height());
        if (X0 >= X1 || Y0 >= Y1)
            continue;
        const size_t RowBytes = size_t(X1 - X0) * 4;
        const uchar *Source = ATile.constBits() + (Y0 - Top) * SourceBytesPerLine + (X0 - Left) * 4;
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
        FPainter.setClipRect(QRect(0, 0, FWidth, FHeight), Qt::IntersectClip);
        FClipSet = true;
    }
    FPainter.drawImage(X, Y, ATile);
}
