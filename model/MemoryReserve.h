// What keeps the game alive when memory runs out: a reserve taken at start and given back at the
// first failed allocation, and a ceiling on the cell stores from then on.
#pragma once

#include <cstddef>
#include <cstdint>

// Qt's code is not exception-safe: an allocation that fails inside it (building the error box,
// handling a mouse event) can leave a widget half-built and crash the game later. So the game
// holds a reserve: the first allocation that fails anywhere gives it back before anything else,
// the error box and everything after it live on the reserve's memory, and the cell stores stop
// growing at the size they had when memory ran out, so they never eat that memory again.
// Without a reserve (tests, tools) a failed growth throws std::bad_alloc every time, as ever.
namespace MoxMemory {

// The size the game takes at start: far more than the error box and the close need.
constexpr size_t GameReserveBytes = size_t(8) << 20;

// Takes ABytes, writes to every page of them so that they are really the process's, and makes
// any failed operator new give them back and try again. Nothing happens when a reserve is held
// already or when ABytes cannot be had.
void HoldReserve(size_t ABytes) noexcept;

bool HoldsReserve() noexcept;

// Memory ran out: gives back the reserve, if one is held, and sets the ceiling of the cell
// stores to the chunks they hold now. Marks that the player has not been told yet.
void RanOut() noexcept;

// True once after memory ran out with a reserve held, until the message was shown.
bool TakeNotice() noexcept;

// The cell stores ask before each new chunk and report every chunk they gain or free.
bool MayAddChunk() noexcept;
void ChunkAdded() noexcept;
void ChunkFreed() noexcept;

// Marks the calling thread's cell-store growth: a failure there throws at once instead of
// spending the reserve on cells (the store gives it back itself, through RanOut).
class TStoreGrowth {
  public:
    TStoreGrowth() noexcept;
    ~TStoreGrowth();
    TStoreGrowth(const TStoreGrowth &) = delete;
    TStoreGrowth &operator=(const TStoreGrowth &) = delete;
};

// Tests: the chunks of all stores alive now, the ceiling (-1 for none), and a fresh start
// without reserve, ceiling or notice.
int64_t LiveChunks() noexcept;
int64_t ChunkCeiling() noexcept;
void ResetForTesting() noexcept;

} // namespace MoxMemory
