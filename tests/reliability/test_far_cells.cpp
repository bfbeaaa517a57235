// Cells at the ends of the 32-bit range and at the index limit: nothing crashes, cells beyond the
// limit read as CellBeyond and opening or flagging them changes nothing.
#include <gtest/gtest.h>

#include <climits>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "ModelTest.h"
#include "Platform.h"

using namespace MoxTest;

namespace {

using TFarCells = TScratchGameTest;

} // namespace

// Beyond the limit, and far enough that no neighbour is inside it either.
TEST_F(TFarCells, CellsBeyondTheLimitChangeNothing) {
    const struct {
        int32_t X, Y;
        bool NeighboursBeyond;
    } Cases[] = {
        {INT32_MAX, INT32_MIN, true},
        {INT32_MIN, INT32_MIN, true},
        {INT32_MAX, INT32_MAX, true},
        {INT32_MIN, 0, true},
        {0, INT32_MAX, true},
        {0, -32770, true},
        {32770, 0, true},
        {16386, 16386, true},
        {0, -32768, false},
        {32768, 0, false},
        {0, 32768, false},
        {16384, 16384, false},
    };
    for (bool FirstOpen : {true, false}) {
        TBombMatrix M(3);
        if (!FirstOpen)
            M.OpenCell(0, 0);
        M.ToggleFlag(2, 2);
        const std::string Before = SaveBytes(M);
        for (const auto &C : Cases) {
            SCOPED_TRACE(testing::Message() << "(" << C.X << ", " << C.Y << ")");
            EXPECT_EQ(TBombMatrix::CellIndex(C.X, C.Y), TBombMatrix::NoCellIndex);
            EXPECT_EQ(M.GetCell(C.X, C.Y), TBombMatrix::CellBeyond);
            M.OpenCell(C.X, C.Y);
            M.ToggleFlag(C.X, C.Y);
            M.ToggleFlag(C.X, C.Y);
            M.OpenCell(C.X, C.Y);
            EXPECT_EQ(M.IsFirstOpen(), FirstOpen);
            if (C.NeighboursBeyond) {
                EXPECT_EQ(M.CountBombs(C.X, C.Y), 0);
            }
            EXPECT_EQ(SaveBytes(M), Before);
        }
    }
}

// The last cells within the limit are real cells: the store grows to 2^31 bytes for them.
// Takes 2 GiB and 10 to 40 seconds.
TEST_F(TFarCells, CellsAtTheIndexLimitOpenAndFlag) {
#ifdef MOX_UNDER_ASAN
    GTEST_SKIP() << "2^31 cells take minutes under the sanitizers; the normal build runs this";
#endif
    TBombMatrix M(3);
    // (16384, -16384) has the highest index, 2^31 - 1; its neighbours to the right are beyond.
    ASSERT_EQ(TBombMatrix::CellIndex(16384, -16384), TBombMatrix::MaxCellIndex);
    const uint8_t Last = M.GetCell(16384, -16384);
    EXPECT_EQ(M.GetCellCount(), TBombMatrix::MaxCellIndex + 1);
    EXPECT_EQ(Last & 0xF0, TBombMatrix::CellCovered);

    // (0, 32767) is within; (0, -32768) just beyond; (-32768, 0) within.
    M.ToggleFlag(0, 32767);
    EXPECT_EQ(M.GetFlagCount(), 1);
    EXPECT_EQ(M.GetCell(0, 32767) & 0xF0, TBombMatrix::CellFlagged);
    M.ToggleFlag(0, -32768);
    EXPECT_EQ(M.GetFlagCount(), 1);

    // The first opening at the corner: its block is cleared where it lies within the limit, it
    // opens with no bombs around and floods; nothing beyond is touched, the store does not grow.
    M.OpenCell(-32768, 0);
    EXPECT_FALSE(M.IsFirstOpen());
    EXPECT_EQ(M.GetCell(-32768, 0), TBombMatrix::CellOpen | TBombMatrix::CellEmpty);
    EXPECT_GE(M.GetOpenCount(), 4);
    EXPECT_EQ(M.GetCellCount(), TBombMatrix::MaxCellIndex + 1);
    EXPECT_EQ(M.GetCell(-32769, 0), TBombMatrix::CellBeyond);

    const int64_t Points = M.GetPoints(0);
    const int32_t Opens = M.GetOpenCount();
    M.OpenCell(16384, -16384);
    EXPECT_EQ(M.GetCell(16384, -16384) & 0xF0, TBombMatrix::CellOpen);
    if (Last & TBombMatrix::CellBomb) {
        EXPECT_EQ(M.GetPoints(0), int64_t(uint64_t(Points) >> 1));
        EXPECT_EQ(M.GetOpenCount(), Opens + 1);
    } else {
        EXPECT_GT(M.GetPoints(0), Points);
        EXPECT_GT(M.GetOpenCount(), Opens);
    }
    EXPECT_EQ(M.GetCellCount(), TBombMatrix::MaxCellIndex + 1);

    // Counting around a cell beyond the limit counts its neighbours within it, and nothing grows.
    int32_t Expected = 0;
    for (int I = -1; I <= 1; ++I)
        for (int J = -1; J <= 1; ++J)
            if (TBombMatrix::CellIndex(16385 + I, -16384 + J) != TBombMatrix::NoCellIndex)
                Expected += M.GetCell(16385 + I, -16384 + J) & TBombMatrix::CellBomb;
    EXPECT_EQ(M.CountBombs(16385, -16384), Expected);
    EXPECT_EQ(M.GetCellCount(), TBombMatrix::MaxCellIndex + 1);
}
