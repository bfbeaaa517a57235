// The operating-system calls of the model, one #ifdef per platform.
#include "Platform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#endif

namespace fs = std::filesystem;

namespace {

std::optional<uint32_t> GTestTickCount;
std::string GTestExecutableDir;
std::string GTestDataDir;

#if defined(_WIN32)
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

std::string Utf8FromPath(const fs::path &APath) {
    const std::u8string Bytes = APath.u8string();
    return std::string(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
}

std::string WithSeparator(const std::string &ADir) {
#if defined(_WIN32)
    const bool HasSeparator = !ADir.empty() && (ADir.back() == '\\' || ADir.back() == '/');
#else
    const bool HasSeparator = !ADir.empty() && ADir.back() == '/';
#endif
    return ADir.empty() || HasSeparator ? ADir : ADir + Separator;
}

// What comes between a target's name and ".tmp": ".~", the writer's process id in 8 hex
// digits, then the random part in 16 (older versions wrote an 8-digit counter there).
constexpr char TemporaryInfix[] = ".~";
constexpr char TemporarySuffix[] = ".tmp";
constexpr const char *TemporaryTargets[] = {"save.sav", "hscore.sav"};

void AppendHex(std::string &AText, uint64_t AValue, int ADigits) {
    static const char Hex[] = "0123456789abcdef";
    for (int Shift = 4 * (ADigits - 1); Shift >= 0; Shift -= 4)
        AText += Hex[(AValue >> Shift) & 0xF];
}

bool ParseHex(const std::string &AText, uint64_t &AValue) {
    AValue = 0;
    for (const char C : AText) {
        const int Digit = C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
        if (Digit < 0)
            return false;
        AValue = AValue << 4 | uint64_t(Digit);
    }
    return true;
}

// The writer of a temporary file of the game, from its name; nullopt for any other name.
std::optional<uint32_t> WriterOfTemporary(const std::string &AName) {
    for (const char *Target : TemporaryTargets) {
        const std::string Prefix = std::string(Target) + TemporaryInfix;
        const size_t Suffix = sizeof TemporarySuffix - 1;
        if (AName.size() <= Prefix.size() + Suffix || AName.compare(0, Prefix.size(), Prefix) != 0 ||
            AName.compare(AName.size() - Suffix, Suffix, TemporarySuffix) != 0)
            continue;
        const std::string Digits = AName.substr(Prefix.size(), AName.size() - Prefix.size() - Suffix);
        uint64_t Pid = 0, Rest = 0;
        if ((Digits.size() == 16 || Digits.size() == 24) && ParseHex(Digits.substr(0, 8), Pid) &&
            ParseHex(Digits.substr(8), Rest))
            return uint32_t(Pid);
    }
    return std::nullopt;
}

uint64_t RandomNamePart() {
    // random_device alone may be a fixed sequence on some runtimes: the clock and a counter
    // make two processes or two calls differ anyway.
    static std::atomic<uint64_t> Counter{0};
    std::random_device Device;
    const uint64_t Clock = uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    uint64_t Value = (uint64_t(Device()) << 32 | Device()) ^ Clock ^ (Counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
    // splitmix64's finaliser spreads every input bit over the whole name.
    Value = (Value ^ (Value >> 30)) * 0xBF58476D1CE4E5B9u;
    Value = (Value ^ (Value >> 27)) * 0x94D049BB133111EBu;
    return Value ^ (Value >> 31);
}

#if !defined(_WIN32)
// A write beyond the file-size limit must fail as an error, not end the game before it can
// write the rest. A handler that someone else installed is left alone.
void IgnoreFileSizeSignal() {
    // Looked at before every save, not once: the disposition may have been set back since.
    struct sigaction Old {};
    if (sigaction(SIGXFSZ, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}
#endif

// Creates AFileName only if nothing at all has that name, without following a link there.
std::FILE *CreateNewFile(const std::string &AFileName, bool &ATaken) {
    ATaken = false;
#if defined(_WIN32)
    const HANDLE Handle = CreateFileW(MoxPlatform::PathFromUtf8(AFileName).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
        const DWORD Error = GetLastError();
        ATaken = Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS;
        return nullptr;
    }
    const int Fd = _open_osfhandle(intptr_t(Handle), _O_WRONLY | _O_BINARY);
    if (Fd < 0) {
        CloseHandle(Handle);
        return nullptr;
    }
    std::FILE *File = _fdopen(Fd, "wb");
    if (File == nullptr)
        _close(Fd);
    return File;
#else
    IgnoreFileSizeSignal();
    const int Fd = open(AFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Fd < 0) {
        ATaken = errno == EEXIST;
        return nullptr;
    }
    std::FILE *File = fdopen(Fd, "wb");
    if (File == nullptr)
        close(Fd);
    return File;
#endif
}

} // namespace

std::string ExecutableDir() {
    if (!GTestExecutableDir.empty())
        return GTestExecutableDir;
    const std::string Path = MoxPlatform::ExecutablePath();
#if defined(_WIN32)
    const size_t At = Path.find_last_of("\\/");
#else
    const size_t At = Path.find_last_of('/');
#endif
    return At == std::string::npos ? std::string() : Path.substr(0, At + 1);
}

std::string DataDir() {
    if (!GTestDataDir.empty())
        return GTestDataDir;
    if (!GTestExecutableDir.empty())
        return GTestExecutableDir;
    static const std::string Chosen = MoxPlatform::ChooseDataDir(ExecutableDir());
    return Chosen;
}

void SetExecutableDirForTesting(const std::string &ADir) { GTestExecutableDir = WithSeparator(ADir); }

void SetDataDirForTesting(const std::string &ADir) { GTestDataDir = WithSeparator(ADir); }

void SetTickCountForTesting(std::optional<uint32_t> ATickCount) { GTestTickCount = ATickCount; }

namespace MoxPlatform {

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

std::string ChooseDataDir(const std::string &AExecutableDir) {
    std::string Probe;
    if (std::FILE *File = CreateTemporaryFileFor(AExecutableDir + "hscore.sav", Probe)) {
        std::fclose(File);
        RemoveFileQuietly(Probe);
        return AExecutableDir;
    }
    const std::string Player = PlayerDataDir();
    if (Player.empty())
        return AExecutableDir;
    std::error_code Error;
    fs::create_directories(PathFromUtf8(Player), Error);
    // Without a folder of its own the game keeps the designed place, and its errors.
    return fs::is_directory(PathFromUtf8(Player), Error) ? Player : AExecutableDir;
}

std::string PlayerDataDir() {
#if defined(_WIN32)
    const wchar_t *Local = _wgetenv(L"LOCALAPPDATA");
    if (Local == nullptr || *Local == L'\0' || !fs::path(Local).is_absolute())
        return std::string();
    return WithSeparator(Utf8FromPath(fs::path(Local) / L"Mox-Sprengflur"));
#else
    const char *Home = std::getenv("HOME");
    const bool HasHome = Home != nullptr && Home[0] == '/';
#if defined(__APPLE__)
    return HasHome ? WithSeparator(std::string(Home) + "/Library/Application Support/Mox-Sprengflur")
                   : std::string();
#else
    // A relative $XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    const char *Xdg = std::getenv("XDG_DATA_HOME");
    if (Xdg != nullptr && Xdg[0] == '/')
        return WithSeparator(std::string(Xdg) + "/mox-sprengflur");
    return HasHome ? WithSeparator(std::string(Home) + "/.local/share/mox-sprengflur") : std::string();
#endif
#endif
}

bool IsExistingFile(const std::string &AFileName) {
    std::error_code Error;
    const fs::file_status Status = fs::status(PathFromUtf8(AFileName), Error);
    return !Error && fs::exists(Status) && !fs::is_directory(Status);
}

std::FILE *OpenFile(const std::string &AFileName, bool AForWriting) {
#if defined(_WIN32)
    std::FILE *File = _wfsopen(PathFromUtf8(AFileName).c_str(), AForWriting ? L"wb" : L"rb", _SH_DENYRW);
    struct _stat64 Status;
    if (File != nullptr && !AForWriting &&
        (_fstat64(_fileno(File), &Status) != 0 || (Status.st_mode & _S_IFMT) != _S_IFREG)) {
        std::fclose(File);
        return nullptr;
    }
    return File;
#else
    if (AForWriting)
        return std::fopen(AFileName.c_str(), "wb");
    // O_NONBLOCK: opening a FIFO must not wait for a writer; only a regular file is read.
    const int Fd = open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return nullptr;
    struct stat Status;
    const int Flags = fcntl(Fd, F_GETFL);
    if (fstat(Fd, &Status) != 0 || !S_ISREG(Status.st_mode) || Flags < 0 ||
        fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0) {
        close(Fd);
        return nullptr;
    }
    std::FILE *File = fdopen(Fd, "rb");
    if (File == nullptr)
        close(Fd);
    return File;
#endif
}

std::FILE *CreateTemporaryFileFor(const std::string &ATarget, std::string &AName,
                                  const TNameSource &ANames) {
    // A clash means another name, not an error; a few hundred clashes in a row mean that
    // the folder cannot take new files at all.
    for (int Attempt = 0; Attempt < 256; ++Attempt) {
        std::string Name = ATarget + TemporaryInfix;
        AppendHex(Name, ProcessId(), 8);
        AppendHex(Name, ANames ? ANames() : RandomNamePart(), 16);
        Name += TemporarySuffix;
        bool Taken = false;
        if (std::FILE *File = CreateNewFile(Name, Taken)) {
            AName = Name;
            return File;
        }
        if (!Taken)
            return nullptr;
    }
    return nullptr;
}

void RemoveStaleTemporaryFiles(const std::string &ADir) noexcept {
    try {
        std::error_code Error;
        fs::directory_iterator It(PathFromUtf8(ADir.empty() ? std::string(".") : ADir), Error);
        for (; !Error && It != fs::directory_iterator(); It.increment(Error)) {
            const std::optional<uint32_t> Writer = WriterOfTemporary(Utf8FromPath(It->path().filename()));
            std::error_code Ignored;
            // A link at such a name is removed itself; what it points to is never touched.
            if (Writer && !IsProcessRunning(*Writer) && !It->is_directory(Ignored))
                fs::remove(It->path(), Ignored);
        }
    } catch (...) {
        // Tidying up is a courtesy: start-up goes on whatever happened here.
    }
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

#if !defined(_WIN32)
// The new name itself must reach the disk too; a failure here leaves a good file behind.
static void SyncFolderOf(const std::string &AFileName) {
    const fs::path Folder = fs::path(AFileName).parent_path();
    const int Fd = open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
        fsync(Fd);
        close(Fd);
    }
}
#endif

bool MoveIntoPlace(const std::string &ASource, const std::string &ATarget) {
#if defined(_WIN32)
    return MoveFileExW(PathFromUtf8(ASource).c_str(), PathFromUtf8(ATarget).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    if (std::rename(ASource.c_str(), ATarget.c_str()) != 0)
        return false;
    SyncFolderOf(ATarget);
    return true;
#endif
}

bool MoveToFreeName(const std::string &ASource, const std::string &ATarget) {
#if defined(_WIN32)
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(PathFromUtf8(ASource).c_str(), PathFromUtf8(ATarget).c_str(),
                       MOVEFILE_WRITE_THROUGH) != 0;
#else
#if defined(__APPLE__)
    bool Moved = renamex_np(ASource.c_str(), ATarget.c_str(), RENAME_EXCL) == 0;
    const bool Unsupported = !Moved && (errno == ENOTSUP || errno == EINVAL);
#else
    bool Moved = renameat2(AT_FDCWD, ASource.c_str(), AT_FDCWD, ATarget.c_str(), RENAME_NOREPLACE) == 0;
    const bool Unsupported = !Moved && (errno == EINVAL || errno == ENOSYS);
#endif
    if (Unsupported) {
        // A file system without an exclusive rename: a hard link is refused on a taken name.
        if (link(ASource.c_str(), ATarget.c_str()) == 0) {
            unlink(ASource.c_str());
            Moved = true;
        } else if (errno != EEXIST && !IsExistingFile(ATarget))
            Moved = std::rename(ASource.c_str(), ATarget.c_str()) == 0;
    }
    if (Moved)
        SyncFolderOf(ATarget);
    return Moved;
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

bool IsProcessRunning(uint32_t AProcessId) {
#if defined(_WIN32)
    const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(AProcessId));
    if (Process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD Code = 0;
    const bool Ended = GetExitCodeProcess(Process, &Code) && Code != STILL_ACTIVE;
    CloseHandle(Process);
    return !Ended;
#else
    // 0 and ids beyond pid_t would name a process group or wrap: no writer has those ids.
    if (AProcessId == 0 || AProcessId > uint32_t(INT32_MAX))
        return false;
    return kill(pid_t(AProcessId), 0) == 0 || errno == EPERM;
#endif
}

uint32_t TickCount() {
    if (GTestTickCount)
        return *GTestTickCount;
    const auto Now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

} // namespace MoxPlatform
