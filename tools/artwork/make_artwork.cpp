// Draws the game's artwork (tiles, banner, application icon) and writes it below a given folder.
//
// Usage: mox_artwork <repository root>
// Writes images/<P>x<P>/{0..9,A,B}.bmp for every shipped tile set, images/banner.png,
// images/banner_strip.png and their twice-as-large @2x twins, app/icons/mox-<S>.png,
// app/icons/mox.svg and app/icons/Mox.ico. The tiles are drawn pixel by pixel with integer geometry
// so that every size is crisp and the output does not depend on fonts.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TileSets.h"

namespace {

// Every shipped set: the tile sizes and their device sizes at the common display scales.
constexpr auto &TileSets = MoxTiles::Sets;
// The icon's bitmaps: the sizes of the freedesktop icon theme's common ones; the Windows icon
// group holds five of them, largest first.
const int IconSizes[] = {256, 128, 64, 48, 32, 24, 16};
const int IcoSizes[] = {256, 128, 64, 32, 16};
const char TileChars[] = "0123456789AB";

const QColor Face(0xC0, 0xC0, 0xC0);
const QColor Light(0xFF, 0xFF, 0xFF);
const QColor Shadow(0x80, 0x80, 0x80);
const QColor Grid(0x80, 0x80, 0x80);
const QColor OpenedBomb(0xFF, 0x00, 0x00);
const QColor FlagRed(0xE0, 0x00, 0x00);

// The traditional colours of the neighbour counts 1 to 8.
const QColor DigitColours[9] = {
    QColor(),                 // 0 has no digit
    QColor(0x00, 0x00, 0xFF), // blue
    QColor(0x00, 0x80, 0x00), // green
    QColor(0xFF, 0x00, 0x00), // red
    QColor(0x00, 0x00, 0x80), // navy
    QColor(0x80, 0x00, 0x00), // maroon
    QColor(0x00, 0x80, 0x80), // teal
    QColor(0x00, 0x00, 0x00), // black
    QColor(0x80, 0x80, 0x80), // grey
};

// Digits 1 to 8 on a 7 x 8 grid with strokes two cells thick, the chunky look of the classic game.
const char *const Glyphs[9][8] = {
    {},
    {"..###..", ".####..", "...##..", "...##..", "...##..", "...##..", ".######", ".######"},
    {".#####.", "#######", "##...##", "....###", "..####.", ".###...", "#######", "#######"},
    {"######.", "#######", ".....##", "..####.", "..####.", ".....##", "#######", "######."},
    {"...###.", "..####.", ".##.##.", "##..##.", "#######", "#######", "....##.", "....##."},
    {"#######", "#######", "##.....", "######.", "#######", ".....##", "#######", "######."},
    {".######", "#######", "##.....", "######.", "#######", "##...##", "#######", ".#####."},
    {"#######", "#######", ".....##", "....##.", "...##..", "..##...", "..##...", "..##..."},
    {".#####.", "#######", "##...##", ".#####.", "#######", "##...##", "#######", ".#####."},
};
const int GlyphColumns = 7;
const int GlyphRows = 8;

// Sets every pixel of the tile whose centre satisfies Inside; keeps edges hard at every size.
void FillWhere(QImage &AImage, const QColor &AColour,
               const std::function<bool(double, double)> &AInside) {
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AInside(x + 0.5, y + 0.5))
                AImage.setPixelColor(x, y, AColour);
}

int GridLineWidth(int ASize) {
    return std::max(1, ASize / 32);
}
int BevelWidth(int ASize) {
    return std::max(2, ASize / 8);
}

// An open cell: flat face with the grid line on its top and left edge.
QImage OpenTile(int ASize, const QColor &AFace) {
    QImage image(ASize, ASize, QImage::Format_RGB888);
    image.fill(AFace);
    const int g = GridLineWidth(ASize);
    FillWhere(image, Grid, [g](double x, double y) { return x < g || y < g; });
    return image;
}

// A covered cell: raised face, light on the top and left, shadow on the bottom and right,
// the two meeting on the diagonal in the other corners.
QImage CoveredTile(int ASize) {
    QImage image(ASize, ASize, QImage::Format_RGB888);
    image.fill(Face);
    const int b = BevelWidth(ASize);
    const int last = ASize - 1;
    for (int y = 0; y < ASize; ++y)
        for (int x = 0; x < ASize; ++x) {
            const bool light = (y < b || x < b) && x + y < last;
            const bool dark = (y >= ASize - b || x >= ASize - b) && !light;
            if (light)
                image.setPixel(x, y, Light.rgb());
            else if (dark)
                image.setPixel(x, y, Shadow.rgb());
        }
    return image;
}

