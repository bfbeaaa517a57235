// Where the view draws each cell, the scroll bars, the range widening, and views near the
// 32-bit limits.
#include "FieldView.h"
#include "UiFixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <limits>

namespace {

// A field whose tile repeats every three columns and shifts by one every row: any cell drawn
// one place off shows another tile.
constexpr int Radius = 30;
int PatternTile(int64_t CX, int64_t CY) {
    const int Tiles[] = {9, 10, 11};
    return Tiles[(((CX + 2 * CY) % 3) + 3) % 3];
}

} // namespace

class TViewTest : public TWindowTest {
  protected:
    void SetUp() override {
        TWindowTest::SetUp();
        TCells Cells;
        const uint8_t Bytes[] = {TBombMatrix::CellOpen | TBombMatrix::CellBomb,
                                 TBombMatrix::CellCovered, TBombMatrix::CellFlagged};
        for (int X = -Radius; X <= Radius; ++X)
            for (int Y = -Radius; Y <= Radius; ++Y)
                Cells[{X, Y}] = Bytes[PatternTile(X, Y) - 9];
        WriteSave(Cells, 0, 0, 5, Radius);
    }

    // Every pixel of the paint box shows the tile of the cell that the view puts there.
    void ExpectView(TForm1 &AForm) {
        const QImage Shot = Grab(AForm);
        const int S = AForm.CellSize();
        const TFieldView View{S, Shot.width(), Shot.height(), AForm.OffsetX(), AForm.OffsetY()};
        int Wrong = 0;
        for (int PY = 0; PY < Shot.height(); ++PY)
            for (int PX = 0; PX < Shot.width(); ++PX) {
                const auto [CX, CY] = View.CellAt(PX, PY);
                ASSERT_LE(std::max(std::abs(CX), std::abs(CY)), Radius);
                if (Shot.pixel(PX, PY) != TileColor(PatternTile(CX, CY), int(S)) && ++Wrong < 5)
                    ADD_FAILURE() << "pixel " << PX << ", " << PY << " (cell " << CX << ", " << CY
                                  << ")";
            }
        EXPECT_EQ(Wrong, 0);
    }
};

struct TViewCase {
    int Item;       // tile size item
    bool Bars;      // the vertical bar takes 13 pixels of the width
    QPoint Drag;    // pointer movement of a drag before the check
    int Height;     // window height, or 0 for the layout's
    QPoint Offsets; // the offsets that drag leaves
};

void PrintTo(const TViewCase &C, std::ostream *AOut) {
    *AOut << "item " << C.Item << (C.Bars ? " with bars" : "") << " drag " << C.Drag.x() << ","
          << C.Drag.y() << " height " << C.Height;
}

const TViewCase ViewCases[] = {
    {2, true, {0, 0}, 0, {0, 0}},        // W 472: cell (0, 0) at (224, 128)
    {2, true, {10, 0}, 0, {-10, 0}},     // column -1 shows its right 10 pixels
    {2, true, {-40, 0}, 0, {40, 0}},     // column -1 wholly outside, column 0 from -8
    {2, false, {-37, 45}, 0, {37, -45}}, // both remainders, W 485
    {0, false, {13, -70}, 0, {-13, 70}}, {1, false, {-100, -3}, 0, {100, 3}},
    {3, true, {5, 5}, 0, {-5, -5}},      {4, false, {-33, 31}, 0, {33, -31}},
    {4, false, {0, 0}, 140, {0, 0}}, // the paint box lower than one cell
};

class TViewCases : public TViewTest, public ::testing::WithParamInterface<TViewCase> {};

TEST_P(TViewCases, TheViewDrawsEveryCellWhereTheArithmeticPutsIt) {
    const TViewCase &C = GetParam();
    auto F = NewForm();
    ChooseItem(F->ComboBox1, C.Item);
    F->CheckBox1->setChecked(C.Bars);
    if (C.Height)
        F->resize(489, C.Height);
    QApplication::processEvents();
    if (!C.Drag.isNull())
        Drag(*F, {200, 100}, QPoint(200, 100) + C.Drag);
    ASSERT_EQ(QPoint(F->OffsetX(), F->OffsetY()), C.Offsets);
    ExpectView(*F);
    EXPECT_TRUE(FReports.empty());
}

INSTANTIATE_TEST_SUITE_P(Views, TViewCases, ::testing::ValuesIn(ViewCases));

TEST_F(TViewTest, CellZeroSitsInTheCentreOfTheLayoutsView) {
    auto F = NewForm();
    F->CheckBox1->setChecked(true);
    QApplication::processEvents();
    ASSERT_EQ(F->PaintBox1->size(), QSize(472, 291));
    const QImage Shot = Grab(*F);
    EXPECT_EQ(TileIn(Shot, {224, 128, 32, 32}, 32), PatternTile(0, 0));
    EXPECT_EQ(TileIn(Shot, {224 + 32, 128, 32, 32}, 32), PatternTile(1, 0));
    EXPECT_EQ(TileIn(Shot, {224, 128 + 32, 32, 32}, 32), PatternTile(0, 1));
    // Columns -1 and 15 and rows -1 and 10 are drawn too, so their cells exist now.
    const TBombMatrix &M = *F->Matrix();
    EXPECT_GE(M.GetCellCount(), TBombMatrix::CellIndex(-8, -5) + 1);
}

