// Fuzz harness: random opens, flags, reads, restarts and save-and-load round trips, each step
// checked against a plain reference model (breadth-first flood over a vector of cell bytes).
//
// Coordinates: mostly near the origin (|X|, |Y| <= 20), sometimes farther (<= 63), and from a
// table of ends: the 32-bit ends and the cells around the index limit, such as (0, -32768) and
// (16384, 16384), which lie beyond it. A cell within the limit but far out, like (-32768, 0)
// with index 2,147,450,880, would make every such input allocate and fill up to 2 GiB; those
// steps are skipped here (a block cell's index above 2^21) and the reliability tests open such
// cells once.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"

using namespace moxfuzz;

// The reference and the checks are not what is being explored: keep their loops out of the
// coverage feedback, which would otherwise slow every input down.
#if defined(__clang__)
#define MOX_NOT_FUZZED __attribute__((no_sanitize("coverage")))
#else
#define MOX_NOT_FUZZED
#endif

namespace {

constexpr uint8_t Covered = 0x10, Flagged = 0x20;
constexpr int64_t MaxIndexInFuzz = int64_t(1) << 21;

MOX_NOT_FUZZED int64_t RefIndex(int64_t X, int64_t Y) {
    const int64_t A = X >= 0 ? 2 * X : -2 * X - 1;
    const int64_t B = Y >= 0 ? 2 * Y : -2 * Y - 1;
    if (A + B > 70000)
        return -1;
    const int64_t S = A + B;
    const int64_t Index = S * (S + 1) / 2 + B;
    return Index > 2147483647 ? -1 : Index;
}

// The game as the rules say, kept simple: cells in a vector, the flood with a work list.
struct TReference {
    std::mt19937 *Random = nullptr; // the process's shared generator, emulated
    std::vector<uint8_t> Cells;
    std::vector<int64_t> Touched;
    int64_t Points = 0, HighScore = 0;
    int64_t StoredHighScore = 0; // what hscore.sav holds, 0 while there is none
    int32_t Flags = 0, Opens = 0, Ratio = 5;
    bool FirstOpen = true;

