// The endless cell store: the index of every cell, its limit, and lazy generation by one draw per
// cell.
#include <algorithm>
#include <climits>
#include <set>

#include "ModelTest.h"

using namespace MoxTest;

namespace {

// 64 bits wide, so that a case can lie outside the 32-bit coordinates the model tests use.
struct TIndexCase {
    int64_t X, Y, Index;
};

class TCellStoreTest : public TModelTest {};

} // namespace

// The expected values follow from two steps. A coordinate v becomes the code 2v, or -2v - 1 when
// negative; with codes a for X and b for Y and s = a + b, the index is s(s + 1) / 2 + b. For (2,
// 2) both codes are 4, s is 8, and 36 + 4 gives 40. For (100, -100) the codes are 200 and 199, s
// is 399, and 79800 + 199 gives 79999.
TEST(CellIndex, WorkedValuesAndTheFirstFifteenCells) {
    const TIndexCase Cases[] = {
        {0, 0, 0},
        {-1, 0, 1},
        {0, -1, 2},
        {1, 0, 3},
        {-1, -1, 4},
        {0, 1, 5},
        {-2, 0, 6},
        {1, -1, 7},
        {-1, 1, 8},
        {0, -2, 9},
        {2, 0, 10},
        {-2, -1, 11},
        {1, 1, 12},
        {-1, -2, 13},
        {0, 2, 14},
        {2, 2, 40},
        {100, -100, 79999},
        {0, 32767, 2147450879},
        {-32768, 0, 2147450880},
    };
    for (const TIndexCase &C : Cases) {
        SCOPED_TRACE(::testing::Message() << "(" << C.X << ", " << C.Y << ")");
        EXPECT_EQ(TBombMatrix::CellIndex(C.X, C.Y), C.Index);
    }
}

TEST(CellIndex, EveryIndexBelongsToExactlyOneCell) {
    // Every cell of the box has a different index, and the indices below 2000 are all taken.
    std::set<int64_t> Seen;
    for (int X = -50; X <= 50; ++X)
        for (int Y = -50; Y <= 50; ++Y)
            ASSERT_TRUE(Seen.insert(TBombMatrix::CellIndex(X, Y)).second) << X << ", " << Y;
    // The box is wide enough: index 1999 has s = 62, and codes up to 62 need only coordinates from
    // -31 to 31.
    for (int64_t I = 0; I < 2000; ++I)
        ASSERT_TRUE(Seen.count(I)) << I;
}

// The closest case is (-16384, 16384): its s is 65535, and 2147450880 + 32768 gives 2147483648,
// one more than the highest index.
TEST(CellIndex, RefusesCellsBeyondTheLimitWithoutOverflow) {
    const int64_t Beyond = TBombMatrix::NoCellIndex;
    const TIndexCase Cases[] = {
        {0, -32768, Beyond},
        {32768, 0, Beyond},
        {0, 32768, Beyond},
        {16384, 16384, Beyond},
        {-16384, 16384, Beyond},
        {INT32_MAX, 0, Beyond},
        {INT32_MIN, 0, Beyond},
        {0, INT32_MIN, Beyond},
        {INT32_MAX, INT32_MAX, Beyond},
        {INT32_MIN, INT32_MIN, Beyond},
        {int64_t(INT32_MAX) + 1, int64_t(INT32_MIN) - 1, Beyond},
        {INT64_MAX, 0, Beyond},
        {INT64_MIN, INT64_MIN, Beyond},
        {0, INT64_MAX, Beyond},
        // Codes that would sum to a small number if they wrapped.
        {INT64_MIN, 1, Beyond},
        {INT64_MAX, INT64_MAX, Beyond},
    };
    for (const TIndexCase &C : Cases) {
        SCOPED_TRACE(::testing::Message() << "(" << C.X << ", " << C.Y << ")");
        EXPECT_EQ(TBombMatrix::CellIndex(C.X, C.Y), C.Index);
    }
}

