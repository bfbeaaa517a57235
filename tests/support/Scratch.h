// Scratch folders and whole-file reads and writes, shared by the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "SaveFormat.h"

// Set in sanitizer builds, where the heaviest tests do less.
#if defined(__SANITIZE_ADDRESS__)
#define MOX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOX_UNDER_ASAN 1
#endif
#endif

namespace MoxTest {

inline std::string Utf8(const std::filesystem::path &APath) {
    const std::u8string S = APath.u8string();
    return std::string(S.begin(), S.end());
}

inline std::filesystem::path PathFromUtf8(const std::string &AText) {
    return std::filesystem::path(std::u8string(AText.begin(), AText.end()));
}

// A fresh folder under the system's temp folder, removed with everything in it at the end;
// ctest runs tests in parallel, so every test gets its own.
class TScratchDir {
  public:
    explicit TScratchDir(const std::filesystem::path &ASubName = {}) {
        std::random_device Rd;
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            const uint64_t Tag = (uint64_t(Rd()) << 32) ^ Rd();
            FRoot = std::filesystem::temp_directory_path() / ("mox-rel-" + std::to_string(Tag));
            if (std::filesystem::create_directory(FRoot))
                break;
            FRoot.clear();
        }
        if (FRoot.empty())
            throw std::runtime_error("no scratch folder");
        FPath = ASubName.empty() ? FRoot : FRoot / ASubName;
        std::filesystem::create_directories(FPath);
    }
    ~TScratchDir() {
        std::error_code Ec;
        std::filesystem::remove_all(FRoot, Ec);
    }
    TScratchDir(const TScratchDir &) = delete;
    TScratchDir &operator=(const TScratchDir &) = delete;

    const std::filesystem::path &Path() const { return FPath; }
    // The folder as the game takes it: UTF-8, ending in the separator.
    std::string Dir() const {
        return Utf8(FPath) + char(std::filesystem::path::preferred_separator);
    }
    std::string File(const std::string &AName) const { return Dir() + AName; }

  private:
    std::filesystem::path FRoot, FPath;
};

inline std::string ReadAll(const std::filesystem::path &APath) {
    std::ifstream In(APath, std::ios::binary | std::ios::ate);
    if (!In)
        throw std::runtime_error("cannot read " + Utf8(APath));
    std::string Bytes(size_t(In.tellg()), '\0');
    In.seekg(0);
    if (!In.read(Bytes.data(), std::streamsize(Bytes.size())))
        throw std::runtime_error("cannot read " + Utf8(APath));
    return Bytes;
}

inline void WriteAll(const std::filesystem::path &APath, const std::string &ABytes) {
    std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
    Out.write(ABytes.data(), std::streamsize(ABytes.size()));
    if (!Out.flush())
        throw std::runtime_error("cannot write " + Utf8(APath));
}

} // namespace MoxTest
