// Running out of memory while the store grows: the error reaches the caller and nothing is lost.
#include <cstdlib>
#include <new>

#include "TestSupport.h"

using namespace MoxTest;

namespace {
// While set, every allocation of this size or more fails, like an exhausted heap.
size_t GFailFrom = 0;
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
void *operator new[](size_t ASize) { return operator new(ASize); }
void operator delete(void *ABlock) noexcept { std::free(ABlock); }
void operator delete[](void *ABlock) noexcept { std::free(ABlock); }
void operator delete(void *ABlock, size_t) noexcept { std::free(ABlock); }
void operator delete[](void *ABlock, size_t) noexcept { std::free(ABlock); }

namespace {

class TMemoryTest : public TModelTest {
  protected:
    void TearDown() override {
        GFailFrom = 0;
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
