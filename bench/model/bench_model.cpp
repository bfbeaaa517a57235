// Speed of the flood, of store growth and of the saved game, each against the plain work it cannot
// avoid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "BombMatrix.h"
#include "FileStream.h"
#include "GameFiles.h"
#include "GoalReporter.h"
#include "Platform.h"
#include "SaveFormat.h"

// Reaches the store's growth step without going through a coordinate.
struct TBombMatrixProbe {
    static bool EnsureCell(TBombMatrix &AMatrix, int32_t AIndex) {
        return AMatrix.EnsureCell(AIndex);
    }
};

namespace {

namespace fs = std::filesystem;

const std::string ScratchDir = std::string(MOX_BENCH_DIR) + "/";
constexpr int32_t FloodRadius = 400;
constexpr int64_t BigCellCount = 200'000'000;

// Cells are handed out in index order: for each diagonal s, b runs from 0 to s.
struct TIndexWalk {
    int64_t S = 0, B = 0;
    static int32_t Unzig(int64_t AZ) { return int32_t((AZ & 1) ? -(AZ + 1) / 2 : AZ / 2); }
    void Next(int32_t &X, int32_t &Y) {
        X = Unzig(S - B);
        Y = Unzig(B);
        if (++B > S) {
            ++S;
            B = 0;
        }
    }
};

// A covered field whose cells at max(|X|, |Y|) == ARadius are bombs, as a save file.
std::string RingSave(int32_t ARadius) {
    const int32_t Edge = ARadius + 1;
    int64_t Count = 0;
    for (int32_t X = -Edge; X <= Edge; X += 2 * Edge)
        for (int32_t Y = -Edge; Y <= Edge; Y += 2 * Edge)
            Count = std::max(Count, TBombMatrix::CellIndex(X, Y) + 1);
    std::string Cells(static_cast<size_t>(Count), '\x10');
    for (int32_t X = -ARadius; X <= ARadius; ++X)
        for (const int32_t Y : {-ARadius, ARadius}) {
            Cells[size_t(TBombMatrix::CellIndex(X, Y))] = '\x11';
            Cells[size_t(TBombMatrix::CellIndex(Y, X))] = '\x11';
        }
    return MoxTest::SaveBytes(MoxTest::TSaveHeader{}, Cells);
}

void BM_Flood(benchmark::State &AState) {
    const std::string Save = RingSave(FloodRadius);
    int64_t Opened = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        auto Matrix = std::make_unique<TBombMatrix>(5);
        TMemoryStream Stream(Save);
        Matrix->LoadFromStream(Stream);
        AState.ResumeTiming();
        Matrix->OpenCell(0, 0);
        AState.PauseTiming();
        Opened += Matrix->GetOpenCount();
        Matrix.reset();
        AState.ResumeTiming();
    }
    AState.counters["units"] = double(Opened);
}

// A reference that reads a stored field must make no cell: it would time growth besides.
void CheckNoGrowth(benchmark::State &AState, const TBombMatrix &AMatrix, int64_t ABefore) {
    if (AMatrix.GetCellCount() != ABefore)
        AState.SkipWithError(
            ("the timed loop made " + std::to_string(AMatrix.GetCellCount() - ABefore) + " cells")
                .c_str());
}

// The fewest reads one opening needs: the cell, its block to count, its block to flood.
void BM_Flood_Reference_19GetCell(benchmark::State &AState) {
    const std::string Save = RingSave(FloodRadius);
    auto Matrix = std::make_unique<TBombMatrix>(5);
    TMemoryStream Stream(Save);
    Matrix->LoadFromStream(Stream);
    const int64_t Before = Matrix->GetCellCount();
    int64_t Units = 0;
    for (auto _ : AState) {
        unsigned Sum = 0;
        for (int32_t X = 1 - FloodRadius; X < FloodRadius; ++X)
            for (int32_t Y = 1 - FloodRadius; Y < FloodRadius; ++Y) {
                Sum += Matrix->GetCell(X, Y);
                for (int Pass = 0; Pass < 2; ++Pass)
                    for (int32_t I = X - 1; I <= X + 1; ++I)
                        for (int32_t J = Y - 1; J <= Y + 1; ++J)
                            Sum += Matrix->GetCell(I, J);
                ++Units;
            }
        benchmark::DoNotOptimize(Sum);
    }
    CheckNoGrowth(AState, *Matrix, Before);
    AState.counters["units"] = double(Units);
}

