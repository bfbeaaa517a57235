// Peak resident memory of a store grown to 200,000,000 cells one index at a time (Linux).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "Platform.h"

namespace {

// A "Vm...:   123 kB" line of /proc/self/status, in bytes.
int64_t StatusBytes(const char *AKey) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(AKey, 0) == 0)
            return std::stoll(Line.substr(std::strlen(AKey))) * 1024;
    return -1;
}

int32_t Unzig(int64_t AZ) {
    return int32_t((AZ & 1) ? -(AZ + 1) / 2 : AZ / 2);
}

} // namespace

int main() {
    constexpr int64_t CellCount = 200'000'000;
    const std::string Scratch = std::string(MOX_BENCH_DIR) + "/memory/";
    std::filesystem::create_directories(Scratch);
    SetExecutableDirForTesting(Scratch);

    const int64_t Before = StatusBytes("VmRSS:");
    auto Matrix = std::make_unique<TBombMatrix>(5);
    // Ask for every cell in index order, one new cell per call.
    int64_t S = 0, B = 0;
    for (int64_t I = 0; I < CellCount; ++I) {
        Matrix->GetCell(Unzig(S - B), Unzig(B));
        if (++B > S) {
            ++S;
            B = 0;
        }
    }
    const int64_t Peak = StatusBytes("VmHWM:");
    const int64_t Grown = Peak - Before;
    const double Limit = 1.01 * double(Matrix->GetCellCount()) + 1024.0 * 1024.0;
    std::printf("cells %lld, resident before %lld bytes, peak %lld bytes\n",
                (long long)Matrix->GetCellCount(), (long long)Before, (long long)Peak);
    std::printf(
        "peak growth %lld bytes = %.5f x cells; limit 1.01 x cells + 1 MiB = %.0f bytes: %s\n",
        (long long)Grown, double(Grown) / double(Matrix->GetCellCount()), Limit,
        double(Grown) <= Limit ? "met" : "MISSED");
    Matrix.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(Scratch, Ignored);
    return double(Grown) <= Limit ? 0 : 1;
}
