// The parts of the platform layer that standard C++ does alike on every system.
#include "Platform.h"

#include <chrono>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// While this holds a value, TickCount returns it on every call, so time stands still.
std::optional<uint32_t> GTestTickCount;

// Searched as a string_view, the list ends before its closing null, so a null byte is no
// separator.
bool EndsInSeparator(const std::string &AText) {
    return !AText.empty() && std::string_view(MoxPlatform::PathSeparators).find(AText.back()) !=
                                 std::string_view::npos;
}

} // namespace

void SetTickCountForTesting(std::optional<uint32_t> ATickCount) {
    GTestTickCount = ATickCount;
}

namespace MoxPlatform {

// A separator added to an empty name would turn it into the root folder.
std::string WithSeparator(const std::string &ADir) {
    return ADir.empty() || EndsInSeparator(ADir) ? ADir : ADir + PathSeparator;
}

// "a/b.txt" gives "a/", and "b.txt" gives an empty string.
std::string FolderOf(const std::string &APath) {
    const size_t At = APath.find_last_of(PathSeparators);
    return At == std::string::npos ? std::string() : APath.substr(0, At + 1);
}

// The char8_t type makes fs::path read the bytes as UTF-8; plain char would mean the code page on
// Windows.
fs::path PathFromUtf8(const std::string &AUtf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(AUtf8.data()), AUtf8.size()));
}

std::string Utf8FromPath(const fs::path &APath) {
    const std::u8string Bytes = APath.u8string();
    return std::string(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
}

// Links are followed, so a dangling one gives false.
bool IsExistingFile(const std::string &AFileName) {
    std::error_code Error;
    const fs::file_status Status = fs::status(PathFromUtf8(AFileName), Error);
    return !Error && fs::exists(Status) && !fs::is_directory(Status);
}

void RemoveFileQuietly(const std::string &AFileName) {
    std::error_code Error;
    fs::remove(PathFromUtf8(AFileName), Error);
}

uint32_t TickCount() {
    if (GTestTickCount)
        return *GTestTickCount;
    const auto Now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits: 4294967301 ms gives 5.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

} // namespace MoxPlatform
