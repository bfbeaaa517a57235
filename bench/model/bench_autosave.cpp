// What a write of the game costs on disk, each figure against its reference in the same run:
// the bytes an autosave writes for one changed page at 10^6, 10^8 and 2 x 10^8 cells (against
// the page), the end of a Windows session at 2^31 cells (its journal flush, against a plain
// write and flush of the same bytes) and the close at 2 x 10^8 cells (the fold, against a plain
// write and flush of the field).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "BombMatrix.h"
#include "FileStream.h"
#include "GameFiles.h"
#include "GameSaver.h"
#include "SaveFormat.h"
#include "SaveJournal.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const fs::path ScratchDir = fs::path(MOX_BENCH_DIR) / "autosave";

// The bytes this process has handed to write() so far, its writer thread's too.
uint64_t WrittenBytes() {
    std::ifstream In("/proc/self/io");
    std::string Key;
    uint64_t Value = 0;
    while (In >> Key >> Value)
        if (Key == "wchar:")
            return Value;
    return 0;
}

// The cell (X, 0) lies at index 2X(2X + 1) / 2: the cells played lie in the outer half of the
// field, far apart.
int32_t PlayedX(int64_t AMove, int64_t ACells) {
    static int64_t Cells = 0;
    static int32_t Last = 1;
    if (Cells != ACells) {
        Cells = ACells;
        Last = 1;
        for (int64_t Next = 0; (Next = TBombMatrix::CellIndex(Last + 1, 0)) >= 0 && Next < ACells;)
            ++Last;
    }
    return int32_t(Last / 2 + AMove % (Last - Last / 2));
}

// A saved field of ACells cells in the scratch folder: open cells (a sparse file, quick to make
// at any size), with the played cells covered.
void MakeField(int64_t ACells) {
    fs::remove_all(ScratchDir);
    fs::create_directories(ScratchDir);
    const std::string Save = (ScratchDir / "save.sav").string();
    {
        std::ofstream Out(Save, std::ios::binary);
        const std::string Header = MoxTest::SaveBytes({.BombRatio = 5}, ACells, "");
        Out.write(Header.data(), std::streamsize(Header.size()));
    }
    fs::resize_file(Save, MoxSave::HeaderSize + uint64_t(ACells));
    const int File = open(Save.c_str(), O_WRONLY);
    const char Covered = char(TBombMatrix::CellCovered);
    for (int64_t Move = 0; Move < 4096; ++Move) {
        const int64_t Index = TBombMatrix::CellIndex(PlayedX(Move, ACells), 0);
        if (pwrite(File, &Covered, 1, off_t(MoxSave::HeaderSize + uint64_t(Index))) != 1)
            break;
    }
    close(File);
}

// The game in play on a field of ACells cells, loaded by the game's writer.
struct TPlayed {
    explicit TPlayed(int64_t ACells) : Cells(ACells) {
        MakeField(ACells);
        SetExecutableDirForTesting(ScratchDir.string());
        TGameSaver::TReport Report;
        Game = Saver.Start(5, Report);
    }
    ~TPlayed() {
        Game.reset();
        SetExecutableDirForTesting("");
    }
    bool Loaded() const { return Game && Game->GetCellCount() == Cells; }
    // One move changes one page; the autosave then runs to its end.
    void Autosave() {
        Saver.Autosave(*Game);
        while (Saver.IsWriting())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    int64_t Cells;
    TGameSaver Saver;
    std::unique_ptr<TBombMatrix> Game;
    int64_t Moves = 0;
};

// Bytes written per autosave of one changed page, against the page: x_changed; what the
// autosave adds to the pages, in bytes: header.
void BM_AutosaveBytes(benchmark::State &AState) {
    TPlayed Played(AState.range(0));
    if (!Played.Loaded()) {
        AState.SkipWithError("the field could not be loaded");
        return;
    }
    uint64_t Written = 0, Changed = 0;
    for (auto _ : AState) {
        Played.Game->ToggleFlag(PlayedX(Played.Moves++, Played.Cells), 0);
        const uint64_t Before = WrittenBytes();
        Played.Autosave();
        Written += WrittenBytes() - Before;
        Changed += MoxSave::JournalPageSize;
    }
    AState.counters["x_changed"] = double(Written) / double(Changed);
    AState.counters["header"] = double(Written - Changed) / double(AState.iterations());
}

// Writes ABytes bytes to a new file and flushes it to the disk: the least any write of them
// costs.
double PlainWrite(uint64_t ABytes) {
    const std::string Name = (ScratchDir / "plain.bin").string();
    const std::string Block(1 << 20, 'x');
    const auto Start = TClock::now();
    std::FILE *File = std::fopen(Name.c_str(), "wb");
    for (uint64_t Left = ABytes; Left > 0;) {
        const size_t Piece = size_t(std::min<uint64_t>(Left, Block.size()));
        std::fwrite(Block.data(), 1, Piece, File);
        Left -= Piece;
    }
    std::fflush(File);
    fsync(fileno(File));
    std::fclose(File);
    const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    fs::remove(Name);
    return Seconds;
}

// The end of a Windows session at 2^31 cells: the journal flush of an interval of play (a move a
// second, a page each), from the signal to the game safe on disk, against a plain write and
// flush of the same bytes: x_plain; seconds: the flush itself.
void BM_SessionEndFlush(benchmark::State &AState) {
    TPlayed Played(int64_t(1) << 31);
    if (!Played.Loaded()) {
        AState.SkipWithError("the field could not be loaded");
        return;
    }
    constexpr int PagesPerInterval = TGameSaver::IntervalMs / 1000;
    double Flush = 0, Plain = 0;
    for (auto _ : AState) {
        for (int P = 0; P < PagesPerInterval; ++P)
            Played.Game->ToggleFlag(PlayedX(Played.Moves++, Played.Cells), 0);
        const auto Start = TClock::now();
        Played.Autosave();
        const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
        Flush += Seconds;
        Plain += PlainWrite(MoxJournal::TJournal::RecordSize(PagesPerInterval));
        AState.SetIterationTime(Seconds);
    }
    AState.counters["x_plain"] = Flush / Plain;
    AState.counters["seconds"] = Flush / double(AState.iterations());
}

// The close at 2 x 10^8 cells after play: the fold of the whole field into save.sav, against a
// plain write and flush of as many bytes: x_plain; seconds: the close itself.
void BM_CloseFold(benchmark::State &AState) {
    TPlayed Played(200'000'000);
    if (!Played.Loaded()) {
        AState.SkipWithError("the field could not be loaded");
        return;
    }
    double Close = 0, Plain = 0;
    for (auto _ : AState) {
        Played.Game->ToggleFlag(PlayedX(Played.Moves++, Played.Cells), 0);
        Played.Autosave();
        Played.Game->ToggleFlag(PlayedX(Played.Moves++, Played.Cells), 0);
        TGameSaver::TReport Report;
        const auto Start = TClock::now();
        if (!Played.Saver.SaveNow(*Played.Game, Report))
            AState.SkipWithError("the close did not save");
        const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
        Close += Seconds;
        Plain += PlainWrite(MoxSave::HeaderSize + uint64_t(Played.Cells));
        AState.SetIterationTime(Seconds);
    }
    AState.counters["x_plain"] = Close / Plain;
    AState.counters["seconds"] = Close / double(AState.iterations());
}

BENCHMARK(BM_AutosaveBytes)
    ->Arg(1'000'000)
    ->Arg(100'000'000)
    ->Arg(200'000'000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionEndFlush)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseFold)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