// The end of one growth run: the store must hold BigCellCount cells; it is freed untimed.
void EndGrowth(benchmark::State &AState, std::unique_ptr<TBombMatrix> &AMatrix) {
    if (AMatrix->GetCellCount() != BigCellCount)
        AState.SkipWithError("the store did not grow one cell per call");
    AState.PauseTiming();
    AMatrix.reset();
    AState.ResumeTiming();
}

void BM_Growth(benchmark::State &AState) {
    for (auto _ : AState) {
        auto Matrix = std::make_unique<TBombMatrix>(5);
        for (int32_t I = 1; I < BigCellCount; ++I)
            TBombMatrixProbe::EnsureCell(*Matrix, I);
        benchmark::DoNotOptimize(Matrix->CellAtIndex(BigCellCount - 1));
        EndGrowth(AState, Matrix);
    }
    AState.counters["units"] = double(AState.iterations());
}

// GetCell on the cells 1 .. BigCellCount - 1, in index order.
void ReadInIndexOrder(TBombMatrix &AMatrix) {
    TIndexWalk Walk;
    int32_t X, Y;
    Walk.Next(X, Y);
    unsigned Sum = 0;
    for (int64_t I = 1; I < BigCellCount; ++I) {
        Walk.Next(X, Y);
        Sum += AMatrix.GetCell(X, Y);
    }
    benchmark::DoNotOptimize(Sum);
}

// The same growth as the view causes it: GetCell on each new cell, in index order.
void BM_GrowthByGetCell(benchmark::State &AState) {
    for (auto _ : AState) {
        auto Matrix = std::make_unique<TBombMatrix>(5);
        ReadInIndexOrder(*Matrix);
        EndGrowth(AState, Matrix);
    }
    AState.counters["units"] = double(AState.iterations());
}

// The unavoidable work: one allocation of the whole size and one draw per cell.
void BM_Growth_Reference_AllocateAndFill(benchmark::State &AState) {
    for (auto _ : AState) {
        std::mt19937 Random(12345u);
        std::unique_ptr<uint8_t[]> Cells(new uint8_t[BigCellCount]);
        for (int64_t I = 0; I < BigCellCount; ++I)
            Cells[I] = ((int64_t(uint32_t(Random())) * 5) >> 32) == 0 ? 0x11 : 0x10;
        benchmark::DoNotOptimize(Cells.get());
        AState.PauseTiming();
        Cells.reset();
        AState.ResumeTiming();
    }
    AState.counters["units"] = double(AState.iterations());
}

TBombMatrix &BigGame() {
    static std::unique_ptr<TBombMatrix> Matrix = [] {
        auto Made = std::make_unique<TBombMatrix>(5);
        const int64_t Last = BigCellCount - 1;
        // The cell of index BigCellCount - 1, found by walking the diagonals.
        int64_t S = 0;
        while ((S + 1) * (S + 2) / 2 <= Last)
            ++S;
        const int64_t B = Last - S * (S + 1) / 2;
        Made->GetCell(TIndexWalk::Unzig(S - B), TIndexWalk::Unzig(B));
        return Made;
    }();
    return *Matrix;
}

