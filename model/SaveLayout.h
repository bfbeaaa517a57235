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
template <size_t N> constexpr bool FieldsFollowEachOther(const TField (&AFields)[N], size_t ASize) {
    size_t End = 0;
    for (const TField &F : AFields) {
        if (F.Offset != End)
            return false;
        End += F.Size;
    }
    return End == ASize;
}
static_assert(FieldsFollowEachOther(Header, HeaderSize));
static_assert(sizeof Magic - 1 == MagicField.Size);
static_assert(sizeof Version == VersionField.Size);

// save.journal, beside save.sav: what changed since save.sav was last written whole, as records
// appended one after the other. A record counts only when all of it is there and its checksum
// holds, when it carries the journal's salt and the next sequence number, and when it names the
// very save.sav it belongs to (its size and the checksum of its bytes, SaveChecksum): a record
// torn by a kill or a power cut, or a journal of another save.sav, is never applied.
//
// Each record: the fields below, then the page numbers (4 bytes each), then the pages in that
// order (PageSize bytes each; past the record's cell count, zeros), then the checksum of all
// the record's bytes before it (8 bytes). A changes record holds the header fields of the game
// and every page that changed or is new since the record before. The folded record, the last
// one, says that the journal's game is now in the save.sav of the checksum it names, so that
// a start finding that save.sav takes the journal for one of its own that was folded already.
// The names carry a space so that the shell tests' reader of save.sav's table passes them over.
inline constexpr char JournalMagic[] = "moxjrnl1";
inline constexpr uint32_t ChangesRecord = 1;
inline constexpr uint32_t FoldedRecord = 2;
inline constexpr int JournalPageBits = 12;
inline constexpr size_t JournalPageSize = size_t(1) << JournalPageBits;

inline constexpr TField RecordMagicField{"record magic", 0, 8};
inline constexpr TField RecordKindField{"record kind", 8, 4};
inline constexpr TField RecordPageCountField{"record pages", 12, 4};
inline constexpr TField RecordSaltField{"record salt", 16, 8};
inline constexpr TField RecordSequenceField{"record sequence", 24, 8};
inline constexpr TField RecordBaseSizeField{"record base size", 32, 8};
inline constexpr TField RecordBaseSumField{"record base checksum", 40, 8};
inline constexpr TField RecordPointsField{"record points", 48, 8};
inline constexpr TField RecordFlagCountField{"record flags", 56, 4};
inline constexpr TField RecordOpenCountField{"record open", 60, 4};
inline constexpr TField RecordBombRatioField{"record ratio", 64, 4};
inline constexpr TField RecordReservedField{"record reserved", 68, 4};
inline constexpr TField RecordCellCountField{"record cells", 72, 8};
inline constexpr TField RecordFoldedSumField{"record folded checksum", 80, 8};
inline constexpr TField RecordFields[] = {
    RecordMagicField,     RecordKindField,      RecordPageCountField, RecordSaltField,
    RecordSequenceField,  RecordBaseSizeField,  RecordBaseSumField,   RecordPointsField,
    RecordFlagCountField, RecordOpenCountField, RecordBombRatioField, RecordReservedField,
    RecordCellCountField, RecordFoldedSumField};
inline constexpr size_t RecordHeadSize = RecordFoldedSumField.Offset + RecordFoldedSumField.Size;
inline constexpr size_t RecordPageNumberSize = 4;
inline constexpr size_t RecordChecksumSize = 8;

static_assert(FieldsFollowEachOther(RecordFields, RecordHeadSize));
static_assert(sizeof JournalMagic - 1 == RecordMagicField.Size);

} // namespace MoxSave
