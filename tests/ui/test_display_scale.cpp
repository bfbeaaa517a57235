// The window at the display scale that QT_SCALE_FACTOR sets for this run (ctest runs the program
// at several): a click acts on the cell drawn under the pointer's device pixel, and the window
// starts inside the screen.
#include "FieldView.h"
#include "TileSets.h"
#include "UiFixture.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

namespace {

// The whole window drawn afresh at its device pixel ratio. (The offscreen platform's own grab
// cuts the backing store to the logical size.)
QImage DevicePicture(QWidget &AWindow) {
    return AWindow.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

struct TScaleCase {
    int Item;    // tile size item
    QPoint Drag; // a drag before the clicks, in logical pixels
};

void PrintTo(const TScaleCase &C, std::ostream *AOut) {
    *AOut << "item " << C.Item << " drag " << C.Drag.x() << "," << C.Drag.y();
}

class TDisplayScale : public TWindowTest, public ::testing::WithParamInterface<TScaleCase> {
  protected:
    void SetUp() override {
        TWindowTest::SetUp();
        WriteSave({}, 0, 0, 5, 30);
        // Plain sets of every device size at this scale, so that each tile is one colour.
        const double Ratio =
            std::max<qreal>(1, QGuiApplication::primaryScreen()->devicePixelRatio());
        for (int Size : MoxTiles::Sizes) {
            const int P = TFieldView::DevicePitch(Size, Ratio);
            ASSERT_TRUE(QDir(Dir()).mkpath(QStringLiteral("images/%1x%1").arg(P)));
            for (int I = 0; I < 12; ++I)
                WriteTile(TilePath(I, P), P, TileColor(I, P));
        }
    }

    // A right click as Qt reports one on the device pixel APixel of the paint box: the logical
    // position is the window's device pixel divided by the ratio, less the box's own place.
    void RightClickAt(TForm1 &AForm, QPoint APixel) {
        TPaintBox *Box = AForm.PaintBox1;
        const double Ratio = Box->DeviceRatio();
        const QPoint Origin = Box->mapTo(&AForm, QPoint());
        const QPointF Local(
            double(TFieldView::DeviceEdge(Origin.x(), Ratio) + APixel.x()) / Ratio - Origin.x(),
            double(TFieldView::DeviceEdge(Origin.y(), Ratio) + APixel.y()) / Ratio - Origin.y());
        for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent Event(Type, Local, Local + Origin, Box->mapToGlobal(Local), Qt::RightButton,
                              Type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(Box, &Event);
        }
    }

    // The device pixels of the paint box that show the flag, as one rectangle, or an empty one
    // when they are not exactly a rectangle.
    QRect FlaggedArea(TForm1 &AForm) {
        const QImage Shot = DevicePicture(AForm);
        const double Ratio = AForm.PaintBox1->DeviceRatio();
        const QPoint Origin = AForm.PaintBox1->mapTo(&AForm, QPoint());
        const QPoint Edge(int(TFieldView::DeviceEdge(Origin.x(), Ratio)),
                          int(TFieldView::DeviceEdge(Origin.y(), Ratio)));
        const QRect Box(Edge, AForm.PaintBox1->DeviceSize());
        const QRgb Flag = AForm.Tiles()[TileFlagged].pixel(0, 0);
        QRect Area;
        int64_t Count = 0;
        for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
            for (int X = Box.left(); X <= Box.right(); ++X)
                if (Shot.pixel(X, Y) == Flag) {
                    Area |= QRect(X, Y, 1, 1);
                    ++Count;
                }
        if (Count == 0 || Count != int64_t(Area.width()) * Area.height())
            return {};
        return Area.translated(-Edge);
    }
};

// Right clicks on the first and on the last device pixel of cells all over the view: the cell
// that gets the flag is drawn exactly there, a P x P tile whose corner is the pixel clicked.
TEST_P(TDisplayScale, AClickOnTheFirstOrLastDevicePixelOfACellActsOnThatCell) {
    const TScaleCase &C = GetParam();
    auto F = NewForm();
    ChooseItem(F->ComboBox1, C.Item);
    if (!C.Drag.isNull())
        Drag(*F, {200, 100}, QPoint(200, 100) + C.Drag);
    const int32_t P = F->Pitch();
    ASSERT_EQ(P, TFieldView::DevicePitch(F->CellSize(), F->PaintBox1->DeviceRatio()));
    const QSize Device = F->PaintBox1->DeviceSize();
    const TFieldView View{P, Device.width(), Device.height(), F->OffsetX(), F->OffsetY()};
    ASSERT_EQ(FlaggedArea(*F), QRect());
    int Checked = 0;
    View.ForEachDrawnCell([&](int32_t X, int32_t Y, int32_t, int32_t) {
        // Whole tiles only, every third column and row.
        if (X < 0 || Y < 0 || X + P > Device.width() || Y + P > Device.height() ||
            (X / P + Y / P) % 3 != 0)
            return;
        for (const auto &[Pixel, Corner] :
             {std::pair{QPoint(X, Y), true}, std::pair{QPoint(X + P - 1, Y + P - 1), false}}) {
            SCOPED_TRACE(testing::Message() << "device pixel " << Pixel.x() << "," << Pixel.y());
            RightClickAt(*F, Pixel);
            const QRect Area = FlaggedArea(*F);
            ASSERT_EQ(F->Matrix()->GetFlagCount(), 1);
            ASSERT_EQ(Area.size(), QSize(P, P));
            EXPECT_EQ(Corner ? Area.topLeft() : Area.bottomRight(), Pixel);
            RightClickAt(*F, Pixel);
            ASSERT_EQ(F->Matrix()->GetFlagCount(), 0);
            ++Checked;
        }
    });
    EXPECT_GE(Checked, 4);
    EXPECT_TRUE(FReports.empty());
}

INSTANTIATE_TEST_SUITE_P(Cells, TDisplayScale,
                         ::testing::Values(TScaleCase{2, {0, 0}}, TScaleCase{2, {7, -3}},
                                           TScaleCase{0, {-5, 11}}, TScaleCase{1, {3, 3}},
                                           TScaleCase{3, {-1, 2}}, TScaleCase{4, {13, -9}}));

// The window starts inside the screen's available area, wherever it fits.
TEST_F(TWindowTest, TheWindowStartsInsideTheScreen) {
    auto F = NewForm();
    const QRect Area = F->screen()->availableGeometry();
    const QRect Window = F->frameGeometry();
    EXPECT_TRUE(Area.contains(Window.topLeft()));
    if (Window.width() <= Area.width()) {
        EXPECT_LE(Window.right(), Area.right());
    }
    if (Window.height() <= Area.height()) {
        EXPECT_LE(Window.bottom(), Area.bottom());
    }
}

// Made as small as it goes, the window still shows the whole tool strip and one whole cell of
// every tile size, also with read-outs grown long; and its least size is no larger than that.
TEST_F(TWindowTest, AtItsLeastSizeTheWindowShowsTheToolStripAndOneCell) {
    WriteHighScore(987654321012345);
    WriteSave({}, 123456789012, 0, 5, 3);
    auto F = NewForm();
    for (int Item = 0; Item < F->ComboBox1->count(); ++Item) {
        SCOPED_TRACE("tile size item " + std::to_string(Item));
        ChooseItem(F->ComboBox1, Item);
        // The new least size reaches the window as the layouts of the panels pass it up, one
        // panel in each round of the event loop.
        for (int Round = 0; Round < 8; ++Round)
            QApplication::processEvents();
        F->resize(1, 1);
        QApplication::processEvents();
        EXPECT_EQ(F->size(), F->minimumSize());
        const QRect Strip = F->Panel1->geometry();
        EXPECT_EQ(Strip.width(), F->width());
        int Right = 0;
        for (QWidget *Control : F->Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(Control->objectName().toStdString());
            EXPECT_TRUE(Control->isVisible());
            EXPECT_TRUE(F->Panel1->rect().contains(Control->geometry()))
                << "cut off: " << Control->geometry().right() << " of " << Strip.width();
            Right = std::max(Right, Control->geometry().right() + 1);
        }
        EXPECT_LE(F->width(), Right + 8) << "wider than the tool strip needs";
        const QSize Device = F->PaintBox1->DeviceSize();
        EXPECT_GE(Device.width(), F->Pitch());
        EXPECT_GE(Device.height(), F->Pitch());
        EXPECT_LT(F->PaintBox1->height(), F->PaintBox1->minimumHeight() + 1);
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(FReports.empty());
}