// The thickness of a digit's strokes (two glyph cells): size / 8, halves rounded up.
int StrokeWidth(int ASize) {
    return (ASize + 4) / 8;
}

void DrawDigit(QImage &AImage, int ADigit) {
    const int size = AImage.width();
    const int g = GridLineWidth(size);
    // Glyph cells alternate w/2 and w - w/2 pixels (w the stroke width), so any two neighbouring
    // cells make one stroke of exactly w pixels in both directions at every size; cells of
    // size / 16 pixels would give strokes of two widths wherever size / 8 is not whole. At 16,
    // 24, 32, 48 and 64 these are the edges floor(i * size / 16) the shipped sets were drawn with.
    const int stroke = StrokeWidth(size);
    auto edge = [stroke](int i) { return i / 2 * stroke + i % 2 * (stroke / 2); };
    const int w = edge(GlyphColumns);
    const int h = edge(GlyphRows);
    const int x0 = g + (size - g - w) / 2;
    const int y0 = g + (size - g - h) / 2;
    const QColor colour = DigitColours[ADigit];
    for (int r = 0; r < GlyphRows; ++r)
        for (int c = 0; c < GlyphColumns; ++c)
            if (Glyphs[ADigit][r][c] == '#')
                for (int y = y0 + edge(r); y < y0 + edge(r + 1); ++y)
                    for (int x = x0 + edge(c); x < x0 + edge(c + 1); ++x)
                        AImage.setPixelColor(x, y, colour);
}

// The mine of an opened bomb: a black ball with eight spikes and a white glint.
void DrawMine(QImage &AImage) {
    const int size = AImage.width();
    const int g = GridLineWidth(size);
    const int area = size - g;
    const double c = g + area / 2.0;
    int spike = size / 16;
    // A line centred on the tile needs the parity of the area to stay symmetric.
    if ((spike % 2) != (area % 2))
        ++spike;
    const double radius = 0.27 * size;
    const double reach = 0.40 * size;
    const double diagonalReach = 0.31 * size;
    const QColor black(0, 0, 0);
    FillWhere(AImage, black, [=](double x, double y) {
        const double dx = x - c, dy = y - c;
        if (dx * dx + dy * dy <= radius * radius)
            return true;
        if (std::abs(dx) < spike / 2.0 && std::abs(dy) <= reach)
            return true;
        if (std::abs(dy) < spike / 2.0 && std::abs(dx) <= reach)
            return true;
        const double m = std::max(std::abs(dx), std::abs(dy));
        return std::abs(std::abs(dx) - std::abs(dy)) < spike / 2.0 + 0.01 && m <= diagonalReach;
    });
    const int glint = std::max(2, size / 9);
    const int gx = static_cast<int>(std::floor(c - radius * 0.45 - glint / 2.0));
    for (int y = gx; y < gx + glint; ++y)
        for (int x = gx; x < gx + glint; ++x)
            AImage.setPixelColor(x, y, Light);
}

// A red flag on a black pole with a two-step foot, on the raised face.
void DrawFlag(QImage &AImage) {
    const int size = AImage.width();
    const double s = size;
    int pole = std::max(1, size / 16);
    if ((pole % 2) != (size % 2))
        ++pole;
    const double poleX = s * 0.58;
    const double poleTop = std::round(s * 0.17);
    const double poleBottom = std::round(s * 0.72);
    const double flagBottom = std::round(s * 0.53);
    const double tip = std::round(s * 0.19);
    const double poleLeft = std::round(poleX - pole / 2.0);
    const QColor black(0, 0, 0);
    FillWhere(AImage, FlagRed, [=](double x, double y) {
        if (x >= poleLeft || y < poleTop || y >= flagBottom)
            return false;
        // The triangle narrows from the pole to its tip at mid height.
        const double mid = (poleTop + flagBottom) / 2.0;
        const double half = (flagBottom - poleTop) / 2.0 * (x - tip) / (poleLeft - tip);
        return x >= tip && std::abs(y - mid) <= half;
    });
    FillWhere(AImage, black, [=](double x, double y) {
        if (x >= poleLeft && x < poleLeft + pole && y >= poleTop && y < poleBottom)
            return true;
        const double foot1 = std::round(s * 0.12), foot2 = std::round(s * 0.22);
        const double step = std::max(1.0, std::round(s * 0.07));
        const double centre = poleLeft + pole / 2.0;
        if (y >= poleBottom && y < poleBottom + step && std::abs(x - centre) < foot1)
            return true;
        return y >= poleBottom + step && y < poleBottom + 2 * step && std::abs(x - centre) < foot2;
    });
}

