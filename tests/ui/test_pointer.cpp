// The mouse on the field: click against drag, the snap at the end of a drag, and the buttons.
#include "UiFixture.h"

#include "Texts.h"

#include <QApplication>
#include <QTest>

namespace {
constexpr uint8_t CoveredBomb = TBombMatrix::CellCovered | TBombMatrix::CellBomb;
}

// A field of covered bombs around the origin: opening a cell opens that cell alone.
class TPointerTest : public TWindowTest {
  protected:
    void SetUp() override {
        TWindowTest::SetUp();
        WriteSave({}, 0, 0, 5, 20, CoveredBomb);
    }
    uint8_t Cell(TForm1 &AForm, int X, int Y) {
        return AForm.Matrix()->CellAtIndex(TBombMatrix::CellIndex(X, Y));
    }

    // Records the horizontal offset that every paint sees.
    std::vector<int32_t> FPaintedX;
    void RecordPaints(TForm1 &AForm) {
        auto Paint = AForm.PaintBox1->OnPaint;
        AForm.PaintBox1->OnPaint = [this, &AForm, Paint](QPainter &APainter) {
            FPaintedX.push_back(AForm.OffsetX());
            Paint(APainter);
        };
    }
};

TEST_F(TPointerTest, ALeftClickOpensTheCellUnderTheReleaseAndWritesTheReadouts) {
    auto F = NewForm();
    // W 485, H 291: cell (0, 0) covers x 224 to 255 and y 128 to 159.
    Click(*F, {255, 128});
    EXPECT_EQ(Cell(*F, 0, 0), TBombMatrix::CellOpen | TBombMatrix::CellBomb);
    EXPECT_EQ(Cell(*F, 1, 0), CoveredBomb);
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(F->Matrix()->GetOpenCount()));
    EXPECT_EQ(F->Label1->text(), MoxTexts::Points(F->Matrix()->GetPoints(0)));
    EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(F->Matrix()->GetPoints(1)));
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(1));
    EXPECT_FALSE(F->IsMouseDown());
    EXPECT_TRUE(F->IsClick());

    // The view 10 pixels right of the origin, W 472: x 5 lies in cell floor(-5 / 32) - 7.
    F->CheckBox1->setChecked(true);
    QApplication::processEvents();
    Drag(*F, {100, 100}, {110, 100});
    ASSERT_EQ(F->OffsetX(), -10);
    Click(*F, {5, 5});
    EXPECT_EQ(Cell(*F, -8, -4) & TBombMatrix::StateMask, TBombMatrix::CellOpen);
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(2));
    EXPECT_EQ(F->Bar1().Min(), -13);
    EXPECT_EQ(F->Bar2().Min(), -10);
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TPointerTest, AnyMoveReportTurnsTheClickIntoADrag) {
    auto F = NewForm();
    QTest::mousePress(F->PaintBox1, Qt::LeftButton, Qt::NoModifier, {230, 130});
    QTest::mouseMove(F->PaintBox1, {250, 150});
    QTest::mouseMove(F->PaintBox1, {230, 130});
    QTest::mouseRelease(F->PaintBox1, Qt::LeftButton, Qt::NoModifier, {230, 130});
    EXPECT_EQ(Cell(*F, 0, 0), CoveredBomb);
    EXPECT_EQ(F->OffsetX(), 0);
    EXPECT_EQ(F->OffsetY(), 0);
    EXPECT_FALSE(F->IsClick());
    // A move report at the very pixel of the press counts too (Qt drops such reports, so
    // the handlers are fed directly here).
    F->PaintBox1MouseDown(Qt::LeftButton, 230, 130);
    F->PaintBox1MouseMove(230, 130);
    F->PaintBox1MouseUp(Qt::LeftButton, 230, 130);
    EXPECT_EQ(Cell(*F, 0, 0), CoveredBomb);
    EXPECT_EQ(F->Matrix()->GetOpenCount(), 0);
}

struct TDragEndCase {
    int FirstDrag, Drag;
    int32_t OffsetX, Bar;
    std::vector<int32_t> Painted; // offsets seen by the paints of the last drag
};

void PrintTo(const TDragEndCase &C, std::ostream *AOut) {
    *AOut << "drag " << C.FirstDrag << " then " << C.Drag;
}

const TDragEndCase DragEndCases[] = {
    {0, 10, -10, 0, {-10, -10}},        // no change event: move and end
    {0, -40, 40, 1, {40, 32, 40}},      // the change snaps the view for one paint
    {-5, -8, 13, 0, {13, 13}},          // RX 13 stays
    {0, -100, 100, 3, {100, 96, 100}},  //
    {-40, 80, -40, -1, {-40, -32, -40}} // from bar 1 to bar -1: -40 div 32 = -1
};

class TDragEnd : public TPointerTest, public ::testing::WithParamInterface<TDragEndCase> {};

