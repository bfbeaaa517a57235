// The rules: opening with its points and flood, flags, counting bombs, points and high score.
#include <climits>

#include "ModelTest.h"

using namespace MoxTest;

namespace {

constexpr uint8_t Covered = 0x10, Bomb = 0x11, Open = 0x00, Flag = 0x20, FlaggedBomb = 0x21;

class TRulesTest : public TModelTest {
  protected:
    // A model holding the given field, with the high score read from hscore.sav.
    std::unique_ptr<TBombMatrix> Load(const std::string &ACells, int64_t APoints = 0,
                                      int64_t AHighScore = 0, int32_t AOpenCount = 0,
                                      int32_t AFlagCount = 0) {
        WriteFile("hscore.sav", LE<int64_t>(AHighScore));
        auto Matrix = std::make_unique<TBombMatrix>(5);
        LoadBytes(*Matrix,
                  SaveBytes({.Points = APoints, .FlagCount = AFlagCount, .OpenCount = AOpenCount},
                            ACells));
        return Matrix;
    }
};

// Cells with max(|X|, |Y|) == ARadius are bombs: a flood from inside stops at the ring,
// so it never reaches a cell the file does not hold.
std::string RingField(int32_t ARadius,
                      const std::map<std::pair<int32_t, int32_t>, uint8_t> &AInside = {}) {
    const int32_t Edge = ARadius + 1;
    int64_t Count = 0;
    for (int32_t X = -Edge; X <= Edge; ++X)
        for (int32_t Y = -Edge; Y <= Edge; ++Y)
            Count = std::max(Count, TBombMatrix::CellIndex(X, Y) + 1);
    std::string Cells(static_cast<size_t>(Count), static_cast<char>(Covered));
    for (int32_t X = -ARadius; X <= ARadius; ++X)
        for (const int32_t Y : {-ARadius, ARadius}) {
            Cells[size_t(TBombMatrix::CellIndex(X, Y))] = char(Bomb);
            Cells[size_t(TBombMatrix::CellIndex(Y, X))] = char(Bomb);
        }
    for (const auto &[Cell, Byte] : AInside)
        Cells[size_t(TBombMatrix::CellIndex(Cell.first, Cell.second))] = char(Byte);
    return Cells;
}

// The rules exactly as written, recursive, on a field the flood cannot leave.
struct TReferenceGame {
    std::string Cells;
    int64_t Points, HighScore;
    int32_t OpenCount;

    uint8_t &At(int64_t X, int64_t Y) {
        return reinterpret_cast<uint8_t &>(Cells[size_t(TBombMatrix::CellIndex(X, Y))]);
    }
    int CountBombs(int64_t X, int64_t Y) {
        int Count = 0;
        for (int64_t I = X - 1; I <= X + 1; ++I)
            for (int64_t J = Y - 1; J <= Y + 1; ++J)
                Count += (At(I, J) & 0x0F) == 1;
        return (At(X, Y) & 0x0F) == 1 ? -1 : Count;
    }
    void OpenCell(int64_t X, int64_t Y) {
        if ((At(X, Y) & 0xF0) != 0x10)
            return;
        At(X, Y) = uint8_t(At(X, Y) - 0x10);
        const int N = CountBombs(X, Y);
        if (N >= 0)
            Points += int64_t(1) << N;
        else
            Points = int64_t(uint64_t(Points) >> 1);
        if (Points > HighScore)
            HighScore = Points;
        if (N == 0)
            for (int64_t I = X - 1; I <= X + 1; ++I)
                for (int64_t J = Y - 1; J <= Y + 1; ++J)
                    if ((At(I, J) & 0xF0) == 0x10)
                        OpenCell(I, J);
        ++OpenCount;
    }
};

} // namespace

TEST_F(TRulesTest, OpeningABombHalvesThePointsWithoutAFlood) {
    struct TCase {
        int64_t Before, After;
    };
    // The halving is an unsigned shift, so negative points (a wrapped or hand-made game) turn
    // positive.
    const TCase Cases[] = {{1, 0}, {0, 0}, {7, 3}, {1000, 500}, {-2, INT64_MAX}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Before);
        auto Matrix = Load(FieldCells({{{0, 0}, Bomb}, {{3, 3}, Covered}}), C.Before, 1000, 4);
        Matrix->OpenCell(0, 0);
        EXPECT_EQ(Matrix->GetPoints(0), C.After);
        EXPECT_EQ(Matrix->GetPoints(1), std::max<int64_t>(1000, C.After));
        EXPECT_EQ(Matrix->GetOpenCount(), 5);
        EXPECT_EQ(Matrix->GetCell(0, 0), 0x01);
        EXPECT_EQ(Matrix->CountBombs(0, 0), -1);
        EXPECT_EQ(Matrix->GetCell(1, 0), Covered);
    }
}

