// A flood of two million cells inside a ring of bombs: no stack overflow, and the same end state
// as a plain breadth-first flood written here.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BombMatrix.h"
#include "CellIndex.h"
#include "GameFiles.h"
#include "Platform.h"
#include "Scratch.h"

using namespace MoxTest;

namespace {

constexpr int64_t Radius = 1000;

} // namespace

TEST(GiantFlood, RingOfBombsFloodsItsWholeInside) {
    // The store covers every cell with zigzag sum up to 2 * (Radius + 2), so every cell that the
    // flood or its counting can touch (|X| + |Y| <= Radius + 1) is in the saved game.
    constexpr int64_t MaxSum = 2 * (Radius + 2);
    const int64_t Count = (MaxSum + 1) * (MaxSum + 2) / 2;
    std::vector<uint8_t> Cells(static_cast<size_t>(Count));
    // The diamond |X| + |Y| == Radius is all bombs. It is closed for the 8-neighbour flood: only
    // a cell with no bomb in its block passes the flood on, and every such cell lies within
    // |X| + |Y| <= Radius - 2, whose blocks never reach past the ring. Inside: covered, empty;
    // outside: random, with bombs.
    std::mt19937 Random(99);
    for (int64_t S = 0; S <= MaxSum; ++S)
        for (int64_t B = 0; B <= S; ++B) {
            const int64_t A = S - B;
            const int64_t X = A % 2 == 0 ? A / 2 : -(A + 1) / 2;
            const int64_t Y = B % 2 == 0 ? B / 2 : -(B + 1) / 2;
            const int64_t D = std::abs(X) + std::abs(Y);
            uint8_t &C = Cells[size_t(ReferenceCellIndex(X, Y))];
            if (D < Radius)
                C = 0x10;
            else if (D == Radius)
                C = 0x11;
            else
                C = Random() % 4 == 0 ? 0x11 : (Random() % 7 == 0 ? 0x21 : 0x10);
        }

    TSaveHeader Header;
    Header.Points = 5;
    Header.BombRatio = 4;
    TScratchDir Scratch;
    SetExecutableDirForTesting(Scratch.Dir());
    TBombMatrix M(4);
    TMemoryStream Game(SaveBytes(Header, std::string(Cells.begin(), Cells.end())));
    M.LoadFromStream(Game);
    M.OpenCell(0, 0);
    SetExecutableDirForTesting("");

    // The reference: breadth first over cell indices, scoring as the rules say.
    int64_t Points = Header.Points, Opened = 0;
    std::vector<std::pair<int64_t, int64_t>> Queue{{0, 0}};
    auto Around = [&](int64_t X, int64_t Y) {
        int N = 0;
        for (int I = -1; I <= 1; ++I)
            for (int J = -1; J <= 1; ++J)
                N += Cells[size_t(ReferenceCellIndex(X + I, Y + J))] & 1;
        return N;
    };
    Cells[0] = 0x00;
    for (size_t Next = 0; Next < Queue.size(); ++Next) {
        const auto [X, Y] = Queue[Next];
        const int N = Around(X, Y);
        Points += int64_t(1) << N;
        ++Opened;
        if (N != 0)
            continue;
        for (int I = -1; I <= 1; ++I)
            for (int J = -1; J <= 1; ++J) {
                uint8_t &C = Cells[size_t(ReferenceCellIndex(X + I, Y + J))];
                if (C == 0x10) {
                    C = 0x00;
                    Queue.push_back({X + I, Y + J});
                }
            }
    }

    // Every cell inside the ring, 1 + 4 * (1 + 2 + ... + 999), but its four tips such as
    // (999, 0): no neighbour of a tip is without bombs around, so no flood reaches them.
    EXPECT_EQ(Opened, 1 + 2 * (Radius - 1) * Radius - 4);
    EXPECT_EQ(M.GetOpenCount(), Opened);
    EXPECT_EQ(M.GetPoints(0), Points);
    EXPECT_EQ(M.GetPoints(1), Points);
    ASSERT_EQ(M.GetCellCount(), Count);
    int64_t Differences = 0;
    for (int64_t I = 0; I < Count; ++I)
        Differences += M.CellAtIndex(I) != Cells[size_t(I)];
    EXPECT_EQ(Differences, 0);
}