QImage Tile(int AIndex, int ASize) {
    if (AIndex <= 8) {
        QImage image = OpenTile(ASize, Face);
        if (AIndex > 0)
            DrawDigit(image, AIndex);
        return image;
    }
    if (AIndex == 9) {
        QImage image = OpenTile(ASize, OpenedBomb);
        DrawMine(image);
        return image;
    }
    QImage image = CoveredTile(ASize);
    if (AIndex == 11)
        DrawFlag(image);
    return image;
}

// The bomb is described once, as shapes on a 256-unit canvas, and drawn by two back-ends: a
// QPainter for the bitmaps (icons, banner) and SVG for the scalable icon, so all show one bomb.
struct TGradientStop {
    double At;
    QColor Colour;
};
// A flat colour, or a gradient in the shape's own coordinates: linear from From to To, or radial
// around From with Radius and its focal point at To.
struct TPaint {
    enum { Flat, Linear, Radial } Kind = Flat;
    QColor Colour;
    QPointF From, To;
    double Radius = 0;
    std::vector<TGradientStop> Stops;
};
// An ellipse, a rounded rectangle, a polygon or one cubic curve (only ever stroked), placed by
// Transform (a translation and a rotation).
struct TShape {
    enum { Ellipse, RoundedRect, Polygon, Curve } Kind = Ellipse;
    QPointF Centre;
    double RadiusX = 0, RadiusY = 0;
    QRectF Rect;
    double Corner = 0;
    QPolygonF Points; // the polygon's corners, or the curve's start, two controls and end
    QPointF Offset;   // the translation, then
    double Angle = 0; // the rotation in degrees
};

class TBombCanvas {
  public:
    virtual ~TBombCanvas() = default;
    virtual void Fill(const TShape &AShape, const TPaint &APaint) = 0;
    // A line of AWidth along the outline, round at its ends and corners.
    virtual void Stroke(const TShape &AShape, const QColor &AColour, double AWidth) = 0;
};

TShape EllipseShape(QPointF ACentre, double ARadiusX, double ARadiusY) {
    TShape shape;
    shape.Centre = ACentre;
    shape.RadiusX = ARadiusX;
    shape.RadiusY = ARadiusY;
    return shape;
}

TPaint FlatPaint(const QColor &AColour) {
    TPaint paint;
    paint.Colour = AColour;
    return paint;
}

// The light rim around the ball, cap and fuse, so that the black bomb stands out on a dark
// panel as well as on a light one.
const QColor Rim(0xF4, 0xF4, 0xF4);