TEST_F(TRulesTest, OpeningASafeCellEarnsTwoToThePowerOfTheBombsAround) {
    // Three separate cells with 1, 2 and 8 bombs around, then one with none that floods.
    std::map<std::pair<int32_t, int32_t>, uint8_t> Inside = {
        {{-4, -3}, Bomb}, // one bomb around (-5, -4)
        {{4, -4}, Bomb},
        {{4, -2}, Bomb}, // two bombs around (4, -3)
    };
    for (int X = -1; X <= 1; ++X)
        for (int Y = 3; Y <= 5; ++Y)
            if (X != 0 || Y != 4)
                Inside[{X, Y}] = Bomb; // eight bombs around (0, 4)
    auto Matrix = Load(RingField(9, Inside), 100);
    const struct {
        int32_t X, Y;
        int64_t Points;
    } Steps[] = {{-5, -4, 102}, {4, -3, 106}, {0, 4, 362}};
    for (const auto &S : Steps) {
        SCOPED_TRACE(::testing::Message() << "(" << S.X << ", " << S.Y << ")");
        Matrix->OpenCell(S.X, S.Y);
        EXPECT_EQ(Matrix->GetPoints(0), S.Points);
        EXPECT_EQ(Matrix->GetPoints(1), S.Points);
        EXPECT_EQ(Matrix->GetCell(S.X, S.Y), Open);
    }
    EXPECT_EQ(Matrix->GetOpenCount(), 3);
    // A cell with no bombs around earns 1 and floods its neighbours.
    Matrix->OpenCell(-7, 7);
    EXPECT_GT(Matrix->GetOpenCount(), 12);
    EXPECT_EQ(Matrix->GetCell(-8, 8), Open);
}

TEST_F(TRulesTest, OpeningAnOpenOrFlaggedCellChangesNothing) {
    auto Matrix =
        Load(FieldCells({{{0, 0}, Open}, {{1, 0}, FlaggedBomb}, {{2, 2}, Flag}}), 9, 20, 1, 2);
    const std::string Before = Snapshot(*Matrix);
    for (const auto &[X, Y] : {std::pair{0, 0}, {1, 0}, {2, 2}})
        Matrix->OpenCell(X, Y);
    EXPECT_EQ(Snapshot(*Matrix), Before);
}

TEST_F(TRulesTest, TheFirstOpeningClearsItsBlockOfBombsAndFlags) {
    // Ratio 1: every cell is a bomb, so the points show exactly which cells were cleared.
    TBombMatrix Matrix(1);
    Matrix.ToggleFlag(1, 1);
    Matrix.ToggleFlag(5, 5);
    ASSERT_EQ(Matrix.GetCell(1, 1), FlaggedBomb);
    EXPECT_TRUE(Matrix.IsFirstOpen());
    Matrix.OpenCell(0, 0);
    EXPECT_FALSE(Matrix.IsFirstOpen());
    for (int X = -1; X <= 1; ++X)
        for (int Y = -1; Y <= 1; ++Y)
            EXPECT_EQ(Matrix.GetCell(X, Y), Open) << X << ", " << Y;
    // The centre earns 1, each corner of the block 2^5, each edge 2^3; the flags keep their count.
    EXPECT_EQ(Matrix.GetPoints(0), 1 + 4 * 32 + 4 * 8);
    EXPECT_EQ(Matrix.GetOpenCount(), 9);
    EXPECT_EQ(Matrix.GetFlagCount(), 2);
    EXPECT_EQ(Matrix.GetCell(5, 5), FlaggedBomb);
    EXPECT_EQ(Matrix.GetCell(2, 2), Bomb);
}