// The share of growth by GetCell that is the lookup alone: the same walk over a field that holds
// every cell already.
void BM_GrowthByGetCell_LookupOnly(benchmark::State &AState) {
    TBombMatrix &Matrix = BigGame();
    const int64_t Before = Matrix.GetCellCount();
    for (auto _ : AState)
        ReadInIndexOrder(Matrix);
    CheckNoGrowth(AState, Matrix, Before);
    AState.counters["units"] = double(AState.iterations());
}

void BM_Save(benchmark::State &AState) {
    TBombMatrix &Matrix = BigGame();
    const int64_t Before = Matrix.GetCellCount();
    for (auto _ : AState)
        Matrix.SaveToFile(ScratchDir + "save.sav");
    CheckNoGrowth(AState, Matrix, Before);
    AState.counters["units"] = double(AState.iterations());
}

// A plain write of the same bytes with the same flush: one header write, one cell write.
void BM_Save_Reference_PlainWrite(benchmark::State &AState) {
    std::unique_ptr<uint8_t[]> Bytes(new uint8_t[BigCellCount + MoxSave::HeaderSize]);
    TMemoryStream Header;
    BigGame().SaveToStream(Header); // fills the page cache state alike and gives real bytes
    std::memcpy(Bytes.get(), Header.Bytes().data(), MoxSave::HeaderSize);
    std::memcpy(Bytes.get() + MoxSave::HeaderSize, Header.Bytes().data() + MoxSave::HeaderSize,
                BigCellCount);
    for (auto _ : AState) {
        std::FILE *File = std::fopen((ScratchDir + "plain.sav").c_str(), "wb");
        std::fwrite(Bytes.get(), 1, MoxSave::HeaderSize, File);
        std::fwrite(Bytes.get() + MoxSave::HeaderSize, 1, BigCellCount, File);
        MoxPlatform::FlushToDisk(File);
        std::fclose(File);
    }
    AState.counters["units"] = double(AState.iterations());
}

void BM_Load(benchmark::State &AState) {
    BigGame().SaveToFile(ScratchDir + "load.sav");
    for (auto _ : AState) {
        AState.PauseTiming();
        auto Matrix = std::make_unique<TBombMatrix>(5);
        AState.ResumeTiming();
        Matrix->LoadFromFile(ScratchDir + "load.sav");
        if (Matrix->GetCellCount() != BigCellCount)
            AState.SkipWithError("the game did not load");
        AState.PauseTiming();
        Matrix.reset();
        AState.ResumeTiming();
    }
    AState.counters["units"] = double(AState.iterations());
}

// A plain read of the same file into one fresh buffer of its size.
void BM_Load_Reference_PlainRead(benchmark::State &AState) {
    BigGame().SaveToFile(ScratchDir + "load.sav");
    for (auto _ : AState) {
        std::FILE *File = MoxPlatform::OpenFileForReading(ScratchDir + "load.sav");
        uint8_t Header[MoxSave::HeaderSize];
        std::unique_ptr<uint8_t[]> Cells(new uint8_t[BigCellCount]);
        if (std::fread(Header, 1, sizeof Header, File) != sizeof Header ||
            std::fread(Cells.get(), 1, BigCellCount, File) != size_t(BigCellCount))
            AState.SkipWithError("short read");
        std::fclose(File);
        benchmark::DoNotOptimize(Cells.get());
        AState.PauseTiming();
        Cells.reset();
        AState.ResumeTiming();
    }
    AState.counters["units"] = double(AState.iterations());
}

BENCHMARK(BM_Flood_Reference_19GetCell)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Flood)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Growth_Reference_AllocateAndFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Growth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrowthByGetCell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrowthByGetCell_LookupOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save_Reference_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load_Reference_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    const std::string RowsFile = MoxBench::TakeFlag(argc, argv, "goal_rows");
    fs::create_directories(ScratchDir);
    SetExecutableDirForTesting(ScratchDir);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MoxBench::TGoalReporter Reporter("bench_model", "-");
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    std::error_code Ignored;
    fs::remove_all(ScratchDir, Ignored);
    return Reporter.Finish(RowsFile);
}
