// The window on a real X screen at the display scale the environment sets (QT_SCALE_FACTOR or
// Xft.dpi): for every tile size, before, during and after a drag across one whole cell, the
// field is made of whole tiles in device pixels, each a byte-exact copy of the reference tile of
// P = round(S x scale) pixels; clicks on the first and the last device pixel of a cell act on
// that cell; the banner and its strip show only their pictures' colours, filling their places; at
// scale 1 the window looks exactly as it did before scales were handled.
#include "EventGuard.h"
#include "FieldShot.h"
#include "GameFiles.h"
#include "Mox_Main.h"
#include "Platform.h"
#include "Scratch.h"
#include "TileSets.h"

#include <QComboBox>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using namespace MoxScale;

struct TSize {
    int Index; // in the tile-size box
    int Size;
};

void PrintTo(const TSize &ASize, std::ostream *AOut) {
    *AOut << ASize.Size;
}

std::vector<TSize> EverySize() {
    std::vector<TSize> Sizes;
    for (size_t I = 0; I < MoxTiles::Sizes.size(); ++I)
        Sizes.push_back({int(I), MoxTiles::Sizes[I]});
    return Sizes;
}

// The window's look at scale 1 below the tool strip, taken before scales were handled; set
// MOX_WRITE_REFERENCE=1 to take it anew.
const QString Reference = QStringLiteral(MOX_SCALE_REFERENCE);

class TScaledField : public ::testing::TestWithParam<TSize> {
  protected:
    void SetUp() override {
        ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen"))
            << "needs a real screen: run it through on_xvfb.sh";
        MoxTest::WriteAll(FScratch.Path() / "save.sav", PatternSave());
        SetExecutableDirForTesting(MOX_SOURCE_DIR);
        SetDataDirForTesting(FScratch.Dir());
        EventGuard::SetErrorSinkForTesting(
            [this](const QString &AMessage, bool) { FErrors << AMessage; });
        FForm = std::make_unique<TForm1>();
        FScale = FForm->devicePixelRatioF();
        FP = int(std::lround(GetParam().Size * FScale));
        // Where the game puts itself: inside the screen's free area.
        const QRect Free = FForm->screen()->availableGeometry();
        EXPECT_TRUE(Free.contains(FForm->frameGeometry()))
            << "the window starts at " << FForm->frameGeometry().x() << ", "
            << FForm->frameGeometry().y() << " (" << FForm->frameGeometry().width() << " x "
            << FForm->frameGeometry().height() << "), outside the screen's " << Free.width()
            << " x " << Free.height() << " (logical pixels)";
        // At the screen's origin the window's device pixels are the screen's.
        FForm->move(0, 0);
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        auto Paint = FForm->PaintBox1->OnPaint;
        FForm->PaintBox1->OnPaint = [this, Paint](QPainter &APainter) {
            ++FPaints;
            Paint(APainter);
        };
        FForm->ComboBox1->setCurrentIndex(GetParam().Index);
        EventGuard::Run([this] { FForm->ComboBox1Change(); });
        ASSERT_EQ(FErrors, QStringList());
        ASSERT_EQ(FForm->CellSize(), GetParam().Size);
        const QString Loaded = FRefs.Load(QStringLiteral(MOX_SOURCE_DIR "/images"), FP);
        ASSERT_TRUE(Loaded.isEmpty()) << Loaded.toStdString();

        FArea = DeviceInside(FForm->PaintBox1);
        FBackground = FForm->palette().color(QPalette::Window).rgb();
    }

    void TearDown() override {
        FForm.reset();
        EventGuard::SetErrorSinkForTesting({});
        SetDataDirForTesting("");
        SetExecutableDirForTesting("");
    }

    // The window as the X server shows it, in device pixels.
    QImage Shot() {
        QCoreApplication::processEvents();
        const QRect Frame = FForm->frameGeometry();
        return Normalised(
            FForm->screen()->grabWindow(0, 0, 0, Frame.right() + 2, Frame.bottom() + 2).toImage());
    }

