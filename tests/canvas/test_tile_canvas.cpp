// The tile canvas draws exactly what QPainter::drawImage clipped to the paint box draws, on every
// device it meets, and copies directly wherever it safely can.
#include "FieldView.h"
#include "Hash.h"
#include "TileCanvas.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using MoxTest::Mix;

// Every pixel of every tile differs, so a tile drawn a pixel off or from the wrong row shows.
QImage MakeTile(int ASize, uint32_t ASeed, QImage::Format AFormat = QImage::Format_RGB32) {
    QImage Tile(ASize, ASize, QImage::Format_ARGB32);
    for (int Y = 0; Y < ASize; ++Y)
        for (int X = 0; X < ASize; ++X) {
            const uint32_t Rgb = Mix(ASeed * 7919U + uint32_t(Y * ASize + X)) & 0xFFFFFFU;
            // Only the non-opaque test tile has alpha; an RGB32 tile is opaque by definition.
            const uint32_t Alpha =
                AFormat == QImage::Format_RGB32 ? 0xFFU : (X * 37U + 20U) & 0xFFU;
            Tile.setPixel(X, Y, Alpha << 24 | Rgb);
        }
    return Tile.convertToFormat(AFormat);
}

QImage MakeBackground(QSize ASize, QImage::Format AFormat) {
    QImage Image(ASize, QImage::Format_RGB32);
    for (int Y = 0; Y < ASize.height(); ++Y)
        for (int X = 0; X < ASize.width(); ++X)
            Image.setPixel(X, Y, 0xFF000000U | (Mix(uint32_t(Y * 1000 + X) + 99U) & 0xFFFFFFU));
    return Image.convertToFormat(AFormat);
}

// Where two images first differ, for a failure message that points at the fault.
std::string FirstDifference(const QImage &A, const QImage &B) {
    if (A.size() != B.size() || A.format() != B.format())
        return "size or format differs";
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X)
            if (A.pixel(X, Y) != B.pixel(X, Y))
                return "pixel (" + std::to_string(X) + ", " + std::to_string(Y) +
                       "): " + QString::number(A.pixel(X, Y), 16).toStdString() + " instead of " +
                       QString::number(B.pixel(X, Y), 16).toStdString();
    return "equal";
}

void ExpectSameImage(const QImage &AActual, const QImage &AExpected) {
    EXPECT_TRUE(AActual == AExpected) << FirstDifference(AActual, AExpected);
}

struct TPlacement {
    int X;
    int Y;
    int Size;
    QImage::Format Format = QImage::Format_RGB32;
};

struct TCase {
    const char *Name;
    QImage::Format Device;
    QSize DeviceSize;
    std::function<void(QPainter &)> Setup;
    int Width;
    int Height;
    std::vector<TPlacement> Tiles;
    bool ExpectDirect;
    bool ExpectDrawn;
};

void PrintTo(const TCase &ACase, std::ostream *AOut) {
    *AOut << ACase.Name;
}

enum class TWay { Direct, Painter, Reference };

// Draws the case's tiles on a fresh device, through the canvas or, as the reference, straight
// with QPainter::drawImage under a clip to the paint box.
QImage Paint(const TCase &ACase, TWay AWay, bool *ADirect = nullptr) {
    QImage Image = MakeBackground(ACase.DeviceSize, ACase.Device);
    QPainter Painter(&Image);
    if (ACase.Setup)
        ACase.Setup(Painter);
    if (AWay == TWay::Reference) {
        Painter.setClipRect(QRect(0, 0, ACase.Width, ACase.Height), Qt::IntersectClip);
        for (size_t I = 0; I < ACase.Tiles.size(); ++I) {
            const TPlacement &P = ACase.Tiles[I];
            Painter.drawImage(P.X, P.Y, MakeTile(P.Size, uint32_t(I + 1), P.Format));
        }
    } else {
        TCanvas Canvas(Painter, ACase.Width, ACase.Height, AWay == TWay::Direct);
        if (ADirect)
            *ADirect = Canvas.IsDirect();
        for (size_t I = 0; I < ACase.Tiles.size(); ++I) {
            const TPlacement &P = ACase.Tiles[I];
            Canvas.Draw(P.X, P.Y, MakeTile(P.Size, uint32_t(I + 1), P.Format));
        }
    }
    Painter.end();
    return Image;
}

