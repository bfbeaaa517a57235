// The endless field of one game: lazily generated cells, the rules and points, the two game files.
#pragma once

#include <cstdint>
#include <string>

#include "CellStore.h"
#include "Errors.h"
#include "Stream.h"

class TBombMatrix {
  public:
    // One byte per cell: the state in the high nibble, the content in the low nibble.
    // Exactly six values occur: 0x00/0x01 open, 0x10/0x11 covered, 0x20/0x21 flagged.
    // Opening and flagging add or subtract 0x10, so the content survives them.
    static constexpr uint8_t CellOpen = 0x00;
    static constexpr uint8_t CellCovered = 0x10;
    static constexpr uint8_t CellFlagged = 0x20;
    static constexpr uint8_t CellEmpty = 0x00;
    static constexpr uint8_t CellBomb = 0x01;
    static constexpr uint8_t StateMask = 0xF0;
    static constexpr uint8_t ContentMask = 0x0F;

    // Indices are signed 32-bit: the store holds at most 2^31 cells.
    static constexpr int64_t MaxCellIndex = 2147483647;
    // CellIndex of a cell beyond that limit. Such a cell is never stored: it reads as
    // CellBeyond, counts as no bomb, and opening or flagging it changes nothing.
    static constexpr int64_t NoCellIndex = -1;
    static constexpr uint8_t CellBeyond = CellCovered | CellEmpty;

    // The bomb ratios a game can have: the density box's items give 3 to 7, and a typed text
    // that matches no item gives 2 (item index -1). save.sav holds no other.
    static constexpr int32_t MinBombRatio = 2;
    static constexpr int32_t MaxBombRatio = 7;

    // Reads the high score and throws when it cannot; only a hscore.sav too short is first
    // rewritten whole, with the bytes it had.
    explicit TBombMatrix(int32_t ABombRatio);
    // A new field with the high score given, reading no file (the game's writer reads it).
    TBombMatrix(int32_t ABombRatio, int64_t AHighScore);
    ~TBombMatrix();
    TBombMatrix(const TBombMatrix &) = delete;
    TBombMatrix &operator=(const TBombMatrix &) = delete;

    // Writes the high score. If that throws, the object is unchanged and still usable.
    void Destroy();

    uint8_t GetCell(int32_t X, int32_t Y) {
        const int64_t Index = CellIndex(X, Y);
        if (Index == NoCellIndex)
            return CellBeyond;
        // A cell that the store may no longer make, once memory ran out, looks like one beyond.
        if (Index >= FCellCount && !EnsureCell(int32_t(Index)))
            return CellBeyond;
        return FCells.Get(Index);
    }
    void OpenCell(int32_t X, int32_t Y);
    void ToggleFlag(int32_t X, int32_t Y);
    int32_t CountBombs(int32_t X, int32_t Y);
    int64_t GetPoints(int32_t ASelector) const;
    int32_t GetOpenCount() const;

    void SaveToFile(const std::string &AFileName);
    // True when the file was taken into the model; false when there was none or it was
    // passed over (another magic or version), so the caller knows what it may write over.
    bool LoadFromFile(const std::string &AFileName);

    // hscore.sav: the high score in 8 bytes. The read gives false when there is no file; a
    // short one gives the bytes it has, the others 0, and AWhole false. The write replaces the
    // file in one step (WriteFileReplacing).
    static bool ReadHighScoreFile(const std::string &AFileName, int64_t &AValue, bool &AWhole);
    static void WriteHighScoreFile(const std::string &AFileName, int64_t AValue);
    // Writes the larger of AHighScore and what hscore.sav holds now (another copy of the game
    // may have written a higher one since this one read it) and returns the score written. A
    // file that cannot be read now does not stop the write.
    static int64_t WriteLargerHighScore(int64_t AHighScore);

    // The saved-game format without the file: LoadFromStream checks everything it reads
    // before it changes the model, so a failed load leaves the model as it was.
    void SaveToStream(TStream &AStream) const;
    bool LoadFromStream(TStream &AStream);

    // The game as it is now, to be written while play goes on: the cells are shared with the
    // model (copied only where the model changes them later), so taking one is quick at any
    // field size, and it may be written in another thread.
    struct TSnapshot {
        int64_t Points = 0;
        int64_t HighScore = 0;
        int32_t FlagCount = 0;
        int32_t OpenCount = 0;
        int32_t BombRatio = 0;
        uint64_t Revision = 0;
        TCellStore::TSnapshot Cells;
        // The saved-game format, as SaveToStream writes it.
        void SaveToStream(TStream &AStream) const;
    };
    TSnapshot Snapshot();