// The bomb drawn for a picture of ASize pixels: a black ball, its metal cap, a fuse and the
// flame. Thin lines vanish when scaled down: the fuse keeps at least about a pixel and the rim
// about one and a half, and the flame grows at the small sizes. At 256 (and in SVG) every
// measure is the canvas's own.
void PaintBomb(TBombCanvas &ACanvas, double ASize, bool AWithRim) {
    const double unit = 256.0 / ASize;
    const QPointF ball(112, 150);
    const double radius = 92;
    const double rim = AWithRim ? std::max(8.0, 1.6 * unit) : 0;
    // Where the rim would leave the canvas (the small sizes), the bomb shrinks about its ball.
    const double k = std::min({1.0, (256 - ball.y() - rim) / radius, (ball.x() - rim) / radius});
    const auto at = [&](double x, double y) { return ball + k * (QPointF(x, y) - ball); };

    TShape fuse;
    fuse.Kind = TShape::Curve;
    fuse.Points << at(174, 88) << at(196, 52) << at(238, 78) << at(224, 28);
    const double fuseWidth = std::max(12.0 * k, 1.3 * unit);

    TShape cap;
    cap.Kind = TShape::RoundedRect;
    cap.Offset = at(170, 92);
    cap.Angle = 45;
    cap.Rect = QRectF(-26 * k, -20 * k, 52 * k, 34 * k);
    cap.Corner = 5 * k;
    TPaint metal;
    metal.Kind = TPaint::Linear;
    metal.From = QPointF(-26 * k, 0);
    metal.To = QPointF(26 * k, 0);
    metal.Stops = {{0, QColor(0x2A, 0x2A, 0x2A)},
                   {0.4, QColor(0x70, 0x70, 0x70)},
                   {1, QColor(0x1A, 0x1A, 0x1A)}};

    const TShape body = EllipseShape(ball, radius * k, radius * k);
    TPaint shade;
    shade.Kind = TPaint::Radial;
    shade.From = ball;
    shade.Radius = radius * k;
    shade.To = at(76, 112);
    shade.Stops = {{0, QColor(0x6E, 0x6E, 0x74)},
                   {0.35, QColor(0x2C, 0x2C, 0x30)},
                   {1, QColor(0x05, 0x05, 0x05)}};

    if (rim > 0) {
        ACanvas.Stroke(fuse, Rim, fuseWidth + 2 * rim);
        ACanvas.Stroke(cap, Rim, 2 * rim);
        ACanvas.Stroke(body, Rim, 2 * rim);
    }
    ACanvas.Stroke(fuse, QColor(0x8B, 0x5A, 0x2B), fuseWidth);
    ACanvas.Fill(cap, metal);
    ACanvas.Fill(body, shade);
    // Glint on the ball.
    ACanvas.Fill(EllipseShape(at(78, 112), 17 * k, 12 * k), FlatPaint(QColor(255, 255, 255, 150)));

    // Flame: a star of orange points around a yellow heart.
    const QPointF spark = at(224, 26);
    const double grow = k * std::max(1.0, 48.0 / ASize * 1.0 + 0.6); // bigger at the small sizes
    auto star = [&](double AOuter, double AInner, int APoints) {
        TShape shape;
        shape.Kind = TShape::Polygon;
        for (int i = 0; i < 2 * APoints; ++i) {
            const double r = (i % 2 == 0) ? AOuter : AInner;
            const double a = M_PI * i / APoints - M_PI / 2;
            shape.Points << spark + QPointF(r * std::cos(a), r * std::sin(a));
        }
        return shape;
    };
    ACanvas.Fill(star(28 * grow, 11 * grow, 8), FlatPaint(QColor(0xFF, 0x6A, 0x00)));
    ACanvas.Fill(star(17 * grow, 7 * grow, 8), FlatPaint(QColor(0xFF, 0xD8, 0x00)));
    ACanvas.Fill(EllipseShape(spark, 5 * grow, 5 * grow), FlatPaint(QColor(0xFF, 0xFF, 0xE0)));
}

// The bitmaps' back-end: the canvas scaled to ASize pixels, antialiased.
class TPainterCanvas : public TBombCanvas {
  public:
    TPainterCanvas(QPainter &APainter, double ASize) : FPainter(APainter), FSize(ASize) {}

    void Fill(const TShape &AShape, const TPaint &APaint) override {
        Begin(AShape);
        FPainter.setPen(Qt::NoPen);
        FPainter.setBrush(Brush(APaint));
        FPainter.drawPath(Path(AShape));
        FPainter.restore();
    }

