// The field model: lazily generated cells, the opening and flag rules, points, and the game files.
#include "BombMatrix.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

#include "FileStream.h"
#include "GameFiles.h"
#include "LittleEndian.h"
#include "Platform.h"
#include "SaveLayout.h"

namespace {

// The process's one generator: every new field (Begin, from either constructor) reseeds it, every
// new cell takes one draw.
std::mt19937 GRandom;

constexpr int64_t MaxCellCount = TBombMatrix::MaxCellIndex + 1;

// A cell is a bomb when the draw below the ratio is 0, that is (u * ratio) >> 32 == 0.
// The product of a 32-bit draw and any signed 32-bit ratio fits in 64 bits, so every ratio a
// caller may pass is well defined, also one that no game has (0, negative).
inline uint8_t NewCell(std::mt19937 &ARandom, int32_t ABombRatio) {
    const int64_t Product = int64_t(uint32_t(ARandom())) * int64_t(ABombRatio);
    // Without a branch: one cell in ABombRatio is a bomb at random, and a branch would be
    // mispredicted that often (growth measured 1.4 times the plain fill with one).
    static_assert(TBombMatrix::CellBomb == 1 && TBombMatrix::CellEmpty == 0);
    return uint8_t(TBombMatrix::CellCovered | uint8_t((Product >> 32) == 0));
}

// Little-endian encoding of the file fields, independent of the host's byte order.
using MoxBytes::DecodeLE;

template <typename T> void PutLE(TStream &AStream, T AValue) {
    uint8_t Bytes[sizeof(T)];
    MoxBytes::EncodeLE(Bytes, AValue);
    AStream.WriteBuffer(Bytes, sizeof(T));
}

template <typename T> T GetLE(TStream &AStream) {
    uint8_t Bytes[sizeof(T)];
    AStream.ReadBuffer(Bytes, sizeof(T));
    return DecodeLE<T>(Bytes);
}

// One field of a game file (SaveLayout.h), of the size of its type.
template <const MoxSave::TField &KField, typename T> void PutField(TStream &AStream, T AValue) {
    static_assert(sizeof(T) == KField.Size);
    PutLE<T>(AStream, AValue);
}

template <const MoxSave::TField &KField, typename T> T GetField(TStream &AStream) {
    static_assert(sizeof(T) == KField.Size);
    return GetLE<T>(AStream);
}

// The path of the flood: one byte per opened cell on it, the block position (0..8) of that
// cell in its parent's block. The coordinates of the cells on the path are not stored: they
// follow from the current cell by walking these steps back. Chunks keep growth copy-free.
class TFloodPath {
  public:
    bool Empty() const { return FTop == FBottom && FCurrent == 0; }
    void Push(uint8_t AStep) {
        if (FTop == FEnd)
            NextChunk();
        *FTop++ = AStep;
    }
    uint8_t Pop() {
        if (FTop == FBottom)
            PreviousChunk();
        return *--FTop;
    }

  private:
    static constexpr size_t ChunkSize = 64 * 1024;
    void NextChunk() {
        if (FTop != nullptr)
            ++FCurrent;
        if (FCurrent == FChunks.size())
            FChunks.emplace_back(new uint8_t[ChunkSize]);
        FBottom = FChunks[FCurrent].get();
        FTop = FBottom;
        FEnd = FBottom + ChunkSize;
    }
    // Called only when the current chunk is empty and a lower one is full.
    void PreviousChunk() {
        --FCurrent;
        FBottom = FChunks[FCurrent].get();
        FEnd = FBottom + ChunkSize;
        FTop = FEnd;
    }
    std::vector<std::unique_ptr<uint8_t[]>> FChunks;
    size_t FCurrent = 0;
    uint8_t *FBottom = nullptr, *FTop = nullptr, *FEnd = nullptr;
};

inline uint64_t Zigzag(int64_t AValue) {
    return (uint64_t(AValue) << 1) ^ uint64_t(AValue >> 63);
}

} // namespace

// The block of (X, Y) keeps the zigzag codes of its three columns and rows, so the index
// of each of its cells is one multiplication; only blocks at the index limit need the
// checks of CellIndex.
struct TBombMatrix::TBlock {
    int64_t X, Y;
    uint64_t A[3], B[3];
    bool Inside;