    // Checks what the screen shows now; a real screen may show a frame a moment late, so a
    // failing look is taken again once before it counts.
    TFieldShot Check(const TExpectedTile &AExpected, QImage *AShot = nullptr) {
        QImage Image = Shot();
        TFieldShot Result = CheckField(Image, FArea, FRefs, AExpected, FBackground);
        if (!Result.Faults.isEmpty()) {
            QTest::qWait(300);
            Image = Shot();
            Result = CheckField(Image, FArea, FRefs, AExpected, FBackground);
        }
        if (AShot)
            *AShot = Image;
        return Result;
    }

    // The device pixels wholly inside a widget of the window.
    QRect DeviceInside(const QWidget *AWidget) const {
        const QPoint At = AWidget->mapTo(FForm.get(), QPoint(0, 0));
        const int Left = int(std::ceil(At.x() * FScale - 1e-9));
        const int Top = int(std::ceil(At.y() * FScale - 1e-9));
        const int Right = int(std::floor((At.x() + AWidget->width()) * FScale + 1e-9));
        const int Bottom = int(std::floor((At.y() + AWidget->height()) * FScale + 1e-9));
        return QRect(Left, Top, Right - Left, Bottom - Top);
    }

    // The banner and the strip beside it fill their places with their pictures' own colours
    // only: not drawn smaller, leaving the window's grey, and not resampled smoothly.
    void CheckBanner(const QImage &AShot) const {
        const std::pair<const QWidget *, QString> Pictures[] = {
            {FForm->Image1, QStringLiteral("banner")},
            {FForm->Image2, QStringLiteral("banner_strip")}};
        for (const auto &[Widget, Name] : Pictures) {
            QSet<QRgb> Colours;
            for (const QString &File : {Name + ".png", Name + "@2x.png"}) {
                const QImage Picture = Normalised(QImage(QStringLiteral(":/images/") + File));
                ASSERT_FALSE(Picture.isNull()) << File.toStdString();
                for (int Y = 0; Y < Picture.height(); ++Y)
                    for (int X = 0; X < Picture.width(); ++X)
                        Colours.insert(Picture.pixel(X, Y));
            }
            ASSERT_FALSE(Colours.contains(FBackground)) << "a gap would not show";
            const QRect Place = DeviceInside(Widget);
            ASSERT_GE(Place.width(), 1);
            int Foreign = 0;
            QPoint First(-1, -1);
            for (int Y = Place.top(); Y <= Place.bottom(); ++Y)
                for (int X = Place.left(); X <= Place.right(); ++X)
                    if (!Colours.contains(AShot.pixel(X, Y)) && Foreign++ == 0)
                        First = QPoint(X, Y);
            EXPECT_EQ(Foreign, 0) << "at scale " << FScale << ", " << Name.toStdString() << ": "
                                  << Foreign << " of " << Place.width() * Place.height()
                                  << " device pixels not of the picture, the first at " << First.x()
                                  << ", " << First.y();
        }
    }

    std::string Where() const {
        return "at scale " + std::to_string(FScale) + ", tile size " +
               std::to_string(GetParam().Size) + " (" + std::to_string(FP) + " device pixels): ";
    }

    // A real click of the X server's pointer at a screen pixel, as a player makes it.
    void XClick(QPoint APixel, int AButton) {
        const int Before = FPaints;
        QProcess Tool;
        Tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(APixel.x()), QString::number(APixel.y()),
                    QStringLiteral("click"), QString::number(AButton)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Tool.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(Tool.exitCode(), 0) << "xdotool: " << Tool.readAllStandardError().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FPaints > Before; }, 5000))
            << Where() << "the click at device " << APixel.x() << ", " << APixel.y()
            << " brought no repaint";
    }

    MoxTest::TScratchDir FScratch;
    QStringList FErrors;
    std::unique_ptr<TForm1> FForm;
    double FScale = 1;
    int FP = 0;
    int FPaints = 0;
    TTileRefs FRefs;
    QRect FArea;
    QRgb FBackground = 0;
};

std::string Faults(const TFieldShot &AShot) {
    return AShot.Faults.join(QStringLiteral("; ")).toStdString();
}

