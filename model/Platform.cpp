// The operating-system calls of the model, one #ifdef per platform.
#include "Platform.h"

#include <chrono>
#include <cstdint>
#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>
#include <share.h>
#elif defined(__APPLE__)
#include <fcntl.h>
#include <mach-o/dyld.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace MoxPlatform {

namespace fs = std::filesystem;

static std::string Utf8FromPath(const fs::path &APath) {
    const std::u8string Bytes = APath.u8string();
    return std::string(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
}

fs::path PathFromUtf8(const std::string &AUtf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(AUtf8.data()), AUtf8.size()));
}

std::string ExecutablePath() {
#if defined(_WIN32)
    std::wstring Buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(), DWORD(Buffer.size()));
        if (Length == 0)
            return std::string();
        if (Length < Buffer.size()) {
            Buffer.resize(Length);
            return Utf8FromPath(fs::path(Buffer));
        }
        Buffer.resize(Buffer.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t Size = 0;
    _NSGetExecutablePath(nullptr, &Size);
    std::string Buffer(Size, '\0');
    if (_NSGetExecutablePath(Buffer.data(), &Size) != 0)
        return std::string();
    Buffer.resize(std::char_traits<char>::length(Buffer.c_str()));
    std::error_code Error;
    const fs::path Canonical = fs::canonical(fs::path(Buffer), Error);
    return Error ? Buffer : Utf8FromPath(Canonical);
#else
    std::error_code Error;
    const fs::path Target = fs::read_symlink("/proc/self/exe", Error);
    return Error ? std::string() : Utf8FromPath(Target);
#endif
}

bool IsExistingFile(const std::string &AFileName) {
    std::error_code Error;
    const fs::file_status Status = fs::status(PathFromUtf8(AFileName), Error);
    return !Error && fs::exists(Status) && !fs::is_directory(Status);
}

std::FILE *OpenFile(const std::string &AFileName, bool AForWriting) {
#if defined(_WIN32)
    return _wfsopen(PathFromUtf8(AFileName).c_str(), AForWriting ? L"wb" : L"rb", _SH_DENYRW);
#else
    return std::fopen(AFileName.c_str(), AForWriting ? "wb" : "rb");
#endif
}

bool FlushToDisk(std::FILE *AFile) {
    if (std::fflush(AFile) != 0)
        return false;
#if defined(_WIN32)
    return _commit(_fileno(AFile)) == 0;
#elif defined(__APPLE__)
    // fsync on macOS leaves the data in the drive's cache; F_FULLFSYNC does not.
    const int Fd = fileno(AFile);
    return fcntl(Fd, F_FULLFSYNC) == 0 || fsync(Fd) == 0;
#else
    return fsync(fileno(AFile)) == 0;
#endif
}

bool MoveIntoPlace(const std::string &ASource, const std::string &ATarget) {
#if defined(_WIN32)
    return MoveFileExW(PathFromUtf8(ASource).c_str(), PathFromUtf8(ATarget).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    if (std::rename(ASource.c_str(), ATarget.c_str()) != 0)
        return false;
    // The new name itself must reach the disk too; a failure here leaves a good file behind.
    const fs::path Folder = fs::path(ATarget).parent_path();
    const int Fd = open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY);
    if (Fd >= 0) {
        fsync(Fd);
        close(Fd);
    }
    return true;
#endif
}

void RemoveFileQuietly(const std::string &AFileName) {
    std::error_code Error;
    fs::remove(PathFromUtf8(AFileName), Error);
}

uint32_t ProcessId() {
#if defined(_WIN32)
    return uint32_t(GetCurrentProcessId());
#else
    return uint32_t(getpid());
#endif
}

uint32_t TickCount() {
    const auto Now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

} // namespace MoxPlatform
