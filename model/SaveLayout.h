// The layout of the two game files, stated once for the model, the tests, the fuzz harnesses and
// the benchmarks. Every number is little-endian, whatever the host.
//
// save.sav: the fields below, in file order, then one byte a cell at its index (the cell
// byte's meaning is in BombMatrix.h). hscore.sav: the high score alone.
//
// The shell tests get it from tests/support/write_save_layout.cpp, which writes it for bash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MoxSave {

// The first bytes of every saved game (without the terminating zero) and the format's version.
// A file with another magic or version is passed over, never read as a game.
inline constexpr char Magic[] = "mox_save";
inline constexpr uint16_t Version = 0;

struct TField {
    const char *Name;
    size_t Offset;
    size_t Size;
};

inline constexpr TField MagicField{"magic", 0, 8};
inline constexpr TField VersionField{"version", 8, 2};
inline constexpr TField PointsField{"points", 10, 8};
inline constexpr TField FlagCountField{"flags", 18, 4};
inline constexpr TField OpenCountField{"open", 22, 4};
inline constexpr TField BombRatioField{"ratio", 26, 4};
inline constexpr TField CellCountField{"cells", 30, 8};

// save.sav's fields in file order; the cells begin at HeaderSize.
inline constexpr TField Header[] = {MagicField,     VersionField,   PointsField,   FlagCountField,
                                    OpenCountField, BombRatioField, CellCountField};
inline constexpr size_t HeaderSize = CellCountField.Offset + CellCountField.Size;

// hscore.sav: its one field.
inline constexpr TField HighScoreField{"high", 0, 8};
inline constexpr size_t HighScoreSize = HighScoreField.Offset + HighScoreField.Size;

// The table has no gap and no overlap, and the magic fills its field.
constexpr bool FieldsFollowEachOther() {
    size_t End = 0;
    for (const TField &F : Header) {
        if (F.Offset != End)
            return false;
        End += F.Size;
    }
    return End == HeaderSize;
}
static_assert(FieldsFollowEachOther());
static_assert(sizeof Magic - 1 == MagicField.Size);
static_assert(sizeof Version == VersionField.Size);

} // namespace MoxSave
