// The reserve given back when memory runs out, and the ceiling of the cell stores after that.
#include "MemoryReserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace MoxMemory {
namespace {

// Other threads of the toolkit allocate too: the reserve is given back exactly once.
std::atomic<char *> GReserve{nullptr};
std::atomic<int64_t> GLiveChunks{0};
std::atomic<int64_t> GCeiling{-1};
std::atomic<bool> GNotice{false};
thread_local int GStoreGrowth = 0;

// operator new calls this when it finds no memory, and tries again when it returns.
void OnAllocationFailed() {
    if (GStoreGrowth > 0 || GReserve.load() == nullptr)
        throw std::bad_alloc();
    RanOut();
}

} // namespace

void HoldReserve(size_t ABytes) noexcept {
    if (GReserve.load() != nullptr || ABytes == 0)
        return;
    // malloc, not new: taking the reserve must not run the handler that gives it back.
    char *Block = static_cast<char *>(std::malloc(ABytes));
    if (Block == nullptr)
        return;
    // Untouched pages may only be promised: written, they are the process's own.
    volatile char *Touch = Block;
    for (size_t At = 0; At < ABytes; At += 4096)
        Touch[At] = 1;
    char *Expected = nullptr;
    if (!GReserve.compare_exchange_strong(Expected, Block)) {
        std::free(Block);
        return;
    }
    std::set_new_handler(OnAllocationFailed);
}

bool HoldsReserve() noexcept {
    return GReserve.load() != nullptr;
}

void RanOut() noexcept {
    char *Block = GReserve.exchange(nullptr);
    if (Block == nullptr)
        return;
    std::free(Block);
    GCeiling.store(GLiveChunks.load());
    GNotice.store(true);
}

bool TakeNotice() noexcept {
    return GNotice.exchange(false);
}

bool MayAddChunk() noexcept {
    const int64_t Ceiling = GCeiling.load();
    return Ceiling < 0 || GLiveChunks.load() < Ceiling;
}

void ChunkAdded() noexcept {
    ++GLiveChunks;
}
void ChunkFreed() noexcept {
    --GLiveChunks;
}

TStoreGrowth::TStoreGrowth() noexcept {
    ++GStoreGrowth;
}
TStoreGrowth::~TStoreGrowth() {
    --GStoreGrowth;
}

int64_t LiveChunks() noexcept {
    return GLiveChunks.load();
}
int64_t ChunkCeiling() noexcept {
    return GCeiling.load();
}

void ResetForTesting() noexcept {
    if (char *Block = GReserve.exchange(nullptr))
        std::free(Block);
    std::set_new_handler(nullptr);
    GCeiling.store(-1);
    GNotice.store(false);
}

} // namespace MoxMemory
