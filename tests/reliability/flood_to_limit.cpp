// By hand: a saved game with ratio 2^30, whose one opening floods to the index limit. Prints the
// time and the counts; run under /usr/bin/time -v for the peak memory.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "Platform.h"
#include "Scratch.h"

int main() {
    MoxTest::TScratchDir Scratch;
    SetExecutableDirForTesting(Scratch.Dir());
    TBombMatrix M(5);
    MoxTest::TSaveHeader Header;
    Header.BombRatio = 1 << 30;
    TMemoryStream Game(MoxTest::SaveBytes(Header, std::string(1, '\x10')));
    M.LoadFromStream(Game);
    const auto Start = std::chrono::steady_clock::now();
    M.OpenCell(0, 0);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("cells %lld, opened %d, points %lld, %.1f s\n", (long long)M.GetCellCount(),
                M.GetOpenCount(), (long long)M.GetPoints(0), Seconds);
    return 0;
}
