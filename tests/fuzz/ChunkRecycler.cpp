// Fuzz builds only: recycles the model's 1 MiB cell chunks instead of returning them to ASan.
//
// Under AddressSanitizer every chunk of that size is mapped and unmapped with its shadow, which
// costs milliseconds on this kind of machine and held the fuzzers to ~150 inputs a second. Here
// a freed chunk is kept, poisoned, and handed out again unpoisoned: an access to a freed chunk
// is still reported (use-after-poison), and each chunk keeps the redzones of its malloc, so an
// overflow past its end is reported too.
#include <cstdlib>
#include <new>

#include <sanitizer/asan_interface.h>

namespace {

constexpr size_t ChunkBytes = size_t(1) << 20;
constexpr int MaxBlocks = 64;

struct TBlock {
    void *Memory;
    bool InUse;
};
TBlock GBlocks[MaxBlocks];
int GBlockCount = 0;

void *Allocate(size_t ASize) {
    if (ASize == ChunkBytes) {
        for (int I = 0; I < GBlockCount; ++I)
            if (!GBlocks[I].InUse) {
                GBlocks[I].InUse = true;
                ASAN_UNPOISON_MEMORY_REGION(GBlocks[I].Memory, ChunkBytes);
                return GBlocks[I].Memory;
            }
    }
    void *Memory = std::malloc(ASize == 0 ? 1 : ASize);
    if (Memory == nullptr)
        throw std::bad_alloc();
    if (ASize == ChunkBytes && GBlockCount < MaxBlocks)
        GBlocks[GBlockCount++] = {Memory, true};
    return Memory;
}

void Release(void *AMemory) {
    if (AMemory == nullptr)
        return;
    for (int I = 0; I < GBlockCount; ++I)
        if (GBlocks[I].Memory == AMemory) {
            if (!GBlocks[I].InUse)
                std::abort(); // double delete
            GBlocks[I].InUse = false;
            ASAN_POISON_MEMORY_REGION(AMemory, ChunkBytes);
            return;
        }
    std::free(AMemory);
}

} // namespace

void *operator new[](size_t ASize) {
    return Allocate(ASize);
}
void operator delete[](void *AMemory) noexcept {
    Release(AMemory);
}
void operator delete[](void *AMemory, size_t) noexcept {
    Release(AMemory);
}