TEST_F(TRulesTest, TheFirstOpeningOfAFlaggedBombStillOpensIt) {
    TBombMatrix Matrix(1);
    Matrix.ToggleFlag(-3, 2);
    Matrix.OpenCell(-3, 2);
    EXPECT_EQ(Matrix.GetCell(-3, 2), Open);
    EXPECT_EQ(Matrix.GetOpenCount(), 9);
    EXPECT_EQ(Matrix.GetFlagCount(), 1);
    // Later openings get no clearing: the next bomb halves the points.
    const int64_t Points = Matrix.GetPoints(0);
    Matrix.OpenCell(10, 10);
    EXPECT_EQ(Matrix.GetPoints(0), Points / 2);
}

TEST_F(TRulesTest, TheFloodStopsAtFlags) {
    struct TCase {
        const char *Name;
        bool Gap;
    };
    for (const TCase C : {TCase{"wall", false}, TCase{"wall with a gap", true}}) {
        SCOPED_TRACE(C.Name);
        std::map<std::pair<int32_t, int32_t>, uint8_t> Inside;
        for (int Y = -5; Y <= 5; ++Y)
            if (!C.Gap || Y != 0)
                Inside[{2, Y}] = Flag;
        auto Matrix = Load(RingField(6, Inside), 0, 0, 0, 11);
        Matrix->OpenCell(-1, 0);
        for (int Y = -5; Y <= 5; ++Y) {
            if (!C.Gap || Y != 0) {
                EXPECT_EQ(Matrix->GetCell(2, Y), Flag) << Y;
            }
        }
        EXPECT_EQ(Matrix->GetCell(1, 3), Open);
        EXPECT_EQ(Matrix->GetCell(4, 0), C.Gap ? Open : Covered);
        EXPECT_EQ(Matrix->GetFlagCount(), 11);
    }
}

TEST_F(TRulesTest, TheFloodEndsWhereTheRecursiveRulesEnd) {
    // Random fields with bombs, flags and open cells inside a bomb ring, flooded from
    // several starts in turn, against the rules written as plain recursion.
    for (const uint32_t Seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(Seed);
        std::mt19937 Random(Seed);
        const int32_t Radius = 14;
        std::map<std::pair<int32_t, int32_t>, uint8_t> Inside;
        for (int X = 1 - Radius; X < Radius; ++X)
            for (int Y = 1 - Radius; Y < Radius; ++Y) {
                const uint32_t Roll = Random() % 100;
                if (Roll < 6)
                    Inside[{X, Y}] = Bomb;
                else if (Roll < 9)
                    Inside[{X, Y}] = Flag;
                else if (Roll < 10)
                    Inside[{X, Y}] = Open;
            }
        const std::string Cells = RingField(Radius, Inside);
        TReferenceGame Reference{Cells, 40, 45, 0};
        auto Matrix = Load(Cells, 40, 45);
        for (int Start = 0; Start < 5; ++Start) {
            const int32_t X = int32_t(Random() % 25) - 12, Y = int32_t(Random() % 25) - 12;
            Reference.OpenCell(X, Y);
            Matrix->OpenCell(X, Y);
            TMemoryStream Saved;
            Matrix->SaveToStream(Saved);
            ASSERT_EQ(Saved.Bytes().substr(MoxSave::HeaderSize), Reference.Cells)
                << "after (" << X << ", " << Y << ")";
            ASSERT_EQ(Matrix->GetPoints(0), Reference.Points);
            ASSERT_EQ(Matrix->GetPoints(1), Reference.HighScore);
            ASSERT_EQ(Matrix->GetOpenCount(), Reference.OpenCount);
        }
        EXPECT_GT(Reference.OpenCount, 50);
    }
}

TEST_F(TRulesTest, AFloodOfAMillionCellsNeedsNoDeepStack) {
    // Recursion would nest about a million levels here; the count and points are exact.
    const int32_t Radius = 600;
    auto Matrix = Load(RingField(Radius));
    Matrix->OpenCell(0, 0);
    const int64_t Side = 2 * Radius - 1, Inner = 2 * Radius - 3;
    const int64_t EdgeCells = Side * Side - Inner * Inner;
    EXPECT_EQ(Matrix->GetOpenCount(), Side * Side);
    // Inner cells earn 1, cells along the ring 2^3, its four inner corners 2^5.
    EXPECT_EQ(Matrix->GetPoints(0), Inner * Inner + (EdgeCells - 4) * 8 + 4 * 32);
    EXPECT_EQ(Matrix->GetCell(Radius - 1, 1 - Radius), Open);
    EXPECT_EQ(Matrix->GetCell(Radius, 0), Bomb);
}