    MOX_NOT_FUZZED void Gen(int64_t AIndex) {
        while (int64_t(Cells.size()) <= AIndex) {
            const int64_t Product = int64_t((*Random)()) * Ratio;
            Cells.push_back((Product >> 32) == 0 ? 0x11 : 0x10);
        }
    }
    MOX_NOT_FUZZED uint8_t &At(int64_t AIndex) {
        Touched.push_back(AIndex);
        return Cells[size_t(AIndex)];
    }
    MOX_NOT_FUZZED int32_t Count(int64_t X, int64_t Y) {
        int32_t N = 0;
        for (int I = -1; I <= 1; ++I)
            for (int J = -1; J <= 1; ++J) {
                const int64_t C = RefIndex(X + I, Y + J);
                if (C < 0)
                    continue;
                Gen(C);
                N += (Cells[size_t(C)] & 0x0F) == 1;
            }
        const int64_t Centre = RefIndex(X, Y);
        return Centre >= 0 && (Cells[size_t(Centre)] & 0x0F) == 1 ? -1 : N;
    }
    // Opens one covered cell and scores it; returns the bombs around it.
    MOX_NOT_FUZZED int32_t OpenOne(int64_t X, int64_t Y, int64_t AIndex) {
        At(AIndex) -= 0x10;
        const int32_t N = Count(X, Y);
        Points = N >= 0 ? int64_t(uint64_t(Points) + (uint64_t(1) << N))
                        : int64_t(uint64_t(Points) >> 1);
        if (Points > HighScore)
            HighScore = Points;
        ++Opens;
        return N;
    }
    MOX_NOT_FUZZED void Open(int64_t X, int64_t Y) {
        const int64_t Index = RefIndex(X, Y);
        if (Index < 0)
            return;
        if (FirstOpen) {
            for (int I = -1; I <= 1; ++I)
                for (int J = -1; J <= 1; ++J) {
                    const int64_t C = RefIndex(X + I, Y + J);
                    if (C >= 0) {
                        Gen(C);
                        At(C) = Covered;
                    }
                }
            FirstOpen = false;
        }
        Gen(Index);
        if ((Cells[size_t(Index)] & 0xF0) != Covered)
            return;
        if (OpenOne(X, Y, Index) != 0)
            return;
        std::vector<std::pair<int64_t, int64_t>> Work{{X, Y}};
        while (!Work.empty()) {
            const auto [CX, CY] = Work.back();
            Work.pop_back();
            for (int I = -1; I <= 1; ++I)
                for (int J = -1; J <= 1; ++J) {
                    const int64_t C = RefIndex(CX + I, CY + J);
                    if (C < 0 || (Cells[size_t(C)] & 0xF0) != Covered)
                        continue;
                    // A cell with no bombs around has none in its block: a flood never opens a
                    // bomb.
                    MOX_CHECK((Cells[size_t(C)] & 0x0F) == 0);
                    if (OpenOne(CX + I, CY + J, C) == 0)
                        Work.push_back({CX + I, CY + J});
                }
        }
    }
    MOX_NOT_FUZZED void Toggle(int64_t X, int64_t Y) {
        const int64_t Index = RefIndex(X, Y);
        if (Index < 0)
            return;
        Gen(Index);
        uint8_t &Cell = At(Index);
        if ((Cell & 0xF0) == Covered) {
            Cell += 0x10;
            ++Flags;
        } else if ((Cell & 0xF0) == Flagged) {
            Cell -= 0x10;
            --Flags;
        }
    }
    MOX_NOT_FUZZED uint8_t Get(int64_t X, int64_t Y) {
        const int64_t Index = RefIndex(X, Y);
        if (Index < 0)
            return 0x10;
        Gen(Index);
        return Cells[size_t(Index)];
    }
    // What Create does: a fresh field whose cell 0 takes the first draw after seeding.
    MOX_NOT_FUZZED void Restart(uint32_t ATick, int32_t ARatio) {
        Random->seed(ATick);
        Ratio = ARatio;
        Cells.clear();
        Gen(0);
        Points = Flags = Opens = 0;
        FirstOpen = true;
    }
    MOX_NOT_FUZZED std::string Save() const {
        return SaveBytes(
            {.Points = Points, .FlagCount = Flags, .OpenCount = Opens, .BombRatio = Ratio},
            std::string(reinterpret_cast<const char *>(Cells.data()), Cells.size()));
    }
};

// The counters, the cells the last steps touched and the cells they made; with AFull, every cell
// (through the saved game, one comparison instead of a traced loop).
MOX_NOT_FUZZED void CheckSame(const TBombMatrix &M, TReference &R, int64_t AOldCount, bool AFull) {
    MOX_CHECK(M.GetCellCount() == int64_t(R.Cells.size()));
    MOX_CHECK(M.GetPoints(0) == R.Points);
    MOX_CHECK(M.GetPoints(1) == R.HighScore);
    MOX_CHECK(M.GetFlagCount() == R.Flags);
    MOX_CHECK(M.GetOpenCount() == R.Opens);
    MOX_CHECK(M.IsFirstOpen() == R.FirstOpen);
    if (AFull) {
        MOX_CHECK(SaveBytes(M) == R.Save());
    } else {
        for (int64_t I = AOldCount; I < int64_t(R.Cells.size()); ++I)
            MOX_CHECK(M.CellAtIndex(I) == R.Cells[size_t(I)]);
        for (int64_t I : R.Touched)
            MOX_CHECK(M.CellAtIndex(I) == R.Cells[size_t(I)]);
    }
    R.Touched.clear();
}

const int32_t Ends[16] = {
    INT32_MIN, INT32_MIN + 1, -65536, -32769, -32768, -32767,        -16384,   -1, 0,
    1,         16383,         16384,  32767,  32768,  INT32_MAX - 1, INT32_MAX};

// A coordinate pair: near the origin most of the time, farther sometimes, or from the ends.
void NextCell(TByteReader &AIn, int32_t &X, int32_t &Y) {
    const uint8_t Mode = AIn.Byte();
    if (Mode < 192) {
        X = int32_t(int8_t(AIn.Byte())) % 21;
        Y = int32_t(int8_t(AIn.Byte())) % 21;
    } else if (Mode < 224) {
        X = int32_t(int16_t(AIn.Byte() | AIn.Byte() << 8)) % 64;
        Y = int32_t(int16_t(AIn.Byte() | AIn.Byte() << 8)) % 64;
    } else {
        // An end plus a small step, wrapping like the 32-bit coordinates do.
        X = int32_t(uint32_t(Ends[Mode & 15]) + uint32_t(int32_t(int8_t(AIn.Byte())) % 3));
        const uint8_t B = AIn.Byte();
        Y = int32_t(uint32_t(Ends[B & 15]) + uint32_t(int32_t(int8_t(B)) >> 6));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
    PrivateDir();
    TByteReader In(AData, ASize);
    static std::mt19937 SharedRandom;
    TReference R;
    R.Random = &SharedRandom;

    uint32_t Tick = In.U32();
    int32_t Ratio = TBombMatrix::MinBombRatio + In.Byte() % 6;
    SetTickCountForTesting(Tick);
    auto M = std::make_unique<TBombMatrix>(Ratio);
    R.Restart(Tick, Ratio);
    CheckSame(*M, R, 0, true);

    for (int Step = 0; Step < 2000 && !In.AtEnd(); ++Step) {
        const uint8_t Op = In.Byte();
        int32_t X = 0, Y = 0;
        NextCell(In, X, Y);
        // Counting around a cell beyond the limit still makes its neighbours within it: the
        // whole block must stay under the cap.
        int64_t Highest = -1;
        for (int I = -1; I <= 1; ++I)
            for (int J = -1; J <= 1; ++J)
                Highest = std::max(Highest, RefIndex(int64_t(X) + I, int64_t(Y) + J));
        if (Highest > MaxIndexInFuzz)
            continue;
        const int64_t OldCount = int64_t(R.Cells.size());
        switch (Op % 8) {
        case 0:
        case 1:
        case 2:
            M->OpenCell(X, Y);
            R.Open(X, Y);
            break;
        case 3:
        case 4:
            M->ToggleFlag(X, Y);
            R.Toggle(X, Y);
            break;
        case 5:
            MOX_CHECK(M->GetCell(X, Y) == R.Get(X, Y));
            break;
        case 6: {
            const int32_t N = M->CountBombs(X, Y);
            MOX_CHECK(N == R.Count(X, Y));
            break;
        }
        default: {
            const std::string Saved = SaveBytes(*M);
            MOX_CHECK(Saved == R.Save());
            switch ((Op >> 3) % 4) {
            case 0: { // round trip into a second model, which takes over the game
                Tick = In.U32();
                SetTickCountForTesting(Tick);
                auto Loaded = std::make_unique<TBombMatrix>(3);
                R.Random->seed(Tick);
                (*R.Random)(); // its cell 0
                TMemoryStream S(Saved);
                Loaded->LoadFromStream(S);
                MOX_CHECK(SaveBytes(*Loaded) == Saved);
                M = std::move(Loaded);
                // The high score comes from hscore.sav, not from the saved game.
                MOX_CHECK(M->GetPoints(1) == R.StoredHighScore);
                R.HighScore = R.StoredHighScore;
                R.FirstOpen = false;
                break;
            }
            case 1: { // through the file, back into the same model
                const std::string Name = PrivateDir().Dir() + "save.sav";
                M->SaveToFile(Name);
                M->LoadFromFile(Name);
                MOX_CHECK(SaveBytes(*M) == Saved);
                R.FirstOpen = false;
                break;
            }
            case 2: { // restart: Destroy writes the high score, the next Create reads it
                M->Destroy();
                M.reset();
                R.StoredHighScore = R.HighScore;
                Tick = In.U32();
                Ratio = TBombMatrix::MinBombRatio + In.Byte() % 6;
                SetTickCountForTesting(Tick);
                M = std::make_unique<TBombMatrix>(Ratio);
                R.Restart(Tick, Ratio);
                CheckSame(*M, R, 0, true);
                break;
            }
            default: // a failed load changes nothing
            {
                std::string Cut = Saved.substr(0, Saved.size() - 1);
                TMemoryStream S(Cut);
                bool Failed = false;
                try {
                    M->LoadFromStream(S);
                } catch (const EReadError &) {
                    Failed = true;
                }
                MOX_CHECK(Failed && SaveBytes(*M) == Saved);
                break;
            }
            }
            // Every other branch compared the whole field to Saved, which matched the reference.
            break;
        }
        }
        CheckSame(*M, R, OldCount, false);
    }
    CheckSame(*M, R, 0, true);
    // The high score may be left in hscore.sav by a restart; the next input starts without it.
    std::error_code Ec;
    std::filesystem::remove(std::filesystem::path(PrivateDir().Dir() + "hscore.sav"), Ec);
    return 0;
}
