// The endless field of one game: lazily generated cells, the rules and points, the two game files.
#pragma once

#include <cstdint>
#include <string>

#include "Stream.h"

// The directory of the running executable, UTF-8, ending in the platform's separator.
// Every file of the game (tiles, hscore.sav, save.sav) is found by appending a relative name.
std::string ExecutableDir();

// Tests point the game at a scratch folder instead of the executable's; empty restores the default.
void SetExecutableDirForTesting(const std::string &ADir);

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

    // Reads the high score; on a failed read rewrites hscore.sav whole and throws.
    explicit TBombMatrix(int32_t ABombRatio);
    ~TBombMatrix();
    TBombMatrix(const TBombMatrix &) = delete;
    TBombMatrix &operator=(const TBombMatrix &) = delete;

    // Writes the high score. If that throws, the object is unchanged and still usable.
    void Destroy();

    uint8_t GetCell(int32_t X, int32_t Y);
    void OpenCell(int32_t X, int32_t Y);
    void ToggleFlag(int32_t X, int32_t Y);
    int32_t CountBombs(int32_t X, int32_t Y);
    int64_t GetPoints(int32_t ASelector) const;
    int32_t GetOpenCount() const;

    void SaveToFile(const std::string &AFileName);
    void LoadFromFile(const std::string &AFileName);

    // The saved-game format without the file: LoadFromStream checks everything it reads
    // before it changes the model, so a failed load leaves the model as it was.
    void SaveToStream(TStream &AStream) const;
    void LoadFromStream(TStream &AStream);

    // The Cantor pairing of the zigzag codes, or NoCellIndex beyond the limit.
    static int64_t CellIndex(int64_t X, int64_t Y);

    // Read-only views for tests, benchmarks and invariant checks.
    int64_t GetCellCount() const { return FCellCount; }
    int32_t GetFlagCount() const { return FFlagCount; }
    int32_t GetBombRatio() const { return FBombRatio; }
    bool IsFirstOpen() const { return FFirstOpen; }
    uint8_t CellAtIndex(int64_t AIndex) const;

  private:
    bool EnsureCell(int32_t AIndex);
    void LoadHighScore();
    void SaveHighScore();

    // FCells and the fields below are in the order of the game's own design.
};