TEST_F(TRulesTest, CountBombsCountsEveryBombWhateverItsState) {
    auto Matrix = Load(FieldCells({{{-1, -1}, 0x01},
                                   {{0, 1}, FlaggedBomb},
                                   {{1, 0}, Bomb},
                                   {{1, 1}, Flag},
                                   {{3, 3}, Covered}}));
    EXPECT_EQ(Matrix->CountBombs(0, 0), 3);
    EXPECT_EQ(Matrix->CountBombs(-1, -1), -1);
    EXPECT_EQ(Matrix->CountBombs(0, 1), -1);
    EXPECT_EQ(Matrix->CountBombs(2, 1), 1);
    EXPECT_EQ(Matrix->CountBombs(-2, 2), 0);
    EXPECT_EQ(Matrix->GetCellCount(), TBombMatrix::CellIndex(3, 3) + 1);
}

TEST_F(TRulesTest, ToggleFlagSetsAndRemovesFlagsOnCoveredCellsOnly) {
    auto Matrix = Load(FieldCells({{{0, 0}, Open}, {{1, 0}, Bomb}, {{2, 2}, Covered}}), 5, 5, 1, 0);
    Matrix->ToggleFlag(1, 0);
    EXPECT_EQ(Matrix->GetCell(1, 0), FlaggedBomb);
    EXPECT_EQ(Matrix->GetFlagCount(), 1);
    Matrix->ToggleFlag(1, 0);
    EXPECT_EQ(Matrix->GetCell(1, 0), Bomb);
    EXPECT_EQ(Matrix->GetFlagCount(), 0);
    const std::string Before = Snapshot(*Matrix);
    Matrix->ToggleFlag(0, 0);
    EXPECT_EQ(Snapshot(*Matrix), Before);
    // Flags before the first opening leave the field unbegun.
    TBombMatrix Fresh(5);
    Fresh.ToggleFlag(4, 4);
    EXPECT_TRUE(Fresh.IsFirstOpen());
    EXPECT_EQ(Fresh.GetFlagCount(), 1);
}

TEST_F(TRulesTest, TheHighScoreRisesOnlyWhenThePointsExceedIt) {
    struct TCase {
        int64_t Points, HighScore, ExpectedHighScore;
    };
    // A safe opening with no bombs around adds 1.
    const TCase Cases[] = {{9, 10, 10}, {10, 10, 11}, {-5, -3, -3}, {200, 3, 201}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.Points << " / " << C.HighScore);
        auto Matrix = Load(FieldCells({{{0, 0}, Covered},
                                       {{1, 1}, Flag},
                                       {{-1, 1}, Flag},
                                       {{-1, -1}, Flag},
                                       {{1, -1}, Flag},
                                       {{0, 1}, Flag},
                                       {{0, -1}, Flag},
                                       {{1, 0}, Flag},
                                       {{-1, 0}, Flag}}),
                           C.Points, C.HighScore);
        EXPECT_EQ(Matrix->GetPoints(1), C.HighScore);
        Matrix->OpenCell(0, 0);
        EXPECT_EQ(Matrix->GetPoints(0), C.Points + 1);
        EXPECT_EQ(Matrix->GetPoints(1), C.ExpectedHighScore);
    }
}

TEST_F(TRulesTest, CountersAndPointsWrapInsteadOfOverflowing) {
    // Hand-made or very long games: the arithmetic wraps like the 32- and 64-bit fields.
    auto Matrix = Load(FieldCells({{{0, 0}, Covered}, {{1, 1}, Bomb}, {{2, 2}, Covered}}),
                       INT64_MAX, 0, INT32_MAX, INT32_MAX);
    Matrix->OpenCell(0, 0);
    EXPECT_EQ(Matrix->GetPoints(0), INT64_MIN + 1);
    EXPECT_EQ(Matrix->GetPoints(1), 0);
    EXPECT_EQ(Matrix->GetOpenCount(), INT32_MIN);
    Matrix->ToggleFlag(2, 2);
    EXPECT_EQ(Matrix->GetFlagCount(), INT32_MIN);
    Matrix->ToggleFlag(2, 2);
    EXPECT_EQ(Matrix->GetFlagCount(), INT32_MAX);
    EXPECT_EQ(Matrix->GetPoints(7), 0);
}
