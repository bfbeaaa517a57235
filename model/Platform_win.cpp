// The system calls of the model on Windows: wide-character paths, files that nobody writes while
// they are open.
#include "Platform.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The one step from a handle to a C stream; the handle is closed when it fails.
std::FILE *AdoptHandle(HANDLE AHandle, int AFlags, const char *AMode) {
    const int Fd = _open_osfhandle(intptr_t(AHandle), AFlags);
    if (Fd < 0) {
        CloseHandle(AHandle);
        return nullptr;
    }
    std::FILE *File = _fdopen(Fd, AMode);
    if (File == nullptr)
        _close(Fd);
    return File;
}

bool IsRegularFile(std::FILE *AFile) {
    struct _stat64 Status;
    return _fstat64(_fileno(AFile), &Status) == 0 && (Status.st_mode & _S_IFMT) == _S_IFREG;
}

} // namespace

namespace MoxPlatform {

std::string ExecutablePath() {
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
}

std::string PlayerDataDir() {
    const wchar_t *Local = _wgetenv(L"LOCALAPPDATA");
    if (Local == nullptr || *Local == L'\0' || !fs::path(Local).is_absolute())
        return std::string();
    return WithSeparator(Utf8FromPath(fs::path(Local) / L"Mox-Sprengflur"));
}

std::FILE *OpenFileForReading(const std::string &AFileName) {
    // A reader that kept other readers out made a second copy of the game, started at the same
    // moment, fail to load its tiles or its save.
    std::FILE *File = _wfsopen(PathFromUtf8(AFileName).c_str(), L"rb", _SH_DENYWR);
    if (File != nullptr && !IsRegularFile(File)) {
        std::fclose(File);
        return nullptr;
    }
    return File;
}

std::optional<TFileIdentity> FileIdentity(const std::string &AFileName) {
    // Opened for its attributes only, sharing everything: a file another program holds open
    // without sharing still answers, and nobody is kept from it meanwhile.
    const HANDLE Handle = CreateFileW(PathFromUtf8(AFileName).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION Info;
    const bool Known = GetFileInformationByHandle(Handle, &Info) != 0;
    CloseHandle(Handle);
    if (!Known)
        return std::nullopt;
    const auto Join = [](DWORD AHigh, DWORD ALow) { return uint64_t(AHigh) << 32 | ALow; };
    return TFileIdentity{
        Join(Info.nFileSizeHigh, Info.nFileSizeLow),
        int64_t(Join(Info.ftLastWriteTime.dwHighDateTime, Info.ftLastWriteTime.dwLowDateTime)),
        uint64_t(Info.dwVolumeSerialNumber), Join(Info.nFileIndexHigh, Info.nFileIndexLow)};
}

std::FILE *CreateNewFile(const std::string &AFileName, bool &ATaken) {
    // Shared with no one, not even for deletion: no other process can remove it while it is
    // open. DELETE lets MoveIntoPlace rename it through this handle, still held.
    const HANDLE Handle = CreateFileW(PathFromUtf8(AFileName).c_str(), GENERIC_WRITE | DELETE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD Error = Handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    ATaken = Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS;
    return Handle == INVALID_HANDLE_VALUE ? nullptr
                                          : AdoptHandle(Handle, _O_WRONLY | _O_BINARY, "wb");
}

void TakePermissionsOf(const std::string &, std::FILE *) {}

bool FlushToDisk(std::FILE *AFile) {
    return std::fflush(AFile) == 0 && _commit(_fileno(AFile)) == 0;
}

bool MoveIntoPlace(std::FILE *AFile, const std::string &, const std::string &ATarget) {
    // Renamed through the open handle: closing it first would leave a moment in which another
    // copy's cleanup could remove the file. The name is given in the system's own form of a
    // full path, which the call takes everywhere; older systems pass a drive-letter path on
    // unconverted.
    // GetFullPathNameW, not std::filesystem::absolute: the system's form has backslashes only,
    // and libstdc++ passes an absolute path with forward slashes on as it is.
    const std::wstring Given = PathFromUtf8(ATarget).wstring();
    std::wstring Full(MAX_PATH, L'\0');
    DWORD Length = GetFullPathNameW(Given.c_str(), DWORD(Full.size()), Full.data(), nullptr);
    if (Length >= Full.size()) {
        Full.resize(Length);
        Length = GetFullPathNameW(Given.c_str(), DWORD(Full.size()), Full.data(), nullptr);
    }
    if (Length == 0 || Length >= Full.size())
        return false;
    Full.resize(Length);
    const std::wstring Target = Full.rfind(L"\\\\?\\", 0) == 0 ? L"\\??\\" + Full.substr(4)
                                : Full.rfind(L"\\\\", 0) == 0  ? L"\\??\\UNC\\" + Full.substr(2)
                                                               : L"\\??\\" + Full;
    const size_t Size =
        offsetof(FILE_RENAME_INFO, FileName) + (Target.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> Buffer(Size);
    auto *Info = reinterpret_cast<FILE_RENAME_INFO *>(Buffer.data());
    Info->ReplaceIfExists = TRUE;
    Info->RootDirectory = nullptr;
    Info->FileNameLength = DWORD(Target.size() * sizeof(wchar_t));
    std::memcpy(Info->FileName, Target.c_str(), (Target.size() + 1) * sizeof(wchar_t));
    const HANDLE Handle = HANDLE(_get_osfhandle(_fileno(AFile)));
    // The flush makes the new name reach the disk before the game goes on, as a move with
    // write-through would.
    return Handle != INVALID_HANDLE_VALUE &&
           SetFileInformationByHandle(Handle, FileRenameInfo, Info, DWORD(Size)) != 0 &&
           (FlushFileBuffers(Handle), true);
}

bool MoveToFreeName(const std::string &ASource, const std::string &ATarget) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(PathFromUtf8(ASource).c_str(), PathFromUtf8(ATarget).c_str(),
                       MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveUnlockedFile(const std::string &AFileName) {
    // A file that a writer holds open is shared with no one, so the removal simply fails; a
    // link is removed itself.
    const fs::path Path = PathFromUtf8(AFileName);
    std::error_code Error;
    return !fs::is_directory(fs::symlink_status(Path, Error)) && fs::remove(Path, Error);
}

TLockHandle TryLockFile(const std::string &AFileName, TLockResult &AResult) {
    AResult = TLockResult::Unusable;
    // Shared for everything: the lock is the byte range below, not the handle. A link there is
    // opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and refused as no regular file; a folder
    // cannot be opened without FILE_FLAG_BACKUP_SEMANTICS. The handle is not inherited, so
    // that a browser started from the game does not keep the folder held.
    const HANDLE Handle =
        CreateFileW(PathFromUtf8(AFileName).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        return NoLock;
    BY_HANDLE_FILE_INFORMATION Info;
    if (!GetFileInformationByHandle(Handle, &Info) ||
        (Info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(Handle) != FILE_TYPE_DISK) {
        CloseHandle(Handle);
        return NoLock;
    }
    OVERLAPPED Range = {};
    if (LockFileEx(Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &Range)) {
        AResult = TLockResult::Taken;
        return TLockHandle(Handle);
    }
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        AResult = TLockResult::Busy;
    CloseHandle(Handle);
    return NoLock;
}

bool MakePrivateFolder(const std::string &ADir) {
    // %LOCALAPPDATA% is the player's own already; a folder made in it inherits its rights.
    const fs::path Path = PathFromUtf8(ADir);
    std::error_code Error;
    fs::create_directories(Path, Error);
    return fs::is_directory(Path, Error);
}

void UnlockFile(TLockHandle ALock) noexcept {
    // Closing the handle lets go of its lock.
    if (ALock != NoLock)
        CloseHandle(HANDLE(ALock));
}

uint32_t ProcessId() {
    return uint32_t(GetCurrentProcessId());
}

} // namespace MoxPlatform

namespace {

// The one note on its way through a pipe or to a console: a reader may not read, so the write
// runs in a thread of its own, which the caller waits for only a moment.
struct TStandardErrorWrite {
    HANDLE Handle = nullptr;
    DWORD Length = 0;
    char Text[MoxPlatform::StandardErrorWriteLimit];
};
TStandardErrorWrite GStandardErrorWrite;
// Set while a write thread has GStandardErrorWrite; one whose write could not be cancelled
// keeps it, and notes are dropped until that write ends.
std::atomic<bool> GStandardErrorBusy{false};

// Long enough for a thread to start and write into a pipe with room, even on a busy machine.
constexpr DWORD StandardErrorWaitMs = 100;

DWORD WINAPI WriteStandardErrorThread(LPVOID) {
    DWORD Written = 0;
    const bool Whole = WriteFile(GStandardErrorWrite.Handle, GStandardErrorWrite.Text,
                                 GStandardErrorWrite.Length, &Written, nullptr) &&
                       Written == GStandardErrorWrite.Length;
    GStandardErrorBusy = false;
    return Whole ? 1 : 0;
}

} // namespace

namespace MoxPlatform {

bool WriteToStandardError(const char *AText, size_t ALength) noexcept {
    const HANDLE Handle = GetStdHandle(STD_ERROR_HANDLE);
    if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD Length =
        DWORD(ALength < StandardErrorWriteLimit ? ALength : StandardErrorWriteLimit);
    // A file on a disk has no reader to wait for.
    if (GetFileType(Handle) == FILE_TYPE_DISK) {
        DWORD Written = 0;
        return WriteFile(Handle, AText, Length, &Written, nullptr) && Written == ALength;
    }
    // Pipes offer no sound test of their room: the write quota a pipe reports is that of a
    // waiting reader, and wine reports none at all. So the write is tried, and called off.
    if (GStandardErrorBusy.exchange(true))
        return false;
    GStandardErrorWrite.Handle = Handle;
    GStandardErrorWrite.Length = Length;
    std::memcpy(GStandardErrorWrite.Text, AText, Length);
    const HANDLE Thread = CreateThread(nullptr, 64 * 1024, WriteStandardErrorThread, nullptr,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (Thread == nullptr) {
        GStandardErrorBusy = false;
        return false;
    }
    // A write still waiting is cancelled; a cancel that comes before the thread's write has
    // begun finds nothing, so it is tried again a few times.
    if (WaitForSingleObject(Thread, StandardErrorWaitMs) == WAIT_TIMEOUT)
        for (int Try = 0; Try < 10; ++Try) {
            CancelSynchronousIo(Thread);
            if (WaitForSingleObject(Thread, 10) != WAIT_TIMEOUT)
                break;
        }
    DWORD Result = 0;
    const bool Whole = WaitForSingleObject(Thread, 0) == WAIT_OBJECT_0 &&
                       GetExitCodeThread(Thread, &Result) && Result == 1 && Length == ALength;
    CloseHandle(Thread);
    return Whole;
}

} // namespace MoxPlatform
