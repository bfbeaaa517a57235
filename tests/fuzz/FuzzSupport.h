// What the fuzz harnesses share: checks that abort, a private folder for the game files, a byte
// reader; the saved bytes and their reader come from the tests' support.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "ModelBytes.h"
#include "Platform.h"
#include "SaveFormat.h"

// A failed check aborts, so libFuzzer keeps the input and a replay run fails.
#define MOX_CHECK(Cond)                                                                            \
    do {                                                                                           \
        if (!(Cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #Cond, __FILE__, __LINE__);         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace moxfuzz {

// A folder of this process alone, made on first use and removed at exit. The game flushes
// every save to disk; on tmpfs that costs nothing, so it is preferred where there is one.
class TPrivateDir {
  public:
    TPrivateDir() {
        namespace fs = std::filesystem;
        std::error_code Ec;
        fs::path Base = fs::temp_directory_path();
#ifndef _WIN32
        if (fs::is_directory("/dev/shm", Ec))
            Base = "/dev/shm";
#endif
        std::random_device Rd;
        do
            FPath = Base / ("mox-fuzz-" + std::to_string((uint64_t(Rd()) << 32) ^ Rd()));
        while (!fs::create_directory(FPath));
        const std::u8string Text = FPath.u8string();
        FDir = std::string(Text.begin(), Text.end()) + char(fs::path::preferred_separator);
        SetExecutableDirForTesting(FDir);
    }
    ~TPrivateDir() {
        std::error_code Ec;
        std::filesystem::remove_all(FPath, Ec);
    }
    const std::string &Dir() const {
        return FDir;
    }

  private:
    std::filesystem::path FPath;
    std::string FDir;
};

inline const TPrivateDir &PrivateDir() {
    static const TPrivateDir Dir;
    return Dir;
}

// Reads the input front to back; past its end every read gives zeros.
class TByteReader {
  public:
    TByteReader(const uint8_t *AData, size_t ASize) : FData(AData), FSize(ASize) {}
    bool AtEnd() const { return FPos >= FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    uint32_t U32() {
        uint32_t V = 0;
        for (int I = 0; I < 4; ++I)
            V |= uint32_t(Byte()) << (8 * I);
        return V;
    }

  private:
    const uint8_t *FData;
    size_t FSize;
    size_t FPos = 0;
};

using MoxTest::GetField;
using MoxTest::GetLE;
using MoxTest::SaveBytes;

} // namespace moxfuzz