TEST_P(TScaledField, EveryCellIsItsTileInDevicePixelsAtEveryDragPosition) {
    QImage First;
    const TFieldShot Start = Check(PatternTile, &First);
    ASSERT_TRUE(Start.Faults.isEmpty()) << Where() << "at the start: " << Faults(Start);
    EXPECT_GE(Start.FullCells, 12);

    if (GetParam().Size == 32)
        CheckBanner(First);
    if (FScale == 1.0 && GetParam().Size == 32) {
        const QRect Below(0, 48, FForm->width(), FForm->height() - 48);
        const QImage Window = First.copy(Below);
        if (qEnvironmentVariableIntValue("MOX_WRITE_REFERENCE") == 1) {
            ASSERT_TRUE(Window.save(Reference));
            GTEST_SKIP() << "wrote " << Reference.toStdString();
        }
        const QImage Before = Normalised(QImage(Reference));
        ASSERT_FALSE(Before.isNull()) << "no " << Reference.toStdString();
        ASSERT_EQ(Window.size(), Before.size());
        const TChange Change = Changed(Before, Window, Window.rect());
        EXPECT_EQ(Change.Pixels, 0)
            << "at scale 1 the window below the tool strip differs from "
               "before in "
            << Change.Pixels << " pixels within (" << Change.Bounds.x() << ", " << Change.Bounds.y()
            << ") " << Change.Bounds.width() << " x " << Change.Bounds.height();
    }

    // One press, then the pointer moves down and to the right across a whole cell in up to 16
    // steps: the grid takes that many phases against the paint box's edge.
    const QPoint From = FForm->PaintBox1->rect().center();
    QTest::mousePress(FForm->PaintBox1, Qt::LeftButton, Qt::NoModifier, From);
    const int S = GetParam().Size;
    const int Steps = std::min(S, 16);
    for (int J = 1; J <= Steps; ++J) {
        const int K = J * S / Steps;
        QTest::mouseMove(FForm->PaintBox1, From + QPoint(K, K));
        const TFieldShot Moved = Check(PatternTile);
        if (!Moved.Faults.isEmpty()) {
            ADD_FAILURE() << Where() << "dragged by " << K << " logical pixels: " << Faults(Moved);
            break;
        }
    }
    QTest::mouseRelease(FForm->PaintBox1, Qt::LeftButton, Qt::NoModifier, From + QPoint(S, S));
    const TFieldShot Released = Check(PatternTile);
    EXPECT_TRUE(Released.Faults.isEmpty()) << Where() << "after the drag: " << Faults(Released);
    EXPECT_EQ(FErrors, QStringList());
}

// Right clicks flag, left clicks open, each on the very first or the very last device pixel
// of a covered cell; only that cell changes, to the tile it must show.
TEST_P(TScaledField, ClickOnTheFirstAndLastDevicePixelOfACellActsOnThatCell) {
    std::map<std::pair<int, int>, int> Changes;
    const TExpectedTile Expected = [&](int32_t X, int32_t Y) {
        const auto Found = Changes.find({X, Y});
        return Found == Changes.end() ? PatternTile(X, Y) : Found->second;
    };
    QImage Before;
    const TFieldShot Start = Check(Expected, &Before);
    // The drawing test judges the look; here only the cells need to be known.
    ASSERT_TRUE(Start.CellsKnown) << Where() << Faults(Start);

    const std::vector<TClick> Clicks = PlanClicks(Start, FArea, FP, Expected);
    ASSERT_EQ(Clicks.size(), 4u) << Where() << "too few covered cells in view";
    for (const TClick &Click : Clicks) {
        XClick(Click.Pixel, Click.Button);
        if (HasFatalFailure())
            return;
        Changes[{Click.Cell.x(), Click.Cell.y()}] = Click.Shows;
        QImage After;
        const TFieldShot Now = Check(Expected, &After);
        const QString Fault = CheckClick(Before, After, FArea, Start, FRefs, Click);
        EXPECT_TRUE(Fault.isEmpty()) << Where() << Fault.toStdString();
        EXPECT_TRUE(Now.CellsKnown) << Where() << "after the click: " << Faults(Now);
        Before = After;
    }
    EXPECT_EQ(FErrors, QStringList());
}

INSTANTIATE_TEST_SUITE_P(TileSizes, TScaledField, ::testing::ValuesIn(EverySize()),
                         [](const auto &AInfo) { return std::to_string(AInfo.param.Size); });

} // namespace