TEST_F(TViewTest, ScrollBarsSetTheOffsetsFromTheirPositions) {
    auto F = NewForm();
    ChooseItem(F->ComboBox1, 3);
    CountPaints(*F);
    Drag(*F, {100, 100}, {91, 100});
    EXPECT_EQ(FPaints, 2); // the move and the end of the drag
    F->Bar2().SetPosition(-2);
    EXPECT_EQ(FPaints, 3);
    // Hidden, the bar still raises its change: both offsets follow both bars.
    F->Bar1().SetPosition(3);
    EXPECT_EQ(F->OffsetX(), 144);
    EXPECT_EQ(F->OffsetY(), -96);
    EXPECT_EQ(FPaints, 4);
    F->Bar1().SetPosition(3);
    F->Bar1().SetPosition(999); // clamped to 10
    EXPECT_EQ(F->Bar1().Position(), 10);
    EXPECT_EQ(F->OffsetX(), 480);
    EXPECT_EQ(FPaints, 5);
    // A bound that moves past the position clamps it and raises the change.
    F->Bar1().SetMax(4);
    EXPECT_EQ(F->Bar1().Position(), 4);
    EXPECT_EQ(F->OffsetX(), 192);
    EXPECT_EQ(FPaints, 6);
    ExpectView(*F);
}

TEST_F(TViewTest, ExtendScrollRangeOnlyWidens) {
    auto F = NewForm();
    CountPaints(*F);
    struct {
        int32_t X, Y;
        int Min1, Max1, Min2, Max2;
    } const Steps[] = {
        {12, -3, -10, 17, -10, 10},
        {-20, 0, -25, 17, -10, 10},
        {0, 0, -25, 17, -10, 10},
        {3, -16, -25, 17, -21, 10},
        {3, 40, -25, 17, -21, 45},
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -25,
         std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 45},
    };
    for (const auto &St : Steps) {
        F->ExtendScrollRange(St.X, St.Y, 5);
        EXPECT_EQ(F->Bar1().Min(), St.Min1);
        EXPECT_EQ(F->Bar1().Max(), St.Max1);
        EXPECT_EQ(F->Bar2().Min(), St.Min2);
        EXPECT_EQ(F->Bar2().Max(), St.Max2);
    }
    EXPECT_EQ(F->Bar1().Position(), 0);
    EXPECT_EQ(F->Bar2().Position(), 0);
    EXPECT_EQ(FPaints, 0);
}

TEST_F(TViewTest, CheckBoxShowsTheBarsAndTheUsersMovesScrollTheView) {
    auto F = NewForm();
    F->ExtendScrollRange(20, 0, 5);
    F->Bar1().SetPosition(10);
    ASSERT_EQ(F->OffsetX(), 320);
    F->CheckBox1->click();
    QApplication::processEvents();
    EXPECT_TRUE(F->ScrollBar1->isVisible());
    EXPECT_TRUE(F->ScrollBar2->isVisible());
    EXPECT_EQ(F->ScrollBar1->value(), 10);
    EXPECT_EQ(F->OffsetX(), 320);

    // A tile-size change keeps the offsets, so cell 5 moves to the centre column at 64 pixels.
    ChooseItem(F->ComboBox1, 4);
    EXPECT_EQ(F->OffsetX(), 320);
    EXPECT_EQ(F->OffsetX() / F->CellSize(), 5);
    ExpectView(*F);
    // One step on the bar's arrow, as the player gives it.
    F->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(F->OffsetX(), 704);
    EXPECT_EQ(F->OffsetX() / F->CellSize(), 11);
    QTest::keyClick(F->ScrollBar2, Qt::Key_Down);
    EXPECT_EQ(F->OffsetY(), 64);
    F->ScrollBar2->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(F->OffsetY(), 128);
    ExpectView(*F);

    F->CheckBox1->click();
    EXPECT_FALSE(F->ScrollBar1->isVisible());
    EXPECT_FALSE(F->ScrollBar2->isVisible());
    EXPECT_EQ(F->OffsetX(), 704);
    EXPECT_TRUE(FReports.empty());
}

// Far out, no cell can be stored: the view shows covered cells, clicks do nothing, and
// nothing overflows (the sanitizer build checks the arithmetic).
TEST_F(TWindowTest, ViewsNearThe32BitLimitsStayUsable) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    for (int Sign : {-1, 1}) {
        SCOPED_TRACE(Sign);
        auto F = NewForm();
        ChooseItem(F->ComboBox1, 0);
        const QPoint From(200, 100);
        // Three drags of a billion pixels each run past the limit.
        for (int Step = 0; Step < 3; ++Step)
            Drag(*F, From, From - Sign * QPoint(1000000000, 1000000000));
        const int32_t Edge = Sign > 0 ? Max : Min;
        EXPECT_EQ(F->OffsetX(), Edge);
        EXPECT_EQ(F->OffsetY(), Edge);
        EXPECT_EQ(F->Bar1().Position(), Edge / 16);
        const int64_t Cells = F->Matrix()->GetCellCount();
        Click(*F, {30, 40});
        Click(*F, {60, 40}, Qt::RightButton);
        EXPECT_EQ(F->Matrix()->GetOpenCount(), 0);
        EXPECT_EQ(F->Matrix()->GetFlagCount(), 0);
        EXPECT_EQ(F->Matrix()->GetCellCount(), Cells);
        const QImage Shot = Grab(*F);
        EXPECT_EQ(TileIn(Shot, Shot.rect(), 16), 10);
        // The bar's far end times the cell size lies beyond 32 bits: the offset saturates.
        ChooseItem(F->ComboBox1, 4);
        F->Bar1().SetPosition(Sign > 0 ? F->Bar1().Max() : F->Bar1().Min());
        EXPECT_EQ(F->OffsetX(), Edge);
        Drag(*F, From, From + Sign * QPoint(10, 10));
        EXPECT_EQ(F->OffsetX(), int64_t(Edge) - Sign * 10);
    }
    EXPECT_TRUE(FReports.empty());
}