    TBlock(int64_t AX, int64_t AY) { Set(AX, AY); }
    void Set(int64_t AX, int64_t AY) {
        X = AX;
        Y = AY;
        for (int D = 0; D < 3; ++D) {
            A[D] = Zigzag(AX + D - 1);
            B[D] = Zigzag(AY + D - 1);
        }
        const uint64_t MaxA = std::max(A[0], A[2]), MaxB = std::max(B[0], B[2]);
        Inside = MaxA <= 65535 && MaxB <= 65535 && MaxA + MaxB <= 65534;
    }
    // The indices of the nine cells in block order.
    void Indices(int64_t AIndices[9]) const {
        if (Inside) {
            for (int I = 0; I < 3; ++I)
                for (int J = 0; J < 3; ++J) {
                    const uint64_t S = A[I] + B[J];
                    AIndices[3 * I + J] = int64_t(S * (S + 1) / 2 + B[J]);
                }
        } else {
            for (int K = 0; K < 9; ++K)
                AIndices[K] = CellIndex(X + BlockDI[K], Y + BlockDJ[K]);
        }
    }
};

TBombMatrix::TBombMatrix(int32_t ABombRatio) {
    Reset();
    try {
        LoadHighScore();
    } catch (const EReadError &) {
        // A file too short: rewrite it whole with what could be read, so the next start works.
        // The read error is the one the caller sees, even if this rewrite fails as well. A file
        // that could not be opened at all is left as it is: it may hold a score worth having.
        try {
            SaveHighScore();
        } catch (...) {
        }
        throw;
    }
    Begin(ABombRatio);
}

TBombMatrix::TBombMatrix(int32_t ABombRatio, int64_t AHighScore) {
    Reset();
    FHighScore = AHighScore;
    Begin(ABombRatio);
}

void TBombMatrix::Reset() {
    FFirstOpen = true;
    if (!FCells.Reserve(1))
        throw std::bad_alloc();
    FCellCount = 1;
    FPoints = 0;
    FFlagCount = 0;
    FOpenCount = 0;
}

void TBombMatrix::Begin(int32_t ABombRatio) {
    FBombRatio = ABombRatio;
    GRandom.seed(MoxPlatform::TickCount());
    FCells.At(0) = NewCell(GRandom, FBombRatio);
}

TBombMatrix::~TBombMatrix() = default;

void TBombMatrix::Destroy() {
    SaveHighScore();
}

bool TBombMatrix::EnsureCell(int32_t AIndex) {
    if (AIndex < FCellCount)
        return false;
    // The common growth by one cell inside a chunk that is already there (its previous cell is).
    if (AIndex == FCellCount && (AIndex & TCellStore::ChunkMask) != 0) {
        FCells.At(AIndex) = NewCell(GRandom, FBombRatio);
        FCellCount = int64_t(AIndex) + 1;
        ++FRevision;
        return true;
    }
    const int64_t NewCount = int64_t(AIndex) + 1;
    // Room first: if memory runs out, no draw was taken and the store is as it was.
    if (!FCells.Reserve(NewCount))
        return false;
    // On a copy of the generator: a store of a cell byte may alias the global one, whose state
    // the compiler would then load again for every cell.
    std::mt19937 Random = GRandom;
    const int32_t Ratio = FBombRatio;
    for (int64_t P = FCellCount; P < NewCount;) {
        uint8_t *Chunk = FCells.ChunkData(P >> TCellStore::ChunkBits);
        const int64_t End = std::min(NewCount, (P | TCellStore::ChunkMask) + 1);
        for (; P < End; ++P)
            Chunk[P & TCellStore::ChunkMask] = NewCell(Random, Ratio);
    }
    GRandom = Random;
    FCellCount = NewCount;
    ++FRevision;
    return true;
}

uint8_t TBombMatrix::CellAtIndex(int64_t AIndex) const {
    if (AIndex < 0 || AIndex >= FCellCount)
        return CellBeyond;
    return FCells.Get(AIndex);
}

void TBombMatrix::ToggleFlag(int32_t X, int32_t Y) {
    const int64_t Index = CellIndex(X, Y);
    if (Index == NoCellIndex || !MakeCell(Index))
        return;
    uint8_t &Cell = FCells.At(Index);
    // The counter wraps at 32 bits instead of overflowing (undefined for a signed integer):
    // save.sav keeps it in 4 bytes, so every count the game reaches saves and loads back.
    if ((Cell & StateMask) == CellCovered) {
        Cell = uint8_t(Cell + 0x10);
        FFlagCount = int32_t(uint32_t(FFlagCount) + 1u);
        ++FRevision;
    } else if ((Cell & StateMask) == CellFlagged) {
        Cell = uint8_t(Cell - 0x10);
        FFlagCount = int32_t(uint32_t(FFlagCount) - 1u);
        ++FRevision;
    }
}

