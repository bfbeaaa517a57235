// The system calls of the model on Linux and other POSIX systems; the few places where macOS
// differs are the helpers chosen at the top.
#include "Platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace fs = std::filesystem;

namespace {

#if defined(__APPLE__)
std::string SystemExecutablePath() {
    uint32_t Size = 0;
    _NSGetExecutablePath(nullptr, &Size);
    std::string Buffer(Size, '\0');
    if (_NSGetExecutablePath(Buffer.data(), &Size) != 0)
        return std::string();
    Buffer.resize(std::char_traits<char>::length(Buffer.c_str()));
    std::error_code Error;
    const fs::path Canonical = fs::canonical(fs::path(Buffer), Error);
    return Error ? Buffer : MoxPlatform::Utf8FromPath(Canonical);
}

std::string SystemPlayerDataDir(const char *AHome) {
    return AHome != nullptr ? std::string(AHome) + "/Library/Application Support/Mox-Sprengflur"
                            : std::string();
}

// fsync on macOS leaves the data in the drive's cache; F_FULLFSYNC does not.
bool SyncDescriptor(int AFd) {
    return fcntl(AFd, F_FULLFSYNC) == 0 || fsync(AFd) == 0;
}

// False with AUnsupported set when the file system has no exclusive rename.
bool RenameExclusive(const char *ASource, const char *ATarget, bool &AUnsupported) {
    const bool Moved = renamex_np(ASource, ATarget, RENAME_EXCL) == 0;
    AUnsupported = !Moved && (errno == ENOTSUP || errno == EINVAL);
    return Moved;
}
#else
std::string SystemExecutablePath() {
    std::error_code Error;
    const fs::path Target = fs::read_symlink("/proc/self/exe", Error);
    return Error ? std::string() : MoxPlatform::Utf8FromPath(Target);
}

std::string SystemPlayerDataDir(const char *AHome) {
    // A relative $XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    const char *Xdg = std::getenv("XDG_DATA_HOME");
    if (Xdg != nullptr && Xdg[0] == '/')
        return std::string(Xdg) + "/mox-sprengflur";
    return AHome != nullptr ? std::string(AHome) + "/.local/share/mox-sprengflur" : std::string();
}

bool SyncDescriptor(int AFd) {
    return fsync(AFd) == 0;
}

bool RenameExclusive(const char *ASource, const char *ATarget, bool &AUnsupported) {
    const bool Moved = renameat2(AT_FDCWD, ASource, AT_FDCWD, ATarget, RENAME_NOREPLACE) == 0;
    AUnsupported = !Moved && (errno == EINVAL || errno == ENOSYS);
    return Moved;
}
#endif

// The one step from a descriptor to a C stream; the descriptor is closed when it fails.
std::FILE *AdoptDescriptor(int AFd, const char *AMode) {
    std::FILE *File = fdopen(AFd, AMode);
    if (File == nullptr)
        close(AFd);
    return File;
}

// A write beyond the file-size limit must fail as an error, not end the game before it can
// write the rest. A handler that someone else installed is left alone.
void IgnoreFileSizeSignal() {
    // Looked at before every save, not once: the disposition may have been set back since.
    struct sigaction Old {};
    if (sigaction(SIGXFSZ, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

// The new name itself must reach the disk too; a failure here leaves a good file behind.
void SyncFolderOf(const std::string &AFileName) {
    const fs::path Folder = fs::path(AFileName).parent_path();
    const int Fd = open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
        fsync(Fd);
        close(Fd);
    }
}

// True when AFileName, not following a link, names the file open at AFd.
bool IsNameOf(const std::string &AFileName, int AFd) {
    struct stat Named, Open;
    return lstat(AFileName.c_str(), &Named) == 0 && fstat(AFd, &Open) == 0 &&
           Named.st_dev == Open.st_dev && Named.st_ino == Open.st_ino;
}

} // namespace

namespace MoxPlatform {

std::string ExecutablePath() {
    return SystemExecutablePath();
}

std::string PlayerDataDir() {
    const char *Home = std::getenv("HOME");
    return WithSeparator(SystemPlayerDataDir(Home != nullptr && Home[0] == '/' ? Home : nullptr));
}

std::FILE *OpenFileForReading(const std::string &AFileName) {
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
    return AdoptDescriptor(Fd, "rb");
}

std::optional<TFileIdentity> FileIdentity(const std::string &AFileName) {
    struct stat Status;
    if (stat(AFileName.c_str(), &Status) != 0)
        return std::nullopt;
#if defined(__APPLE__)
    const struct timespec Modified = Status.st_mtimespec;
#else
    const struct timespec Modified = Status.st_mtim;
#endif
    return TFileIdentity{uint64_t(Status.st_size),
                         int64_t(Modified.tv_sec) * 1000000000 + Modified.tv_nsec,
                         uint64_t(Status.st_dev), uint64_t(Status.st_ino)};
}

std::FILE *CreateNewFile(const std::string &AFileName, bool &ATaken) {
    IgnoreFileSizeSignal();
    const int Fd =
        open(AFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    ATaken = Fd < 0 && errno == EEXIST;
    if (Fd < 0)
        return nullptr;
    // Between the creation and the lock another copy's cleanup may have locked the still
    // unlocked file and removed its name: then this file is no longer reachable and the rename
    // would fail at the end. Only a locked file that still has its name is kept; otherwise the
    // caller tries the next name. A file system without locks gives no lock to anyone, so its
    // cleanup removes nothing and the file is kept unlocked.
    const bool Lost =
        flock(Fd, LOCK_EX | LOCK_NB) == 0 ? !IsNameOf(AFileName, Fd) : errno == EWOULDBLOCK;
    if (Lost) {
        close(Fd);
        ATaken = true;
        return nullptr;
    }
    return AdoptDescriptor(Fd, "wb");
}

void TakePermissionsOf(const std::string &AFrom, std::FILE *AFile) {
    struct stat Status;
    if (stat(AFrom.c_str(), &Status) == 0 && S_ISREG(Status.st_mode))
        fchmod(fileno(AFile), Status.st_mode & 0777);
}

bool FlushToDisk(std::FILE *AFile) {
    return std::fflush(AFile) == 0 && SyncDescriptor(fileno(AFile));
}

bool MoveIntoPlace(std::FILE *, const std::string &ASource, const std::string &ATarget) {
    if (std::rename(ASource.c_str(), ATarget.c_str()) != 0)
        return false;
    SyncFolderOf(ATarget);
    return true;
}

bool MoveToFreeName(const std::string &ASource, const std::string &ATarget) {
    bool Unsupported = false;
    bool Moved = RenameExclusive(ASource.c_str(), ATarget.c_str(), Unsupported);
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
}

bool RemoveUnlockedFile(const std::string &AFileName) {
    struct stat Named;
    if (lstat(AFileName.c_str(), &Named) != 0)
        return false;
    // A link is removed itself; what it points to is never opened or touched.
    if (S_ISLNK(Named.st_mode))
        return unlink(AFileName.c_str()) == 0;
    // A FIFO or a device is never opened (that could wait or act), nor is it a writer's file.
    if (!S_ISREG(Named.st_mode))
        return false;
    const int Fd =
        open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    // Only while holding the lock, and only when the name is still that of the locked file:
    // a file swapped in after the lstat is left for the next start.
    const bool Removed = flock(Fd, LOCK_EX | LOCK_NB) == 0 && IsNameOf(AFileName, Fd) &&
                         unlink(AFileName.c_str()) == 0;
    close(Fd);
    return Removed;
}

TLockHandle TryLockFile(const std::string &AFileName, TLockResult &AResult) {
    AResult = TLockResult::Unusable;
    // O_NONBLOCK: a FIFO there must not wait for a writer. Read-only is enough for flock.
    // Without O_CREAT first: a world-writable sticky folder refuses O_CREAT on a file that
    // someone else owns (protected_regular), even when it exists.
    constexpr int Flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int Fd = open(AFileName.c_str(), Flags);
    if (Fd < 0 && errno == ENOENT)
        Fd = open(AFileName.c_str(), Flags | O_CREAT | O_EXCL, 0600);
    if (Fd < 0 && errno == EEXIST)
        Fd = open(AFileName.c_str(), Flags);
    if (Fd < 0)
        return NoLock;
    struct stat Status;
    if (fstat(Fd, &Status) != 0 || !S_ISREG(Status.st_mode)) {
        close(Fd);
        return NoLock;
    }
    // Older versions made it readable to everyone, and a lock that other users can open, they
    // can hold.
    if (Status.st_uid == geteuid() && (Status.st_mode & 0077) != 0)
        fchmod(Fd, Status.st_mode & 0700);
    int Result = 0;
    do
        Result = flock(Fd, LOCK_EX | LOCK_NB);
    while (Result != 0 && errno == EINTR);
    if (Result == 0) {
        AResult = TLockResult::Taken;
        return Fd;
    }
    if (errno == EWOULDBLOCK)
        AResult = TLockResult::Busy;
    close(Fd);
    return NoLock;
}

bool MakePrivateFolder(const std::string &ADir) {
    // Part by part from the top, so that every folder made here, parents too, is 0700.
    std::string Part;
    for (size_t At = 0; At != std::string::npos;) {
        const size_t Next = ADir.find('/', At + 1);
        Part = ADir.substr(0, Next);
        At = Next;
        if (!Part.empty() && Part != "/")
            mkdir(Part.c_str(), 0700);
    }
    struct stat Status;
    return stat(ADir.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

void UnlockFile(TLockHandle ALock) noexcept {
    if (ALock != NoLock)
        close(int(ALock));
}

uint32_t ProcessId() {
    return uint32_t(getpid());
}

} // namespace MoxPlatform

namespace MoxPlatform {

bool WriteToStandardError(const char *AText, size_t ALength) noexcept {
    static_assert(StandardErrorWriteLimit <= PIPE_BUF);
    const size_t Length = ALength < StandardErrorWriteLimit ? ALength : StandardErrorWriteLimit;
    for (;;) {
        // Writable means room for PIPE_BUF bytes in a pipe, so the one write below cannot wait.
        // O_NONBLOCK is not an option: it would also change standard error for the shell and
        // every other process that shares it.
        pollfd Poll{STDERR_FILENO, POLLOUT, 0};
        const int Ready = poll(&Poll, 1, 0);
        if (Ready < 0 && errno == EINTR)
            continue;
        // A pipe whose reader has gone reports an error: nothing is written, no SIGPIPE comes.
        if (Ready != 1 || Poll.revents != POLLOUT)
            return false;
        const ssize_t Written = write(STDERR_FILENO, AText, Length);
        if (Written < 0 && errno == EINTR)
            continue;
        return Written >= 0 && size_t(Written) == ALength;
    }
}

} // namespace MoxPlatform
