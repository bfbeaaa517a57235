// Running out of memory while the store grows: the error reaches the caller and nothing is lost.
#include <cstddef>
#include <cstdlib>
#include <new>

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
void operator delete(void *ABlock) noexcept { std::free(ABlock); }
void operator delete(void *ABlock, size_t) noexcept { std::free(ABlock); }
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
    auto *Block = reinterpret_cast<size_t *>(static_cast<char *>(ABlock) - sizeof(std::max_align_t));
    if (*Block == ChunkBytes)
        --GLiveChunks;
    std::free(Block);
}
void operator delete[](void *ABlock, size_t) noexcept { operator delete[](ABlock); }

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