const std::vector<TPlacement> EdgeTiles = {
    {10, 10, 16}, {-5, 20, 16}, {90, 30, 16}, {40, -7, 16},
    {50, 70, 16}, {-8, -9, 24}, {92, 72, 24}, {-20, 60, 32},
};

// The field view's pattern: the places of one paint of a view whose offsets are the shifts
// (less than a tile), so the remainders are the shifts themselves.
std::vector<TPlacement> Grid(int ASize, int AWidth, int AHeight, int AShiftX, int AShiftY) {
    std::vector<TPlacement> Tiles;
    const TFieldView View{ASize, AWidth, AHeight, AShiftX, AShiftY};
    View.ForEachDrawnCell([&](int32_t X, int32_t Y, int32_t, int32_t) {
        Tiles.push_back({X, Y, ASize});
    });
    return Tiles;
}

// After a failed reload of the tiles, some still have the old size while the pitch is new.
std::vector<TPlacement> MixedSizes(std::vector<TPlacement> ATiles, int AOtherSize) {
    for (size_t I = 0; I < ATiles.size(); I += 2)
        ATiles[I].Size = AOtherSize;
    return ATiles;
}

template <class... T> std::vector<TPlacement> Join(std::vector<TPlacement> AFirst, T... ARest) {
    (AFirst.insert(AFirst.end(), ARest.begin(), ARest.end()), ...);
    return AFirst;
}

const std::vector<TCase> Cases = {
    {"GridCutOnAllSides", QImage::Format_RGB32, {100, 80}, nullptr, 100, 80,
     Grid(16, 100, 80, 5, -3), true, true},
    {"GridOfEverySizeWithNegativeRemainders", QImage::Format_RGB32, {130, 110}, nullptr, 130, 110,
     Join(Grid(64, 130, 110, -10, -40), Grid(48, 130, 110, -47, 1), Grid(24, 130, 110, 23, -23)),
     true, true},
    {"SmallerTilesOnALargerPitch", QImage::Format_RGB32, {130, 110}, nullptr, 130, 110,
     MixedSizes(Grid(48, 130, 110, 10, -20), 32), true, true},
    {"LargerTilesOnASmallerPitch", QImage::Format_RGB32, {130, 110}, nullptr, 130, 110,
     MixedSizes(Grid(24, 130, 110, 5, 7), 32), true, true},
    {"GridInATranslatedClippedPaintBox", QImage::Format_ARGB32_Premultiplied, {120, 90},
     [](QPainter &P) {
         P.translate(9, 4);
         P.setClipRect(3, 2, 70, 61);
     },
     90, 70, Grid(16, 90, 70, 7, 7), true, true},
    // Later tiles cover earlier ones wherever they overlap, whichever way each is drawn.
    {"LaterTilesCoverEarlierOnes", QImage::Format_RGB32, {100, 80}, nullptr, 100, 80,
     Join(Grid(16, 100, 80, 0, 0), std::vector<TPlacement>{{16, 16, 16}, {20, 20, 16}, {32, 16, 16},
          {40, 40, 24, QImage::Format_ARGB32}, {48, 48, 16}, {64, 16, 16}}),
     true, true},

    {"InsideEveryTileSize", QImage::Format_RGB32, {200, 150}, nullptr, 200, 150,
     {{0, 0, 16}, {16, 0, 24}, {40, 0, 32}, {72, 0, 48}, {120, 0, 64}, {0, 70, 64}},
     true, true},
    {"CutAtEachEdgeAndCorner", QImage::Format_RGB32, {100, 80}, nullptr, 100, 80, EdgeTiles,
     true, true},
    {"WhollyOutside", QImage::Format_RGB32, {100, 80}, nullptr, 100, 80,
     {{-16, 0, 16}, {-40, -40, 32}, {100, 0, 16}, {0, 80, 16}, {300, 200, 64}, {-64, 79, 64},
      {-2000000000, 5, 16}, {2000000000, 5, 16}, {5, -2000000000, 16}, {5, 2147483600, 64}},
     true, false},
    {"PaintBoxSmallerThanATileOnALargerImage", QImage::Format_RGB32, {100, 80}, nullptr, 10, 7,
     {{0, 0, 32}, {-3, -2, 32}, {5, 4, 16}},
     true, true},
    {"EmptyPaintBox", QImage::Format_RGB32, {100, 80}, nullptr, 0, 0, {{0, 0, 32}}, true, false},
    {"PaintBoxTranslatedInsideTheDevice", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) { P.translate(13, 9); }, 50, 40, EdgeTiles, true, true},
    {"PaintBoxReachingPastTheDevice", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) { P.translate(-20, -10); }, 500, 400, EdgeTiles, true, true},
    {"ClipRect", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) { P.setClipRect(5, 6, 30, 20); }, 100, 80, EdgeTiles, true, true},
    {"ClipRectThenTranslation", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) {
         P.setClipRect(20, 10, 60, 50);
         P.translate(7, -3);
     },
     60, 60, EdgeTiles, true, true},
    {"ClipRegionOfTwoRects", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) { P.setClipRegion(QRegion(0, 0, 30, 30) + QRegion(50, 40, 20, 25)); }, 100,
     80, EdgeTiles, false, true},
    {"ClipEllipse", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) {
         QPainterPath Path;
         Path.addEllipse(10, 10, 70, 50);
         P.setClipPath(Path);
     },
     100, 80, EdgeTiles, false, true},
    {"ClipToNothing", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) { P.setClipRect(QRect()); }, 100, 80, EdgeTiles, true, false},
    {"ArgbPremultipliedDevice", QImage::Format_ARGB32_Premultiplied, {100, 80}, nullptr, 100, 80,
     EdgeTiles, true, true},
    {"ArgbDevice", QImage::Format_ARGB32, {100, 80}, nullptr, 100, 80, EdgeTiles, true, true},
    {"SixteenBitDevice", QImage::Format_RGB16, {100, 80}, nullptr, 100, 80, EdgeTiles, false,
     true},
    {"ScaledPainter", QImage::Format_RGB32, {100, 80}, [](QPainter &P) { P.scale(2, 2); }, 50,
     40, EdgeTiles, false, true},
    {"HalfPixelTranslation", QImage::Format_RGB32, {100, 80},
     [](QPainter &P) { P.translate(0.5, 0); }, 100, 80, EdgeTiles, false, true},
    {"HalfOpacity", QImage::Format_RGB32, {100, 80}, [](QPainter &P) { P.setOpacity(0.5); }, 100,
     80, EdgeTiles, false, true},
    {"TileWithAlphaAmongOpaqueTiles", QImage::Format_RGB32, {100, 80}, nullptr, 100, 80,
     {{-5, 20, 16}, {10, 10, 32, QImage::Format_ARGB32}, {30, 30, 16}}, true, true},
};

