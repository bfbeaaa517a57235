// Fuzz harness: a saved game from arbitrary bytes loads whole, is passed over, or fails and changes
// nothing.
#include <cstring>
#include <string>

#include "FuzzSupport.h"

using namespace moxfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
    PrivateDir();
    SetTickCountForTesting(20240601);
    const std::string Bytes(reinterpret_cast<const char *>(AData), ASize);

    // A model with some history, so that "unchanged" means more than a fresh field.
    TBombMatrix M(5);
    M.ToggleFlag(4, 4);
    M.OpenCell(0, 0);
    M.ToggleFlag(-3, 2);
    const std::string Before = SaveBytes(M);
    const int64_t HighScoreBefore = M.GetPoints(1);

    using namespace MoxSave;
    // Magic and version decide whether the file is a game of ours.
    const bool HasHeader = ASize >= PointsField.Offset;
    const bool Accepted = HasHeader && std::memcmp(AData, Magic, MagicField.Size) == 0 &&
                          GetField(Bytes, VersionField) == Version;
    const bool HasCount = ASize >= HeaderSize;
    const int64_t Count = HasCount ? GetField(Bytes, CellCountField) : -1;
    const bool CountValid = Count >= 0 && Count <= TBombMatrix::MaxCellIndex + 1;
    const int32_t Ratio = HasCount ? int32_t(GetField(Bytes, BombRatioField)) : 0;
    const bool RatioValid =
        Ratio >= TBombMatrix::MinBombRatio && Ratio <= TBombMatrix::MaxBombRatio;
    const bool Complete =
        HasCount && RatioValid && CountValid && uint64_t(Count) <= ASize - HeaderSize;

    TMemoryStream Stream(Bytes);
    try {
        M.LoadFromStream(Stream);
    } catch (const EMoxError &E) {
        // All or nothing: the model is exactly as before, and the error is the expected one.
        MOX_CHECK(SaveBytes(M) == Before);
        MOX_CHECK(M.GetPoints(1) == HighScoreBefore && !M.IsFirstOpen());
        MOX_CHECK(Accepted || !HasHeader);
        MOX_CHECK(!Complete);
        const std::string Message = E.what();
        if (HasCount && !RatioValid)
            MOX_CHECK(Message == "Invalid bomb ratio in saved game");
        else if (HasCount && !CountValid)
            MOX_CHECK(Message == "Invalid cell count in saved game");
        else
            MOX_CHECK(Message == "Stream read error");
        return 0;
    }
    if (!Accepted) {
        // Another magic or version is passed over in silence.
        MOX_CHECK(HasHeader);
        MOX_CHECK(SaveBytes(M) == Before);
        return 0;
    }
    MOX_CHECK(Complete);
    // Loaded: saving gives back the file byte for byte (bytes after the cells are not part of it).
    MOX_CHECK(M.GetCellCount() == Count);
    MOX_CHECK(SaveBytes(M) == Bytes.substr(0, HeaderSize + size_t(Count)));
    MOX_CHECK(!M.IsFirstOpen() && M.GetPoints(1) == HighScoreBefore);

    // Play on the loaded field: its ratio is one of ours, so every flood ends quickly.
    const int64_t Flags = M.GetFlagCount();
    M.ToggleFlag(1, 0);
    M.OpenCell(0, 0);
    M.OpenCell(-2, 1);
    M.ToggleFlag(1, 0);
    MOX_CHECK(M.GetFlagCount() == Flags || (M.GetCell(1, 0) & 0xF0) == TBombMatrix::CellOpen);
    M.GetCell(0, 0);
    M.CountBombs(2, -2);
    M.GetCell(0, -32768); // beyond the limit: no growth
    const std::string After = SaveBytes(M);
    MOX_CHECK(int64_t(After.size()) == int64_t(HeaderSize) + M.GetCellCount());
    return 0;
}
