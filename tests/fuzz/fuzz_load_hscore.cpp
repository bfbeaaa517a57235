// Fuzz harness: any hscore.sav gives a model with its first 8 bytes as the high score, or fails
// once with "Stream read error" and leaves a whole file behind.
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"

using namespace moxfuzz;

namespace {

std::string ReadFile(const std::string &AName) {
    std::ifstream In(std::filesystem::path(std::u8string(AName.begin(), AName.end())),
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
    const std::string Name = PrivateDir().Dir() + "hscore.sav";
    const std::string Bytes(reinterpret_cast<const char *>(AData), ASize);
    {
        std::ofstream Out(std::filesystem::path(std::u8string(Name.begin(), Name.end())),
                          std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), std::streamsize(Bytes.size()));
        MOX_CHECK(Out.flush());
    }
    // The bytes that are there, the missing ones 0.
    std::string Padded = Bytes.substr(0, MoxSave::HighScoreSize);
    Padded.resize(MoxSave::HighScoreSize, '\0');
    const int64_t Expected = GetField(Padded, MoxSave::HighScoreField);

    SetTickCountForTesting(7);
    try {
        TBombMatrix M(5);
        MOX_CHECK(ASize >= 8);
        MOX_CHECK(M.GetPoints(1) == Expected);
        MOX_CHECK(M.GetPoints(0) == 0 && M.GetCellCount() == 1 && M.IsFirstOpen());
        M.Destroy();
        MOX_CHECK(ReadFile(Name) == Padded);
    } catch (const EMoxError &E) {
        MOX_CHECK(ASize < 8);
        MOX_CHECK(std::string(E.what()) == "Stream read error");
        // The failed start rewrote the file whole, so the next one succeeds with the same value.
        MOX_CHECK(ReadFile(Name) == Padded);
        TBombMatrix Again(5);
        MOX_CHECK(Again.GetPoints(1) == Expected);
    }
    return 0;
}