class TCanvasMatchesDrawImage : public ::testing::TestWithParam<TCase> {};

TEST_P(TCanvasMatchesDrawImage, PixelForPixel) {
    const TCase &Case = GetParam();
    const QImage Reference = Paint(Case, TWay::Reference);
    bool Direct = false;
    const QImage ViaDirect = Paint(Case, TWay::Direct, &Direct);
    EXPECT_EQ(Direct, Case.ExpectDirect);
    ExpectSameImage(ViaDirect, Reference);
    ExpectSameImage(Paint(Case, TWay::Painter), Reference);
    const QImage Untouched = MakeBackground(Case.DeviceSize, Case.Device);
    EXPECT_EQ(Reference != Untouched, Case.ExpectDrawn);
}

INSTANTIATE_TEST_SUITE_P(Devices, TCanvasMatchesDrawImage, ::testing::ValuesIn(Cases),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// At a device pixel ratio above 1 the canvas places tiles in device pixels, copied 1:1: the
// paint box starts at its logical place times the ratio, rounded as Qt rounds a widget's area,
// and the tiles are never scaled. The reference puts the same tiles on a plain image of the
// device's size.
struct TRatioCase {
    const char *Name;
    double Ratio;
    QImage::Format Device;
    QPointF Move;    // the painter's translation in logical pixels
    QRect DeviceBox; // where the paint box lies in device pixels
    int Width, Height;
    std::vector<TPlacement> Tiles; // in device pixels of the box
    bool ExpectDirect;
};

void PrintTo(const TRatioCase &ACase, std::ostream *AOut) {
    *AOut << ACase.Name;
}

// A case to a row or two: clang-format would give every field a line of its own.
// clang-format off
const std::vector<TRatioCase> RatioCases = {
    {"OneAndAHalf", 1.5, QImage::Format_RGB32, {2, 2}, {3, 3, 150, 120}, 100, 80,
     Grid(24, 150, 120, 5, -3), true},
    {"Two", 2, QImage::Format_ARGB32_Premultiplied, {0, 0}, {0, 0, 200, 160}, 100, 80,
     Join(Grid(32, 200, 160, -7, 31), Grid(64, 200, 160, 63, 0)), true},
    // 2 x 1.25 and 50 x 1.25 lie half-way: rounded up, as Qt rounds; so are both far edges.
    {"OneAndAQuarterAtHalfPixels", 1.25, QImage::Format_RGB32, {2, 50}, {3, 63, 125, 100}, 100,
     80, Grid(40, 125, 100, 39, -1), true},
    {"OneAndThreeQuartersCutByTheDevice", 1.75, QImage::Format_RGB32, {-3, 7},
     {-5, 12, 175, 140}, 100, 80, Grid(28, 175, 140, 1, 27), true},
    {"SixteenBitDeviceThroughThePainter", 1.5, QImage::Format_RGB16, {2, 2}, {3, 3, 150, 120},
     100, 80, Grid(24, 150, 120, 5, -3), false},
};
// clang-format on

class TCanvasAtARatio : public ::testing::TestWithParam<TRatioCase> {};

TEST_P(TCanvasAtARatio, CopiesTilesOneToOneInDevicePixels) {
    const TRatioCase &Case = GetParam();
    const QSize Size(260, 220);
    QImage Reference = MakeBackground(Size, Case.Device);
    {
        QPainter Painter(&Reference);
        Painter.setClipRect(Case.DeviceBox);
        for (size_t I = 0; I < Case.Tiles.size(); ++I) {
            const TPlacement &P = Case.Tiles[I];
            Painter.drawImage(Case.DeviceBox.topLeft() + QPoint(P.X, P.Y),
                              MakeTile(P.Size, uint32_t(I + 1), P.Format));
        }
    }
    for (bool AllowDirect : {true, false}) {
        SCOPED_TRACE(AllowDirect ? "direct" : "painter");
        QImage Image = MakeBackground(Size, Case.Device);
        Image.setDevicePixelRatio(Case.Ratio);
        {
            QPainter Painter(&Image);
            Painter.translate(Case.Move);
            TCanvas Canvas(Painter, Case.Width, Case.Height, AllowDirect);
            EXPECT_EQ(Canvas.IsDirect(), AllowDirect && Case.ExpectDirect);
            EXPECT_EQ(Canvas.Ratio(), Case.Ratio);
            EXPECT_EQ(Canvas.DeviceSize(), Case.DeviceBox.size());
            for (size_t I = 0; I < Case.Tiles.size(); ++I) {
                const TPlacement &P = Case.Tiles[I];
                Canvas.Draw(P.X, P.Y, MakeTile(P.Size, uint32_t(I + 1), P.Format));
            }
        }
        Image.setDevicePixelRatio(1);
        ExpectSameImage(Image, Reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, TCanvasAtARatio, ::testing::ValuesIn(RatioCases),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// A field-view-like grid: columns and rows -1 to N+1 at a pitch of 16, shifted by a few pixels so
// that the outer tiles are cut on all four sides.
class TTileBox : public QWidget {
  public:
    TTileBox(bool AAllowDirect, QWidget *AParent) : QWidget(AParent), FAllowDirect(AAllowDirect) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    uint32_t Seed = 1;
    int Paints = 0;
    bool LastDirect = false;

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter Painter(this);
        TCanvas Canvas(Painter, width(), height(), FAllowDirect);
        LastDirect = Canvas.IsDirect();
        ++Paints;
        // The tiles are placed in device pixels.
        const int S = 16;
        for (int I = -1; I <= Canvas.DeviceSize().width() / S + 1; ++I)
            for (int J = -1; J <= Canvas.DeviceSize().height() / S + 1; ++J)
                Canvas.Draw(S * I - 5, S * J + 3, MakeTile(S, Seed * 1000 + uint32_t(I * 50 + J)));
    }

  private:
    bool FAllowDirect;
};

// A sunken frame with the tile box inside at (2, 2), as the window holds its paint box.
struct TFramedBox {
    explicit TFramedBox(bool AAllowDirect) {
        Frame.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Frame.setLineWidth(2);
        Frame.resize(110, 85);
        Box = new TTileBox(AAllowDirect, &Frame);
        Box->setGeometry(2, 2, 106, 81);
    }
    QFrame Frame;
    TTileBox *Box;
};

struct TWidgetWay {
    const char *Name;
    std::function<QImage(TFramedBox &)> Render;
    bool ExpectDirect;
};

void PrintTo(const TWidgetWay &AWay, std::ostream *AOut) {
    *AOut << AWay.Name;
}

const std::vector<TWidgetWay> WidgetWays = {
    {"GrabTheFrame", [](TFramedBox &W) { return W.Frame.grab().toImage(); }, true},
    {"GrabTheBox", [](TFramedBox &W) { return W.Box->grab().toImage(); }, true},
    {"RenderIntoAnImageAtAnOffset",
     [](TFramedBox &W) {
         QImage Image = MakeBackground({150, 120}, QImage::Format_RGB32);
         W.Frame.render(&Image, QPoint(9, 11));
         return Image;
     },
     true},
    {"RenderThroughATranslatedClippedPainter",
     [](TFramedBox &W) {
         QImage Image = MakeBackground({150, 120}, QImage::Format_ARGB32_Premultiplied);
         QPainter Painter(&Image);
         Painter.translate(3, 4);
         Painter.setClipRect(20, 15, 60, 50);
         W.Frame.render(&Painter, QPoint(5, 6));
         return Image;
     },
     true},
    {"RenderThroughAPainterClippedToTwoRects",
     [](TFramedBox &W) {
         QImage Image = MakeBackground({150, 120}, QImage::Format_RGB32);
         QPainter Painter(&Image);
         Painter.setClipRegion(QRegion(0, 0, 40, 40) + QRegion(60, 50, 30, 30));
         W.Frame.render(&Painter);
         return Image;
     },
     false},
    {"RenderIntoASixteenBitImage",
     [](TFramedBox &W) {
         QImage Image = MakeBackground({150, 120}, QImage::Format_RGB16);
         W.Frame.render(&Image, QPoint(1, 2));
         return Image;
     },
     false},
};

class TCanvasInWidget : public ::testing::TestWithParam<TWidgetWay> {};

TEST_P(TCanvasInWidget, MatchesThePainterAndStaysInsideTheBox) {
    TFramedBox Direct(true);
    TFramedBox Painter(false);
    const QImage Actual = GetParam().Render(Direct);
    const QImage Expected = GetParam().Render(Painter);
    ASSERT_GT(Direct.Box->Paints, 0);
    EXPECT_EQ(Direct.Box->LastDirect, GetParam().ExpectDirect);
    EXPECT_FALSE(Painter.Box->LastDirect);
    ExpectSameImage(Actual, Expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, TCanvasInWidget, ::testing::ValuesIn(WidgetWays),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// What the window on screen holds: under the offscreen platform, the backing store itself.
QImage OnScreen(QWidget &AWindow) {
    // A real window system may show a flushed frame a moment later.
    QTest::qWait(QGuiApplication::platformName() == QLatin1String("offscreen") ? 0 : 300);
    return AWindow.screen()
        ->grabWindow(AWindow.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

TEST(TCanvasOnScreen, PaintEventCopiesIntoTheBackingStoreAndHonoursTheDirtyRegion) {
    TFramedBox Direct(true);
    TFramedBox Painter(false);
    // Side by side: on a real screen a window on top of the other would be grabbed instead.
    Direct.Frame.move(20, 20);
    Painter.Frame.move(200, 20);
    for (TFramedBox *W : {&Direct, &Painter}) {
        W->Frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&W->Frame));
        W->Box->repaint();
    }
    EXPECT_TRUE(Direct.Box->LastDirect);
    const QImage Before = OnScreen(Direct.Frame);
    ExpectSameImage(Before, OnScreen(Painter.Frame));

    // Only the dirty rectangle may change: new tiles everywhere else would show outside it.
    const QRect Dirty(20, 10, 23, 17);
    for (TFramedBox *W : {&Direct, &Painter}) {
        W->Box->Seed = 2;
        W->Box->repaint(Dirty);
    }
    EXPECT_TRUE(Direct.Box->LastDirect);
    const QImage After = OnScreen(Direct.Frame);
    ExpectSameImage(After, OnScreen(Painter.Frame));
    const QRect DirtyInWindow = Dirty.translated(Direct.Box->pos());
    EXPECT_NE(After.copy(DirtyInWindow), Before.copy(DirtyInWindow));
    QImage Outside = After;
    QPainter(&Outside).fillRect(DirtyInWindow, Qt::black);
    QImage OutsideBefore = Before;
    QPainter(&OutsideBefore).fillRect(DirtyInWindow, Qt::black);
    ExpectSameImage(Outside, OutsideBefore);
}

} // namespace