TEST_P(TDragEnd, TheEndOfADragSetsTheBarsAndKeepsThePartCells) {
    const TDragEndCase &C = GetParam();
    auto F = NewForm();
    if (C.FirstDrag)
        Drag(*F, {200, 100}, {200 + C.FirstDrag, 100});
    RecordPaints(*F);
    FPaintedX.clear();
    Drag(*F, {200, 100}, {200 + C.Drag, 100});
    EXPECT_EQ(F->OffsetX(), C.OffsetX);
    EXPECT_EQ(F->Bar1().Position(), C.Bar);
    EXPECT_EQ(F->Bar2().Position(), 0);
    EXPECT_EQ(FPaintedX, C.Painted);
    EXPECT_EQ(F->Matrix()->GetOpenCount(), 0);
    EXPECT_TRUE(FReports.empty());
}

INSTANTIATE_TEST_SUITE_P(Drags, TDragEnd, ::testing::ValuesIn(DragEndCases));

TEST_F(TPointerTest, RightAndMiddleClicksAndDoubleClicks) {
    auto F = NewForm();
    CountPaints(*F);
    const QPoint At(240, 140); // cell (0, 0)
    Click(*F, At, Qt::RightButton);
    EXPECT_EQ(Cell(*F, 0, 0), TBombMatrix::CellFlagged | TBombMatrix::CellBomb);
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(0));
    Click(*F, At, Qt::RightButton);
    EXPECT_EQ(Cell(*F, 0, 0), CoveredBomb);
    EXPECT_EQ(FPaints, 2);

    // A double click is two presses and two releases: the flag comes and goes again.
    QTest::mouseDClick(F->PaintBox1, Qt::RightButton, Qt::NoModifier, At);
    EXPECT_EQ(Cell(*F, 0, 0), CoveredBomb);
    EXPECT_EQ(F->Matrix()->GetFlagCount(), 0);
    EXPECT_EQ(FPaints, 4);

    // The middle button touches no cell, yet widens the ranges and repaints.
    F->Bar1().SetPosition(8);
    FPaints = 0;
    Click(*F, {470, 140}, Qt::MiddleButton); // cell (15, 0) with the view at bar 8
    EXPECT_EQ(Cell(*F, 15, 0), CoveredBomb);
    EXPECT_EQ(F->Bar1().Max(), 20);
    EXPECT_EQ(FPaints, 1);

    // A left click on an open cell changes nothing in the model but writes the labels again.
    F->Bar1().SetPosition(0);
    Click(*F, At);
    const int32_t Open = F->Matrix()->GetOpenCount();
    F->Label4->setText("x");
    Click(*F, At);
    EXPECT_EQ(F->Matrix()->GetOpenCount(), Open);
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(Open));
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TPointerTest, ARightClickWhileTheLeftButtonIsHeldFlagsThenOpens) {
    auto F = NewForm();
    const QPoint At(240, 140);
    QTest::mousePress(F->PaintBox1, Qt::LeftButton, Qt::NoModifier, At);
    QTest::mousePress(F->PaintBox1, Qt::RightButton, Qt::NoModifier, At);
    QTest::mouseRelease(F->PaintBox1, Qt::RightButton, Qt::NoModifier, At);
    EXPECT_EQ(Cell(*F, 0, 0), TBombMatrix::CellFlagged | TBombMatrix::CellBomb);
    EXPECT_FALSE(F->IsMouseDown());
    QTest::mouseRelease(F->PaintBox1, Qt::LeftButton, Qt::NoModifier, At);
    // The left release is a click as well: opening a flagged cell leaves it flagged.
    EXPECT_EQ(Cell(*F, 0, 0), TBombMatrix::CellFlagged | TBombMatrix::CellBomb);
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(0));
    EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(F->Matrix()->GetPoints(1)));
    EXPECT_TRUE(F->IsClick());
}

// Qt sends moves and the release to the paint box that took the press, wherever the pointer
// goes, so a drag ends at its release and never follows a pointer with no button held.
class TDragOutside : public TPointerTest, public ::testing::WithParamInterface<Qt::MouseButton> {};

TEST_P(TDragOutside, DragsOutsideThePaintBoxEndAtTheirRelease) {
    const Qt::MouseButton Button = GetParam();
    auto F = NewForm();
    QTest::mousePress(F->PaintBox1, Button, Qt::NoModifier, {100, 100});
    QTest::mouseMove(F->PaintBox1, {-50, 400});
    EXPECT_EQ(F->OffsetX(), 150);
    EXPECT_EQ(F->OffsetY(), -300);
    QTest::mouseRelease(F->PaintBox1, Button, Qt::NoModifier, {-50, 400});
    EXPECT_FALSE(F->IsMouseDown());
    EXPECT_EQ(F->Bar1().Position(), 4);
    EXPECT_EQ(F->Bar2().Position(), -9);
    QTest::mouseMove(F->PaintBox1, {200, 200});
    QTest::mouseMove(F->PaintBox1, {210, 220});
    EXPECT_EQ(F->OffsetX(), 150);
    EXPECT_EQ(F->OffsetY(), -300);
    EXPECT_TRUE(FReports.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, TDragOutside,
                         ::testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton));