TEST(CellIndex, EveryCellWithinDistance32767FitsAndTheHighestIndexIsReached) {
    int64_t Highest = 0;
    for (int64_t X = -32767; X <= 32767; ++X) {
        // Only the two cells at the rim are tried for an X; cells nearer the centre in the same
        // column have smaller codes and so smaller indices.
        const int64_t Rest = 32767 - (X < 0 ? -X : X);
        for (const int64_t Y : {Rest, -Rest}) {
            const int64_t Index = TBombMatrix::CellIndex(X, Y);
            ASSERT_GE(Index, 0) << X << ", " << Y;
            Highest = std::max(Highest, Index);
        }
    }
    EXPECT_LE(Highest, TBombMatrix::MaxCellIndex);
    // The very last index belongs to a cell, at the edge of the limit.
    EXPECT_EQ(TBombMatrix::CellIndex(16384, -16384), 2147483647);
    EXPECT_EQ(TBombMatrix::CellIndex(16384, 16384), TBombMatrix::NoCellIndex);
}

TEST_F(TCellStoreTest, AFreshModelHoldsOnlyTheCentre) {
    TBombMatrix Matrix(5);
    EXPECT_EQ(Matrix.GetCellCount(), 1);
    EXPECT_TRUE(Matrix.IsFirstOpen());
    EXPECT_EQ(Matrix.GetPoints(0), 0);
    EXPECT_EQ(Matrix.GetOpenCount(), 0);
    // A second generator with the model's seed repeats its draws from the first, so ReferenceCell
    // must be called once per index, in index order.
    std::mt19937 Reference(TestSeed);
    const uint8_t Centre = ReferenceCell(Reference, 5);
    EXPECT_EQ(Matrix.GetCell(0, 0), Centre);
    EXPECT_EQ(Matrix.GetCellCount(), 1);
}

TEST_F(TCellStoreTest, AskingForACellGeneratesEveryLowerIndexInOrder) {
    TBombMatrix Matrix(3);
    std::mt19937 Reference(TestSeed);
    std::vector<uint8_t> Expected;
    for (int I = 0; I < 4; ++I)
        Expected.push_back(ReferenceCell(Reference, 3));
    // (1, 0) has index 3, so indices 1 and 2 must be drawn before it. Skipping them would give
    // this cell the draw that belongs to index 1.
    EXPECT_EQ(Matrix.GetCell(1, 0), Expected[3]);
    ASSERT_EQ(Matrix.GetCellCount(), 4);
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(Matrix.CellAtIndex(I), Expected[size_t(I)]) << I;
    const std::string Before = Snapshot(Matrix);
    EXPECT_EQ(Matrix.GetCell(0, -1), Expected[2]);
    EXPECT_EQ(Matrix.GetCell(-1, 0), Expected[1]);
    EXPECT_EQ(Snapshot(Matrix), Before);
}

