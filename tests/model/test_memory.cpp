// Running out of memory while the store grows: the error reaches the caller and nothing is lost.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "MemoryReserve.h"
#include "ModelTest.h"

using namespace MoxTest;

namespace {
// While set, every allocation of this size or more fails, like an exhausted heap.
size_t GFailFrom = 0;
// While positive, so many more allocations of a whole chunk succeed before they fail.
int GChunksLeft = -1;
// The store's chunks alive now, counted without allocating.
int GLiveChunks = 0;
constexpr size_t ChunkBytes = size_t(TCellStore::ChunkSize);
} // namespace

// The replacement pairs malloc with free throughout; GCC cannot see that across the program.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(size_t ASize) {
    if (GFailFrom != 0 && ASize >= GFailFrom)
        throw std::bad_alloc();
    if (void *Block = std::malloc(ASize == 0 ? 1 : ASize))
        return Block;
    throw std::bad_alloc();
}
void operator delete(void *ABlock) noexcept {
    std::free(ABlock);
}
void operator delete(void *ABlock, size_t) noexcept {
    std::free(ABlock);
}
// Chunks are arrays of exactly ChunkBytes; a size word in front of each array tells them apart.
void *operator new[](size_t ASize) {
    const bool Chunk = ASize == ChunkBytes;
    if (Chunk && GChunksLeft == 0)
        throw std::bad_alloc();
    auto *Block = static_cast<size_t *>(operator new(ASize + sizeof(std::max_align_t)));
    *Block = ASize;
    if (Chunk) {
        ++GLiveChunks;
        if (GChunksLeft > 0)
            --GChunksLeft;
    }
    return reinterpret_cast<char *>(Block) + sizeof(std::max_align_t);
}
void operator delete[](void *ABlock) noexcept {
    if (ABlock == nullptr)
        return;
    auto *Block =
        reinterpret_cast<size_t *>(static_cast<char *>(ABlock) - sizeof(std::max_align_t));
    if (*Block == ChunkBytes)
        --GLiveChunks;
    std::free(Block);
}
void operator delete[](void *ABlock, size_t) noexcept {
    operator delete[](ABlock);
}

namespace {

class TMemoryTest : public TModelTest {
  protected:
    void TearDown() override {
        GFailFrom = 0;
        GChunksLeft = -1;
        TModelTest::TearDown();
    }
};

} // namespace

TEST_F(TMemoryTest, AFailedGrowthLeavesTheStoreAndTheDrawsAsTheyWere) {
    TBombMatrix Matrix(3);
    Matrix.GetCell(0, 700); // about 1 MiB: the first chunk is full
    const std::string Before = Snapshot(Matrix);
    const int64_t Count = Matrix.GetCellCount();

    GFailFrom = 1 << 20;
    EXPECT_THROW(Matrix.GetCell(0, 1000), std::bad_alloc);
    EXPECT_THROW(Matrix.OpenCell(0, 1000), std::bad_alloc);
    GFailFrom = 0;
    EXPECT_EQ(Snapshot(Matrix), Before);

    // No draw was spent on the failed attempts: the cells go on with the very next draws.
    Matrix.GetCell(0, 1000);
    std::mt19937 Reference(TestSeed);
    for (int64_t I = 0; I < Matrix.GetCellCount(); ++I)
        ASSERT_EQ(Matrix.CellAtIndex(I), ReferenceCell(Reference, 3)) << I;
    EXPECT_GT(Matrix.GetCellCount(), Count);
}

TEST_F(TMemoryTest, AFailedLoadLeavesTheModelAsItWas) {
    TBombMatrix Matrix(3);
    Matrix.OpenCell(0, 0);
    const std::string Before = Snapshot(Matrix);
    const std::string Big = SaveBytes({}, std::string(3 << 20, '\x10'));
    GFailFrom = 1 << 20;
    EXPECT_THROW(LoadBytes(Matrix, Big), std::bad_alloc);
    GFailFrom = 0;
    EXPECT_EQ(Snapshot(Matrix), Before);
}

// A growth over several chunks that fails part-way gives back the chunks it got: memory that low
// is needed for the error box and the save at close.
TEST_F(TMemoryTest, AFailedGrowthGivesBackTheChunksItTook) {
    TBombMatrix Matrix(3);
    Matrix.GetCell(0, 700);
    const std::string Before = Snapshot(Matrix);
    const int Live = GLiveChunks;
    ASSERT_GE(Live, 1);
    GChunksLeft = 3; // the growth below needs some fifty more chunks
    EXPECT_THROW(Matrix.GetCell(0, 5000), std::bad_alloc);
    GChunksLeft = -1;
    EXPECT_EQ(GLiveChunks, Live);
    EXPECT_EQ(Snapshot(Matrix), Before);
    Matrix.GetCell(0, 5000);
    EXPECT_GT(GLiveChunks, Live + 3);
}

// Memory that runs out inside a flood: every cell the flood opened is counted, so the saved
// count and the window's read-out are those of the open cells (a cell used to count only once
// the flood from it was done, and a long flood cut short left the count near 0).
TEST_F(TMemoryTest, AFloodCutShortByMemoryCountsEveryCellItOpened) {
    TBombMatrix Matrix(3);
    const int64_t Cells = TCellStore::ChunkSize;
    LoadBytes(Matrix, SaveBytes({}, std::string(size_t(Cells), char(TBombMatrix::CellCovered))));
    GChunksLeft = 0;
    EXPECT_THROW(Matrix.OpenCell(0, 0), std::bad_alloc);
    GChunksLeft = -1;
    int64_t Open = 0;
    for (int64_t I = 0; I < Cells; ++I)
        Open += Matrix.CellAtIndex(I) == TBombMatrix::CellOpen;
    EXPECT_GT(Open, 100);
    EXPECT_EQ(Matrix.GetOpenCount(), Open);
}