int32_t TBombMatrix::CountBombs(int32_t X, int32_t Y) {
    int64_t Indices[9];
    TBlock(X, Y).Indices(Indices);
    return CountBlock(Indices);
}

int32_t TBombMatrix::CountBlock(const int64_t AIndices[9]) {
    int32_t Count = 0;
    for (int K = 0; K < 9; ++K) {
        const int64_t Index = AIndices[K];
        // Cells beyond the limit hold no bomb, nor do cells that the store may no longer make.
        if (Index == NoCellIndex || !MakeCell(Index))
            continue;
        Count += (FCells.Get(Index) & ContentMask) == CellBomb;
    }
    const int64_t Centre = AIndices[4];
    if (Centre != NoCellIndex && Centre < FCellCount &&
        (FCells.Get(Centre) & ContentMask) == CellBomb)
        return -1;
    return Count;
}

int64_t TBombMatrix::GetPoints(int32_t ASelector) const {
    // No caller passes another selector; it reads as 0.
    return ASelector == 0 ? FPoints : ASelector == 1 ? FHighScore : 0;
}

int32_t TBombMatrix::GetOpenCount() const {
    return FOpenCount;
}

void TBombMatrix::Score(int32_t ABombsAround) {
    // Unsigned arithmetic: points wrap at 64 bits instead of overflowing (undefined for a
    // signed integer), and a bomb halves them as an unsigned value, rounding down, so a total
    // past 2^63 halves to a positive one; save.sav keeps the same 64 bits either way.
    if (ABombsAround >= 0)
        FPoints = int64_t(uint64_t(FPoints) + (uint64_t(1) << ABombsAround));
    else
        FPoints = int64_t(uint64_t(FPoints) >> 1);
    if (FPoints > FHighScore)
        FHighScore = FPoints;
}

void TBombMatrix::OpenCell(int32_t X, int32_t Y) {
    const int64_t Index = CellIndex(X, Y);
    if (Index == NoCellIndex)
        return;
    if (FFirstOpen) {
        // A cell that may not be made is not opened: the field stays new.
        if (!MakeCell(Index))
            return;
        for (int K = 0; K < 9; ++K) {
            const int64_t Cell = CellIndex(int64_t(X) + BlockDI[K], int64_t(Y) + BlockDJ[K]);
            if (Cell == NoCellIndex || !MakeCell(Cell))
                continue;
            FCells.At(Cell) = CellCovered | CellEmpty;
        }
        FFirstOpen = false;
        ++FRevision;
    }
    if (!MakeCell(Index) || (FCells.Get(Index) & StateMask) != CellCovered)
        return;
    ++FRevision;
    OpenAndFlood(X, Y, Index);
}

// The flood is the depth-first recursion of the rules, run on an explicit path so that a
// flood of millions of cells cannot overflow the stack. It opens the same cells in the same
// order, so the points and the high score match after every single opening. It needs no
// record of visited cells: a cell is opened before its block is looked at, and open cells
// are passed over.
void TBombMatrix::OpenAndFlood(int32_t X, int32_t Y, int64_t AIndex) {
    uint32_t Uncounted = 0;
    try {
        Flood(X, Y, AIndex, Uncounted);
    } catch (...) {
        // Memory ran out inside the flood: the cells on its path are open and scored but not
        // counted yet (a cell counts once its flood is done). They count now, so the saved
        // count and the window's read-out match the open cells.
        FOpenCount = int32_t(uint32_t(FOpenCount) + Uncounted);
        throw;
    }
}

void TBombMatrix::Flood(int32_t X, int32_t Y, int64_t AIndex, uint32_t &AUncounted) {
    TFloodPath Path;
    TBlock Block(X, Y);
    int64_t Indices[9];
    int64_t Current = AIndex;
    for (;;) {
        // Open the current cell (it is covered) and score it.
        FCells.At(Current) = uint8_t(FCells.Get(Current) - 0x10);
        ++AUncounted;
        Block.Indices(Indices);
        const int32_t Around = CountBlock(Indices);
        Score(Around);
        int K = Around == 0 ? 0 : 9;
        // Look for the next covered cell in the block of the current cell; when the block is
        // done, the cell's opening is complete and the walk goes back to its parent.
        for (;;) {
            // CountBlock made all nine that can be made. Cells beyond the limit (NoCellIndex, -1)
            // and cells not made are not entered: one unsigned comparison finds both.
            while (K < 9 && (uint64_t(Indices[K]) >= uint64_t(FCellCount) ||
                             (FCells.Get(Indices[K]) & StateMask) != CellCovered))
                ++K;
            if (K < 9) {
                Path.Push(uint8_t(K));
                Current = Indices[K];
                Block.Set(Block.X + BlockDI[K], Block.Y + BlockDJ[K]);
                break;
            }
            FOpenCount = int32_t(uint32_t(FOpenCount) + 1u);
            --AUncounted;
            if (Path.Empty())
                return;
            K = Path.Pop();
            Block.Set(Block.X - BlockDI[K], Block.Y - BlockDJ[K]);
            Block.Indices(Indices);
            ++K;
        }
    }
}