TEST_F(TCellStoreTest, NewCellsFollowTheDrawRuleForEveryRatio) {
    // Ratios a saved game may hold, not only 3 to 7: a draw below n is (u * n) >> 32.
    for (const int32_t Ratio : {1, 2, 3, 7, 1000, 0, -1, -7, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(Ratio);
        TBombMatrix Matrix(Ratio);
        std::mt19937 Reference(TestSeed);
        int Bombs = 0;
        Matrix.GetCell(0, 40); // index 3320
        ASSERT_EQ(Matrix.GetCellCount(), 3321);
        for (int64_t I = 0; I < Matrix.GetCellCount(); ++I) {
            const uint8_t Expected = ReferenceCell(Reference, Ratio);
            ASSERT_EQ(Matrix.CellAtIndex(I), Expected) << "index " << I;
            Bombs += Expected == 0x11;
        }
        // With n = 1 or 0 the draw rule gives 0 for any u, and both ratios must fill the whole
        // field with bombs.
        if (Ratio == 1 || Ratio == 0) {
            EXPECT_EQ(Bombs, 3321);
        }
        // 3321 / 3 is 1107, so 957 to 1257 bombs pass.
        if (Ratio == 3) {
            EXPECT_NEAR(Bombs, 3321 / 3, 150);
        }
    }
}

TEST_F(TCellStoreTest, CellsDoNotDependOnTheOrderTheyWereAskedFor) {
    std::vector<std::pair<int32_t, int32_t>> Cells;
    for (int32_t X = -30; X <= 30; ++X)
        for (int32_t Y = -30; Y <= 30; ++Y)
            Cells.emplace_back(X, Y);
    std::vector<std::pair<int32_t, int32_t>> Shuffled = Cells;
    std::shuffle(Shuffled.begin(), Shuffled.end(), std::mt19937(7));

    std::string Bytes[2];
    for (int Run = 0; Run < 2; ++Run) {
        TBombMatrix Matrix(4);
        // In the first run the opening call, (-30, -30), already generates 7081 cells, while the
        // shuffled run may grow in other steps; both must end with the same bytes.
        for (const auto &[X, Y] : Run == 0 ? Cells : Shuffled)
            Matrix.GetCell(X, Y);
        // Counting bombs generates cells too, through the same draws.
        Matrix.CountBombs(31, 31);
        Bytes[Run] = Snapshot(Matrix);
    }
    EXPECT_EQ(Bytes[0].size(), Bytes[1].size());
    EXPECT_EQ(Bytes[0], Bytes[1]);
}

TEST_F(TCellStoreTest, CellsBeyondTheLimitAreNeverStoredAndChangeNothing) {
    // Ratio 1 makes new cells bombs, so a block that wrongly touched a real cell would give a
    // count above 0.
    TBombMatrix Matrix(1);
    Matrix.ToggleFlag(3, 3);
    const std::string Before = Snapshot(Matrix);
    const std::pair<int32_t, int32_t> Cells[] = {
        {0, -32768},
        {32768, 0},
        {16384, 16384},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN},
        {INT32_MIN, INT32_MAX},
        {INT32_MAX, 0},
    };
    for (const auto &[X, Y] : Cells) {
        SCOPED_TRACE(::testing::Message() << "(" << X << ", " << Y << ")");
        EXPECT_EQ(Matrix.GetCell(X, Y), TBombMatrix::CellBeyond);
        Matrix.ToggleFlag(X, Y);
        Matrix.OpenCell(X, Y);
        EXPECT_EQ(Matrix.GetCell(X, Y), TBombMatrix::CellBeyond);
        EXPECT_EQ(Snapshot(Matrix), Before);
    }
    // A block wholly beyond the limit has no bombs, even at ratio 1.
    EXPECT_EQ(Matrix.CountBombs(INT32_MAX, INT32_MAX), 0);
    // Some neighbours of the outermost 32-bit coordinates do not fit in 32 bits, so working out
    // the block must not overflow.
    EXPECT_EQ(Matrix.CountBombs(INT32_MIN, 0), 0);
    EXPECT_EQ(Snapshot(Matrix), Before);
    EXPECT_EQ(Matrix.CellAtIndex(-1), TBombMatrix::CellBeyond);
    // This index is below the limit but not yet generated: unlike GetCell, CellAtIndex reads
    // without growing the store.
    EXPECT_EQ(Matrix.CellAtIndex(Matrix.GetCellCount()), TBombMatrix::CellBeyond);
}

TEST_F(TCellStoreTest, AnEmptyLoadedStoreGrowsFromIndexZeroWithTheNextDraws) {
    TBombMatrix Matrix(2);
    LoadBytes(Matrix, SaveBytes({.BombRatio = 7}, ""));
    ASSERT_EQ(Matrix.GetCellCount(), 0);
    EXPECT_EQ(Matrix.CellAtIndex(0), TBombMatrix::CellBeyond);
    // Only the state is compared, since the model drew its first centre before the load and the
    // new cell comes from later draws.
    EXPECT_EQ(Matrix.GetCell(0, 0) & TBombMatrix::StateMask, TBombMatrix::CellCovered);
    EXPECT_EQ(Matrix.GetCellCount(), 1);
}

TEST_F(TCellStoreTest, GrowthAcrossManyChunksKeepsEveryByte) {
    // About 5 MiB: the store spans several chunks; cells are asked for in a scattered order.
    TBombMatrix Matrix(3);
    const int32_t Far = 800;
    // The requests grow the store in three steps, to 321201, 1279201 and then 5120000 cells, so
    // bytes written in one step must survive the next.
    Matrix.GetCell(0, Far / 2);
    Matrix.GetCell(-Far, 0);
    Matrix.GetCell(Far, -Far);
    const int64_t Count = TBombMatrix::CellIndex(Far, -Far) + 1;
    ASSERT_EQ(Matrix.GetCellCount(), Count);
    std::mt19937 Reference(TestSeed);
    for (int64_t I = 0; I < Count; ++I)
        ASSERT_EQ(Matrix.CellAtIndex(I), ReferenceCell(Reference, 3)) << I;
}