    void Stroke(const TShape &AShape, const QColor &AColour, double AWidth) override {
        Begin(AShape);
        FPainter.setPen(QPen(AColour, AWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawPath(Path(AShape));
        FPainter.restore();
    }

  private:
    void Begin(const TShape &AShape) {
        FPainter.save();
        FPainter.setRenderHint(QPainter::Antialiasing);
        FPainter.scale(FSize / 256.0, FSize / 256.0);
        FPainter.translate(AShape.Offset);
        FPainter.rotate(AShape.Angle);
    }

    static QPainterPath Path(const TShape &AShape) {
        QPainterPath path;
        switch (AShape.Kind) {
        case TShape::Ellipse:
            path.addEllipse(AShape.Centre, AShape.RadiusX, AShape.RadiusY);
            break;
        case TShape::RoundedRect:
            path.addRoundedRect(AShape.Rect, AShape.Corner, AShape.Corner);
            break;
        case TShape::Polygon:
            path.addPolygon(AShape.Points);
            path.closeSubpath();
            break;
        case TShape::Curve:
            path.moveTo(AShape.Points[0]);
            path.cubicTo(AShape.Points[1], AShape.Points[2], AShape.Points[3]);
            break;
        }
        return path;
    }

    static QBrush Brush(const TPaint &APaint) {
        QGradient gradient;
        switch (APaint.Kind) {
        case TPaint::Flat:
            return QBrush(APaint.Colour);
        case TPaint::Linear:
            gradient = QLinearGradient(APaint.From, APaint.To);
            break;
        case TPaint::Radial:
            gradient = QRadialGradient(APaint.From, APaint.Radius, APaint.To);
            break;
        }
        for (const TGradientStop &stop : APaint.Stops)
            gradient.setColorAt(stop.At, stop.Colour);
        return QBrush(gradient);
    }

    QPainter &FPainter;
    double FSize;
};

void PaintBomb(QPainter &APainter, double ASize, bool AWithRim) {
    TPainterCanvas canvas(APainter, ASize);
    PaintBomb(canvas, ASize, AWithRim);
}

// The scalable icon's back-end: one SVG element a shape, gradients defined where they are used.
class TSvgCanvas : public TBombCanvas {
  public:
    void Fill(const TShape &AShape, const TPaint &APaint) override {
        QString fill;
        if (APaint.Kind == TPaint::Flat) {
            fill = Colour(QStringLiteral("fill"), APaint.Colour);
        } else {
            const QString id = QStringLiteral("paint%1").arg(++FGradients);
            FBody += Gradient(id, APaint);
            fill = QStringLiteral("fill=\"url(#%1)\"").arg(id);
        }
        FBody += Element(AShape, fill);
    }

    void Stroke(const TShape &AShape, const QColor &AColour, double AWidth) override {
        FBody +=
            Element(AShape, QStringLiteral("fill=\"none\" %1 stroke-width=\"%2\" "
                                           "stroke-linecap=\"round\" stroke-linejoin=\"round\"")
                                .arg(Colour(QStringLiteral("stroke"), AColour), Number(AWidth)));
    }

    QByteArray Document() const {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!-- Drawn by tools/artwork (tools/make-artwork.sh). -->\n"
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" "
                               "height=\"256\" viewBox=\"0 0 256 256\">\n") +
                FBody + QStringLiteral("</svg>\n"))
            .toUtf8();
    }

  private:
    static QString Number(double AValue) {
        QString text = QString::number(AValue, 'f', 3);
        while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
            text.chop(1);
        return text;
    }

    static QString Point(QPointF APoint) { return Number(APoint.x()) + ',' + Number(APoint.y()); }

    static QString Colour(const QString &AWhat, const QColor &AColour) {
        QString text = QStringLiteral("%1=\"%2\"").arg(AWhat, AColour.name(QColor::HexRgb));
        if (AColour.alpha() != 255)
            text += QStringLiteral(" %1-opacity=\"%2\"").arg(AWhat, Number(AColour.alphaF()));
        return text;
    }

    static QString Gradient(const QString &AId, const TPaint &APaint) {
        QString text =
            APaint.Kind == TPaint::Linear
                ? QStringLiteral("<linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" "
                                 "x1=\"%2\" y1=\"%3\" x2=\"%4\" y2=\"%5\">\n")
                      .arg(AId, Number(APaint.From.x()), Number(APaint.From.y()),
                           Number(APaint.To.x()), Number(APaint.To.y()))
                : QStringLiteral("<radialGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" "
                                 "cx=\"%2\" cy=\"%3\" r=\"%4\" fx=\"%5\" fy=\"%6\">\n")
                      .arg(AId, Number(APaint.From.x()), Number(APaint.From.y()),
                           Number(APaint.Radius), Number(APaint.To.x()), Number(APaint.To.y()));
        for (const TGradientStop &stop : APaint.Stops)
            text += QStringLiteral("  <stop offset=\"%1\" stop-color=\"%2\"/>\n")
                        .arg(Number(stop.At), stop.Colour.name(QColor::HexRgb));
        return text + (APaint.Kind == TPaint::Linear ? QStringLiteral("</linearGradient>\n")
                                                     : QStringLiteral("</radialGradient>\n"));
    }