bool TBombMatrix::ReadHighScoreFile(const std::string &AFileName, int64_t &AValue, bool &AWhole) {
    if (!MoxPlatform::IsExistingFile(AFileName))
        return false;
    TFileStream Stream(AFileName);
    uint8_t Bytes[MoxSave::HighScoreSize] = {};
    static_assert(sizeof Bytes == sizeof AValue);
    AWhole = Stream.ReadUpTo(Bytes, sizeof Bytes) == sizeof Bytes;
    AValue = DecodeLE<int64_t>(Bytes);
    return true;
}

void TBombMatrix::WriteHighScoreFile(const std::string &AFileName, int64_t AValue) {
    WriteFileReplacing(AFileName, [AValue](TStream &AStream) {
        PutField<MoxSave::HighScoreField>(AStream, AValue);
    });
}

void TBombMatrix::LoadHighScore() {
    // A short file still gives the bytes it has, the others 0; the constructor writes them back
    // whole.
    int64_t Value = 0;
    bool Whole = true;
    FHighScore = ReadHighScoreFile(HighScoreFileReadPath(), Value, Whole) ? Value : 0;
    if (!Whole)
        throw EReadError();
}

void TBombMatrix::SaveHighScore() {
    WriteLargerHighScore(FHighScore);
}

int64_t TBombMatrix::WriteLargerHighScore(int64_t AHighScore) {
    // What the file holds now, when it can be read whole; a file that cannot be read now does
    // not stop the write.
    const auto OnDisk = []() -> std::optional<int64_t> {
        try {
            int64_t Value = 0;
            bool Whole = false;
            if (ReadHighScoreFile(HighScoreFileReadPath(), Value, Whole) && Whole)
                return Value;
        } catch (const EMoxError &) {
        }
        return std::nullopt;
    };
    // Read again right before the new file takes its place: a copy of the game that wrote a
    // higher score during the write (its flush takes a while) is not written over with a lower
    // one.
    for (int Round = 0;; ++Round) {
        const int64_t HighScore = std::max(AHighScore, OnDisk().value_or(AHighScore));
        bool Overtaken = false;
        try {
            WriteFileReplacing(
                HighScoreFilePath(),
                [HighScore](TStream &AStream) {
                    PutField<MoxSave::HighScoreField>(AStream, HighScore);
                },
                [&] {
                    Overtaken = Round < 8 && OnDisk().value_or(HighScore) > HighScore;
                    if (Overtaken)
                        throw EWriteError();
                });
        } catch (const EWriteError &) {
            if (!Overtaken)
                throw;
        }
        if (!Overtaken)
            return HighScore;
    }
}

namespace {

// The one writer of the saved-game format, from whichever holder of the cells.
template <class TChunkOf>
void WriteGame(TStream &AStream, int64_t APoints, int32_t AFlagCount, int32_t AOpenCount,
               int32_t ABombRatio, int64_t ACellCount, TChunkOf AChunkOf) {
    AStream.WriteBuffer(MoxSave::Magic, MoxSave::MagicField.Size);
    PutField<MoxSave::VersionField>(AStream, MoxSave::Version);
    PutField<MoxSave::PointsField>(AStream, APoints);
    PutField<MoxSave::FlagCountField>(AStream, AFlagCount);
    PutField<MoxSave::OpenCountField>(AStream, AOpenCount);
    PutField<MoxSave::BombRatioField>(AStream, ABombRatio);
    PutField<MoxSave::CellCountField>(AStream, ACellCount);
    for (int64_t Start = 0; Start < ACellCount; Start += TCellStore::ChunkSize) {
        const int64_t Length = std::min(TCellStore::ChunkSize, ACellCount - Start);
        AStream.WriteBuffer(AChunkOf(Start >> TCellStore::ChunkBits), size_t(Length));
    }
}

} // namespace

void TBombMatrix::SaveToStream(TStream &AStream) const {
    WriteGame(AStream, FPoints, FFlagCount, FOpenCount, FBombRatio, FCellCount,
              [this](int64_t AChunk) { return FCells.ChunkData(AChunk); });
}