namespace {

// The game's way: a reserve is held, so the first failure gives it back and the stores stop.
class TReserveTest : public TMemoryTest {
  protected:
    void SetUp() override {
        TMemoryTest::SetUp();
        MoxMemory::HoldReserve(size_t(1) << 20);
        ASSERT_TRUE(MoxMemory::HoldsReserve());
    }
    void TearDown() override {
        MoxMemory::ResetForTesting();
        TMemoryTest::TearDown();
    }
};

} // namespace

TEST_F(TReserveTest, TheFirstFailedGrowthGivesBackTheReserveAndTheFieldGrowsNoFurther) {
    TBombMatrix Matrix(3);
    Matrix.GetCell(0, 700);
    const std::string Before = Snapshot(Matrix);
    GChunksLeft = 0;
    EXPECT_THROW(Matrix.GetCell(0, 1000), std::bad_alloc);
    EXPECT_FALSE(MoxMemory::HoldsReserve());
    EXPECT_TRUE(MoxMemory::TakeNotice());
    // Memory is there again (the reserve's), but it is left to the rest of the program: cells not
    // made read as covered, opening and flagging them changes nothing, and nothing throws.
    GChunksLeft = -1;
    EXPECT_EQ(Matrix.GetCell(0, 1000), TBombMatrix::CellBeyond);
    EXPECT_EQ(Matrix.CountBombs(0, 1000), 0);
    Matrix.OpenCell(0, 1000);
    Matrix.ToggleFlag(0, 1000);
    EXPECT_TRUE(Snapshot(Matrix) == Before); // not EXPECT_EQ: a megabyte of text
    EXPECT_FALSE(MoxMemory::TakeNotice());
    // The cells that are there still play.
    Matrix.ToggleFlag(0, 700);
    EXPECT_EQ(Matrix.GetFlagCount(), 1);
}

// A flood that reaches the cells not made stops there, as at the index limit: they count as no
// bomb and are never read.
TEST_F(TReserveTest, AFloodStopsAtTheCellsNotMade) {
    TBombMatrix Matrix(3);
    const int64_t Cells = TCellStore::ChunkSize;
    LoadBytes(Matrix, SaveBytes({}, std::string(size_t(Cells), char(TBombMatrix::CellCovered))));
    GChunksLeft = 0;
    EXPECT_THROW(Matrix.GetCell(0, 1000), std::bad_alloc);
    GChunksLeft = -1;
    Matrix.OpenCell(0, 0);
    EXPECT_EQ(Matrix.GetCellCount(), Cells);
    EXPECT_EQ(Matrix.GetOpenCount(), Cells);
    EXPECT_EQ(Matrix.GetPoints(0), Cells);
    for (int64_t I = 0; I < Cells; ++I)
        ASSERT_EQ(Matrix.CellAtIndex(I), TBombMatrix::CellOpen) << I;
}

// A restart frees the old field: the new one grows as far as the old one had, and no further.
TEST_F(TReserveTest, ANewFieldGrowsUpToWhereMemoryRanOut) {
    {
        TBombMatrix Old(3);
        Old.GetCell(0, 1000); // two chunks
        GChunksLeft = 0;
        EXPECT_THROW(Old.GetCell(0, 1500), std::bad_alloc);
        GChunksLeft = -1;
    }
    TBombMatrix New(3);
    New.GetCell(0, 1000);
    EXPECT_EQ(New.GetCellCount(), TBombMatrix::CellIndex(0, 1000) + 1);
    EXPECT_EQ(New.GetCell(0, 1500), TBombMatrix::CellBeyond);
    EXPECT_EQ(New.GetCellCount(), TBombMatrix::CellIndex(0, 1000) + 1);
    EXPECT_EQ(MoxMemory::LiveChunks(), MoxMemory::ChunkCeiling());
}

// An allocation of the toolkit that fails gets the reserve and is tried again; the field stops
// growing just the same. Inside the store's own growth the reserve is not spent on cells.
TEST_F(TReserveTest, AnAllocationThatFailsElsewhereIsTriedAgainOnTheReserve) {
    TBombMatrix Matrix(3);
    Matrix.GetCell(0, 700);
    const std::new_handler Handler = std::get_new_handler();
    ASSERT_NE(Handler, nullptr);
    {
        const MoxMemory::TStoreGrowth Growth;
        EXPECT_THROW(Handler(), std::bad_alloc);
    }
    EXPECT_TRUE(MoxMemory::HoldsReserve());
    // What operator new does when it finds no memory: call the handler, then try again.
    Handler();
    EXPECT_FALSE(MoxMemory::HoldsReserve());
    EXPECT_TRUE(MoxMemory::TakeNotice());
    const std::string Before = Snapshot(Matrix);
    EXPECT_EQ(Matrix.GetCell(0, 1000), TBombMatrix::CellBeyond);
    EXPECT_TRUE(Snapshot(Matrix) == Before); // not EXPECT_EQ: a megabyte of text
    // Nothing is left to give: the next failure is an error.
    EXPECT_THROW(Handler(), std::bad_alloc);
}