    // What changed since the last call: the pages that play changed (TCellStore) and, after a
    // load or for a new field, the whole game. New cells are not in the pages: a writer takes
    // them from the cell count it wrote last. Throws std::bad_alloc with nothing taken.
    struct TChanges {
        TCellStore::TPageSet Pages;
        bool Whole = false;
    };
    TChanges TakeChanges();

    // The fields of save.sav before its cells, as numbers.
    struct THeader {
        int64_t Points = 0;
        int32_t FlagCount = 0;
        int32_t OpenCount = 0;
        int32_t BombRatio = 0;
        int64_t CellCount = 0;
    };
    // A later write replayed onto the loaded game (the journal beside save.sav): its header,
    // with the store grown to its cell count, then its pages (APage's cells up to the count
    // from ABytes). False, with nothing changed, when the header is no game's (a ratio or a
    // count that LoadFromStream refuses, fewer cells than the game has) or memory ran out.
    bool ReplayHeader(const THeader &AHeader);
    void ReplayPage(int64_t APage, const uint8_t *ABytes);

    // Rises with every change to what save.sav holds (cells made, opened or flagged, a load),
    // so that a writer can tell a changed game from one it has written.
    uint64_t GetRevision() const { return FRevision; }
    // The Cantor pairing of the zigzag codes, or NoCellIndex beyond the limit.
    static int64_t CellIndex(int64_t X, int64_t Y) {
        // Zigzag in unsigned arithmetic: 0, -1, 1, -2, 2 ... become 0, 1, 2, 3, 4 ... for any
        // input.
        const uint64_t A = (uint64_t(X) << 1) ^ uint64_t(X >> 63);
        const uint64_t B = (uint64_t(Y) << 1) ^ uint64_t(Y >> 63);
        // Refusing large codes before adding and multiplying keeps every step far from overflow.
        if (A > 65535 || B > 65535 || A + B > 65535)
            return NoCellIndex;
        const uint64_t S = A + B;
        const uint64_t Index = S * (S + 1) / 2 + B;
        return Index > uint64_t(MaxCellIndex) ? NoCellIndex : int64_t(Index);
    }

    // Read-only views for tests, benchmarks and invariant checks.
    int64_t GetCellCount() const { return FCellCount; }
    int32_t GetFlagCount() const { return FFlagCount; }
    int32_t GetBombRatio() const { return FBombRatio; }
    bool IsFirstOpen() const { return FFirstOpen; }
    // The byte at AIndex, or CellBeyond when the store holds no such cell.
    uint8_t CellAtIndex(int64_t AIndex) const;

  private:
    // Benchmarks drive EnsureCell directly to time growth by itself.
    friend struct TBombMatrixProbe;

    // True when the store grew; false when the cell was there or may not be made any more.
    bool EnsureCell(int32_t AIndex);
    // True when the cell at AIndex (not NoCellIndex) is in the store, made now if need be.
    bool MakeCell(int64_t AIndex) { return AIndex < FCellCount || EnsureCell(int32_t(AIndex)); }
    // The steps of both constructors before and after the high score is known.
    void Reset();
    void Begin(int32_t ABombRatio);
    void LoadHighScore();
    void SaveHighScore();

    // The block of a cell: i outer, j inner, both ascending; position 4 is the centre.
    static constexpr int8_t BlockDI[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    static constexpr int8_t BlockDJ[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};

    // The indices of the nine cells of a block (defined with the rules).
    struct TBlock;
    // CountBombs for a block given by the indices of its nine cells (NoCellIndex beyond the limit).
    int32_t CountBlock(const int64_t AIndices[9]);
    // Opens the covered cell at AIndex, scores it, and floods from it.
    void OpenAndFlood(int32_t X, int32_t Y, int64_t AIndex);
    // The flood of OpenAndFlood; AUncounted holds the cells it opened and has not counted yet.
    void Flood(int32_t X, int32_t Y, int64_t AIndex, uint32_t &AUncounted);
    // Adds the score of one opening and lets the high score follow.
    void Score(int32_t ABombsAround);

    // FCells: one byte per generated cell at its index (see the Cell* constants above);
    // it holds exactly the cells 0 .. FCellCount - 1.
    TCellStore FCells;
    int64_t FCellCount = 0;
    bool FFirstOpen = false;
    int64_t FPoints = 0;
    int64_t FHighScore = 0;
    int32_t FFlagCount = 0;
    int32_t FOpenCount = 0;
    int32_t FBombRatio = 0;
    uint64_t FRevision = 0;
    // Every cell changed since TakeChanges last ran: a new field or a load.
    bool FWholeChanged = true;
};