TBombMatrix::TSnapshot TBombMatrix::Snapshot() {
    return {FPoints,
            FHighScore,
            FFlagCount,
            FOpenCount,
            FBombRatio,
            FRevision,
            FCells.Snapshot(FCellCount)};
}

TBombMatrix::TChanges TBombMatrix::TakeChanges() {
    TChanges Changes{FCells.TakeChangedPages(), FWholeChanged};
    FWholeChanged = false;
    return Changes;
}

bool TBombMatrix::ReplayHeader(const THeader &AHeader) {
    if (AHeader.BombRatio < MinBombRatio || AHeader.BombRatio > MaxBombRatio ||
        AHeader.CellCount < FCellCount || AHeader.CellCount > MaxCellCount)
        return false;
    try {
        if (!FCells.Reserve(AHeader.CellCount))
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    FCellCount = AHeader.CellCount;
    FPoints = AHeader.Points;
    FFlagCount = AHeader.FlagCount;
    FOpenCount = AHeader.OpenCount;
    FBombRatio = AHeader.BombRatio;
    FFirstOpen = false;
    ++FRevision;
    return true;
}

void TBombMatrix::ReplayPage(int64_t APage, const uint8_t *ABytes) {
    const int64_t Start = APage << TCellStore::PageBits;
    const int64_t Length = std::min(TCellStore::PageSize, FCellCount - Start);
    if (Start < 0 || Length <= 0)
        return;
    // A page lies inside one chunk: chunks are whole pages.
    static_assert(TCellStore::ChunkBits >= TCellStore::PageBits);
    uint8_t *Chunk = FCells.ChunkData(Start >> TCellStore::ChunkBits);
    std::memcpy(Chunk + (Start & TCellStore::ChunkMask), ABytes, size_t(Length));
}

void TBombMatrix::TSnapshot::SaveToStream(TStream &AStream) const {
    WriteGame(AStream, Points, FlagCount, OpenCount, BombRatio, Cells.Count,
              [this](int64_t AChunk) { return Cells.Chunks[size_t(AChunk)].get(); });
}

bool TBombMatrix::LoadFromStream(TStream &AStream) {
    char Magic[MoxSave::MagicField.Size];
    AStream.ReadBuffer(Magic, sizeof Magic);
    const auto Version = GetField<MoxSave::VersionField, uint16_t>(AStream);
    if (std::memcmp(Magic, MoxSave::Magic, sizeof Magic) != 0 || Version != MoxSave::Version)
        return false;
    // Everything goes into temporaries first: a failed load leaves the model as it was.
    const auto Points = GetField<MoxSave::PointsField, int64_t>(AStream);
    const auto FlagCount = GetField<MoxSave::FlagCountField, int32_t>(AStream);
    const auto OpenCount = GetField<MoxSave::OpenCountField, int32_t>(AStream);
    const auto BombRatio = GetField<MoxSave::BombRatioField, int32_t>(AStream);
    const auto CellCount = GetField<MoxSave::CellCountField, int64_t>(AStream);
    // A ratio that no game of ours can have is no game of ours, and one far
    // outside (2^31 - 1, say) would make a single click flood for minutes.
    if (BombRatio < MinBombRatio || BombRatio > MaxBombRatio)
        throw EInvalidBombRatio();
    if (CellCount < 0 || CellCount > MaxCellCount)
        throw EInvalidCellCount();
    // Chunk by chunk: a header that promises more cells than the stream holds costs at most
    // one chunk beyond what was really there before the read error.
    TCellStore Cells;
    for (int64_t Start = 0; Start < CellCount; Start += TCellStore::ChunkSize) {
        const int64_t Length = std::min(TCellStore::ChunkSize, CellCount - Start);
        if (!Cells.Reserve(Start + Length))
            throw std::bad_alloc();
        AStream.ReadBuffer(Cells.ChunkData(Start >> TCellStore::ChunkBits), size_t(Length));
    }
    FCells.Swap(Cells);
    FCellCount = CellCount;
    FPoints = Points;
    FFlagCount = FlagCount;
    FOpenCount = OpenCount;
    FBombRatio = BombRatio;
    FFirstOpen = false;
    FWholeChanged = true;
    ++FRevision;
    return true;
}

void TBombMatrix::SaveToFile(const std::string &AFileName) {
    WriteFileReplacing(AFileName, [this](TStream &AStream) { SaveToStream(AStream); });
}

bool TBombMatrix::LoadFromFile(const std::string &AFileName) {
    if (!MoxPlatform::IsExistingFile(AFileName))
        return false;
    TFileStream Stream(AFileName);
    return LoadFromStream(Stream);
}