    static QString Element(const TShape &AShape, const QString &APaint) {
        QString placed;
        if (!AShape.Offset.isNull() || AShape.Angle != 0)
            placed = QStringLiteral(" transform=\"translate(%1 %2) rotate(%3)\"")
                         .arg(Number(AShape.Offset.x()), Number(AShape.Offset.y()),
                              Number(AShape.Angle));
        switch (AShape.Kind) {
        case TShape::Ellipse:
            return QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"%5 %6/>\n")
                .arg(Number(AShape.Centre.x()), Number(AShape.Centre.y()), Number(AShape.RadiusX),
                     Number(AShape.RadiusY), placed, APaint);
        case TShape::RoundedRect:
            return QStringLiteral(
                       "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"%6 %7/>\n")
                .arg(Number(AShape.Rect.x()), Number(AShape.Rect.y()), Number(AShape.Rect.width()),
                     Number(AShape.Rect.height()), Number(AShape.Corner), placed, APaint);
        case TShape::Polygon: {
            QStringList points;
            for (const QPointF &point : AShape.Points)
                points << Point(point);
            return QStringLiteral("<polygon points=\"%1\"%2 %3/>\n")
                .arg(points.join(' '), placed, APaint);
        }
        case TShape::Curve:
            return QStringLiteral("<path d=\"M%1 C%2 %3 %4\"%5 %6/>\n")
                .arg(Point(AShape.Points[0]), Point(AShape.Points[1]), Point(AShape.Points[2]),
                     Point(AShape.Points[3]), placed, APaint);
        }
        return {};
    }

    QString FBody;
    int FGradients = 0;
};

// The application icon of ASize pixels, with the rim that holds it on any panel.
QImage Icon(int ASize) {
    QImage image(ASize, ASize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintBomb(painter, ASize, true);
    painter.end();
    return image;
}

QByteArray ScalableIcon() {
    TSvgCanvas canvas;
    PaintBomb(canvas, 256, true);
    return canvas.Document();
}

// The banner in logical pixels; its pictures are drawn at 1x and, for screens of device pixel
// ratio 1.5 and more, at 2x (the @2x names that Qt looks for beside a picture).
const int BannerWidth = 256;
const int BannerHeight = 48;

// The banner's background colour of device row y at AScale device pixels per logical pixel: a
// deep blue fall with a light top edge and a dark bottom edge, each one logical pixel thick.
// Image2's strip is exactly this column, so the two always match.
QColor BannerBackground(int y, int AScale) {
    const int height = BannerHeight * AScale;
    if (y < AScale)
        return QColor(0x6C, 0x8C, 0xC0);
    if (y >= height - AScale)
        return QColor(0x0A, 0x16, 0x2C);
    const double t = static_cast<double>(y - AScale) / (height - 2 * AScale - 1);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(0x2E, 0x12), mix(0x56, 0x2A), mix(0x94, 0x54));
}

