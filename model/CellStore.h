// The cell bytes of one field, in fixed 1 MiB chunks allocated as the field grows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "MemoryReserve.h"

// Growing never moves a byte: a new chunk is added to the table, so asking for cells one
// index at a time costs no copying, and an unused chunk tail is never touched (the system
// commits its pages only when they are written). Reading a cell is a shift, a mask and two loads.
class TCellStore {
  public:
    static constexpr int ChunkBits = 20;
    static constexpr int64_t ChunkSize = int64_t(1) << ChunkBits;
    static constexpr int64_t ChunkMask = ChunkSize - 1;
    // 2^31 cells, the whole index range, fit in this many chunks.
    static constexpr int64_t MaxChunks = (int64_t(1) << 31) / ChunkSize;

    uint8_t Get(int64_t AIndex) const { return FChunks[AIndex >> ChunkBits][AIndex & ChunkMask]; }
    uint8_t &At(int64_t AIndex) { return FChunks[AIndex >> ChunkBits][AIndex & ChunkMask]; }

    // The bytes of chunk number AChunk: the cells from AChunk * ChunkSize to the chunk's end.
    uint8_t *ChunkData(int64_t AChunk) { return FChunks[AChunk].get(); }
    const uint8_t *ChunkData(int64_t AChunk) const { return FChunks[AChunk].get(); }

    // Makes room for ACount cells (at most 2^31) and returns true; false, with nothing changed,
    // when memory ran out earlier and the stores may not grow any more. A failed allocation gives
    // back the memory reserve first, then the chunks of this call (with memory that low, the rest
    // of the program needs them more than the store does), and throws std::bad_alloc with the
    // cells unchanged.
    bool Reserve(int64_t ACount) {
        const int64_t Needed = (ACount + ChunkMask) >> ChunkBits;
        const int64_t Had = FAllocated;
        try {
            const MoxMemory::TStoreGrowth Growth;
            while (FAllocated < Needed) {
                if (!MoxMemory::MayAddChunk()) {
                    Release(Had);
                    return false;
                }
                FChunks[FAllocated] = std::unique_ptr<uint8_t[]>(new uint8_t[ChunkSize]);
                ++FAllocated;
                MoxMemory::ChunkAdded();
            }
        } catch (...) {
            MoxMemory::RanOut();
            Release(Had);
            throw;
        }
        return true;
    }

    ~TCellStore() { Release(0); }
    TCellStore() = default;
    TCellStore(const TCellStore &) = delete;
    TCellStore &operator=(const TCellStore &) = delete;

    void Swap(TCellStore &AOther) noexcept {
        FChunks.swap(AOther.FChunks);
        std::swap(FAllocated, AOther.FAllocated);
    }

  private:
    // Frees the chunks from AKeep on.
    void Release(int64_t AKeep) noexcept {
        while (FAllocated > AKeep) {
            FChunks[--FAllocated].reset();
            MoxMemory::ChunkFreed();
        }
    }

    std::array<std::unique_ptr<uint8_t[]>, MaxChunks> FChunks;
    int64_t FAllocated = 0;
};
