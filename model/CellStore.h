// The cell bytes of one field, in fixed 1 MiB chunks allocated as the field grows, and the
// snapshots of them that are written to disk while play goes on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "MemoryReserve.h"
#include "SaveLayout.h"

// Growing never moves a byte: a new chunk is added to the table, so asking for cells one
// index at a time costs no copying, and an unused chunk tail is never touched (the system
// commits its pages only when they are written). Reading a cell is a shift, a mask and two loads.
// A snapshot shares the chunks instead of copying them, so that taking one costs microseconds
// whatever the field's size; a chunk that the game changes while a snapshot holds it is copied
// first (copy on write), so the snapshot keeps the bytes it was taken with.
class TCellStore {
  public:
    // A chunk's memory, freed (and counted as freed) by whoever lets go of it last: the store or
    // a snapshot being written in another thread.
    using TChunk = std::shared_ptr<uint8_t[]>;

    // The first ACount cells of a store as they were when it was taken; read-only, and safe to
    // read in another thread while the store goes on changing.
    struct TSnapshot {
        std::vector<std::shared_ptr<const uint8_t[]>> Chunks;
        int64_t Count = 0;
    };

    static constexpr int ChunkBits = 20;
    static constexpr int64_t ChunkSize = int64_t(1) << ChunkBits;
    static constexpr int64_t ChunkMask = ChunkSize - 1;
    // 2^31 cells, the whole index range, fit in this many chunks.
    static constexpr int64_t MaxChunks = (int64_t(1) << 31) / ChunkSize;

    // The pages that the journal of save.sav writes: a write costs the pages it changed.
    static constexpr int PageBits = MoxSave::JournalPageBits;
    static constexpr int64_t PageSize = int64_t(1) << PageBits;
    static constexpr int64_t MaxPages = (int64_t(1) << 31) / PageSize;
    // One bit a page, set when At() hands out a cell of it for writing.
    using TPageSet = std::vector<uint64_t>;

    uint8_t Get(int64_t AIndex) const { return FChunks[AIndex >> ChunkBits][AIndex & ChunkMask]; }
    // For writing: a chunk that a snapshot still holds is copied first, which may throw
    // std::bad_alloc with the cells unchanged. The cell's page counts as changed.
    uint8_t &At(int64_t AIndex) {
        uint8_t &Cell = ChunkData(AIndex >> ChunkBits)[AIndex & ChunkMask];
        FChanged[size_t(AIndex >> (PageBits + 6))] |= uint64_t(1) << ((AIndex >> PageBits) & 63);
        return Cell;
    }

    // The pages changed through At() since the last call, and none from now on. Cells that only
    // ChunkData wrote (new cells as the store grows) are not in it: a writer takes them by the
    // count. Throws std::bad_alloc with the set unchanged.
    TPageSet TakeChangedPages() {
        TPageSet Fresh(FChanged.size(), 0);
        Fresh.swap(FChanged);
        return Fresh;
    }

    // The bytes of chunk number AChunk: the cells from AChunk * ChunkSize to the chunk's end.
    uint8_t *ChunkData(int64_t AChunk) {
        if (FShared[size_t(AChunk)]) [[unlikely]]
            Unshare(AChunk);
        return FChunks[size_t(AChunk)].get();
    }
    const uint8_t *ChunkData(int64_t AChunk) const { return FChunks[size_t(AChunk)].get(); }

    // The first ACount cells (ACount at most what was reserved), sharing the chunks.
    TSnapshot Snapshot(int64_t ACount) {
        TSnapshot Result;
        const int64_t Chunks = (ACount + ChunkMask) >> ChunkBits;
        Result.Chunks.reserve(size_t(Chunks));
        for (int64_t C = 0; C < Chunks; ++C) {
            Result.Chunks.emplace_back(FChunks[size_t(C)]);
            FShared[size_t(C)] = true;
        }
        Result.Count = ACount;
        return Result;
    }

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
                FChunks[size_t(FAllocated)] = NewChunk();
                ++FAllocated;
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
        FShared.swap(AOther.FShared);
        FChanged.swap(AOther.FChanged);
        std::swap(FAllocated, AOther.FAllocated);
    }

  private:
    // A new chunk, counted for the memory ceiling until its last holder lets go of it.
    static TChunk NewChunk() {
        TChunk Chunk(new uint8_t[ChunkSize], [](uint8_t *ABytes) {
            delete[] ABytes;
            MoxMemory::ChunkFreed();
        });
        MoxMemory::ChunkAdded();
        return Chunk;
    }

    // A chunk that a snapshot may still hold becomes the store's own again: copied while the
    // snapshot lives, taken back as it is once the snapshot has let go.
    void Unshare(int64_t AChunk) {
        TChunk &Chunk = FChunks[size_t(AChunk)];
        if (Chunk.use_count() > 1) {
            // A copy may pass the ceiling that memory running out set: the snapshot's chunk is
            // freed when its save ends, and a failed copy would cost the player the move.
            const MoxMemory::TStoreGrowth Growth;
            TChunk Copy;
            try {
                Copy = NewChunk();
            } catch (...) {
                MoxMemory::RanOut();
                throw;
            }
            std::copy(Chunk.get(), Chunk.get() + ChunkSize, Copy.get());
            Chunk = std::move(Copy);
        }
        FShared[size_t(AChunk)] = false;
    }

    // Frees the chunks from AKeep on.
    void Release(int64_t AKeep) noexcept {
        while (FAllocated > AKeep) {
            --FAllocated;
            FChunks[size_t(FAllocated)].reset();
            FShared[size_t(FAllocated)] = false;
        }
    }

    std::array<TChunk, MaxChunks> FChunks;
    // True for each chunk that a snapshot was given since the store last wrote to it.
    std::array<bool, MaxChunks> FShared{};
    TPageSet FChanged = TPageSet(size_t(MaxPages / 64), 0);
    int64_t FAllocated = 0;
};