QImage BannerStrip(int AScale) {
    QImage strip(AScale, BannerHeight * AScale, QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            strip.setPixelColor(x, y, BannerBackground(y, AScale));
    return strip;
}

QFont BannerFont(int APixelSize) {
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(APixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Largest pixel size up to AStart whose text fits AWidth.
QFont FittingFont(const QString &AText, int AStart, int AWidth) {
    for (int px = AStart; px > 6; --px) {
        const QFont font = BannerFont(px);
        if (QFontMetrics(font).horizontalAdvance(AText) <= AWidth)
            return font;
    }
    return BannerFont(6);
}

// Drawn in logical pixels on a picture of AScale device pixels each, so that text, bomb and
// edges are drawn sharp at the device size rather than enlarged from the 1x picture.
QImage Banner(int AScale) {
    QImage banner(BannerWidth * AScale, BannerHeight * AScale, QImage::Format_RGB32);
    for (int y = 0; y < banner.height(); ++y)
        for (int x = 0; x < banner.width(); ++x)
            banner.setPixelColor(x, y, BannerBackground(y, AScale));
    banner.setDevicePixelRatio(AScale);

    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.save();
    painter.translate(5, 5);
    PaintBomb(painter, 38, false);
    painter.restore();

    // The text stays clear of the right edge, which must show the plain background.
    const int textLeft = 50, textWidth = BannerWidth - textLeft - 8;
    const QString line1 = QString::fromUtf8("Besuche die Homepage");
    const QString line2 = QString::fromUtf8("\u00BB hier klicken! \u00AB");
    painter.setFont(FittingFont(line1, 16, textWidth));
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    painter.drawText(QRect(textLeft, 4, textWidth, 20), Qt::AlignHCenter | Qt::AlignVCenter, line1);
    painter.setFont(FittingFont(line2, 14, textWidth));
    painter.setPen(QColor(0xFF, 0xD8, 0x00));
    painter.drawText(QRect(textLeft, 24, textWidth, 19), Qt::AlignHCenter | Qt::AlignVCenter,
                     line2);
    painter.end();
    return banner;
}

void Put16(QByteArray &AOut, int AValue) {
    AOut.append(static_cast<char>(AValue & 0xFF));
    AOut.append(static_cast<char>((AValue >> 8) & 0xFF));
}

void Put32(QByteArray &AOut, quint32 AValue) {
    for (int i = 0; i < 4; ++i)
        AOut.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

// One icon image as Windows keeps it: BITMAPINFOHEADER with doubled height, bottom-up BGRA
// rows, then the 1-bit AND mask (set where the pixel is mostly transparent).
QByteArray IconDib(const QImage &AImage) {
    const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray dib;
    Put32(dib, 40);
    Put32(dib, size);
    Put32(dib, 2 * size);
    Put16(dib, 1);
    Put16(dib, 32);
    Put32(dib, 0);
    Put32(dib, size * size * 4 + maskStride * size);
    for (int i = 0; i < 4; ++i)
        Put32(dib, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const QRgb p = image.pixel(x, y);
            dib.append(static_cast<char>(qBlue(p)));
            dib.append(static_cast<char>(qGreen(p)));
            dib.append(static_cast<char>(qRed(p)));
            dib.append(static_cast<char>(qAlpha(p)));
        }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        dib.append(row);
    }
    return dib;
}

// ICONDIR, one ICONDIRENTRY per image, then the images in the same order.
QByteArray IcoFile(const std::vector<std::pair<int, QByteArray>> &AImages) {
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<int>(AImages.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(AImages.size());
    for (const auto &[size, data] : AImages) {
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0'); // no palette
        out.append('\0');
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<quint32>(data.size()));
        Put32(out, offset);
        offset += static_cast<quint32>(data.size());
    }
    for (const auto &image : AImages)
        out.append(image.second);
    return out;
}

void WriteFile(const QString &APath, const QByteArray &AData) {
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(AData) != AData.size() || !file.flush())
        throw std::runtime_error("Unable to write " + APath.toStdString());
}

void SaveImage(const QImage &AImage, const QString &APath, const char *AFormat) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!AImage.save(&buffer, AFormat))
        throw std::runtime_error("Unable to encode " + APath.toStdString());
    WriteFile(APath, data);
}

void MakeDir(const QString &APath) {
    if (!QDir().mkpath(APath))
        throw std::runtime_error("Unable to create " + APath.toStdString());
}

void WriteArtwork(const QString &ARoot) {
    const QString images = ARoot + "/images";
    for (int size : TileSets) {
        const QString dir = QString("%1/%2x%2").arg(images).arg(size);
        MakeDir(dir);
        for (int i = 0; i < 12; ++i)
            SaveImage(Tile(i, size), QString("%1/%2.bmp").arg(dir).arg(QChar(TileChars[i])), "BMP");
    }
    SaveImage(Banner(1), images + "/banner.png", "PNG");
    SaveImage(BannerStrip(1), images + "/banner_strip.png", "PNG");
    SaveImage(Banner(2), images + "/banner@2x.png", "PNG");
    SaveImage(BannerStrip(2), images + "/banner_strip@2x.png", "PNG");

    const QString icons = ARoot + "/app/icons";
    MakeDir(icons);
    std::vector<std::pair<int, QByteArray>> icoImages;
    for (int size : IconSizes)
        SaveImage(Icon(size), QString("%1/mox-%2.png").arg(icons).arg(size), "PNG");
    for (int size : IcoSizes) {
        // The 256 image is the PNG file itself, as Windows takes it.
        const QString path = QString("%1/mox-%2.png").arg(icons).arg(size);
        if (size == 256) {
            QFile png(path);
            if (!png.open(QIODevice::ReadOnly))
                throw std::runtime_error("Unable to read " + path.toStdString());
            icoImages.emplace_back(size, png.readAll());
        } else {
            icoImages.emplace_back(size, IconDib(Icon(size)));
        }
    }
    WriteFile(icons + "/Mox.ico", IcoFile(icoImages));
    WriteFile(icons + "/mox.svg", ScalableIcon());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <repository root>\n", argv[0]);
        return 2;
    }
    // Drawing needs no screen; the offscreen platform keeps this usable on build machines.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        WriteArtwork(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
