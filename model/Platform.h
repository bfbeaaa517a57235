// The few operating-system calls of the model: where the executable runs, UTF-8 paths, opening
// and creating files safely, flushing them to disk and replacing one file by another in one step.
// Platform_posix.cpp and Platform_win.cpp hold the system calls, Platform.cpp what standard C++
// does the same way everywhere. The game's own rules about its files are in GameFiles.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace MoxPlatform {

// The separator that ends a folder's name, and every character that separates path parts.
#if defined(_WIN32)
inline constexpr char PathSeparator = '\\';
inline constexpr char PathSeparators[] = "\\/";
#else
inline constexpr char PathSeparator = '/';
inline constexpr char PathSeparators[] = "/";
#endif

// ADir with the separator at its end; empty stays empty.
std::string WithSeparator(const std::string &ADir);

// The folder part of APath, up to and including its last separator; empty when it has none.
std::string FolderOf(const std::string &APath);

// The full path of the running executable, UTF-8; empty when the system cannot tell.
std::string ExecutablePath();

// A path from UTF-8 bytes, whatever the platform's narrow code page is, and back.
std::filesystem::path PathFromUtf8(const std::string &AUtf8);
std::string Utf8FromPath(const std::filesystem::path &APath);

// The player's data folder for the game, ending in the separator, not created: Linux
// $XDG_DATA_HOME/mox-sprengflur (default ~/.local/share/mox-sprengflur), Windows
// %LOCALAPPDATA%\Mox-Sprengflur, macOS ~/Library/Application Support/Mox-Sprengflur.
// Empty when the environment names no such place.
std::string PlayerDataDir();

// True when the path names something that exists and is not a directory.
bool IsExistingFile(const std::string &AFileName);

// What tells one file at a name from another: its size, its modification time and where it
// lives (POSIX: device and inode; Windows: volume serial number and file index). A file
// rewritten, or replaced by another one since, has another identity.
struct TFileIdentity {
    uint64_t Size = 0;
    int64_t Modified = 0; // POSIX: nanoseconds; Windows: the FILETIME's 100-ns ticks
    uint64_t Volume = 0;
    uint64_t Index = 0;
    bool operator==(const TFileIdentity &) const = default;
};

// The identity of what is at AFileName now, a link followed; nullopt when nothing is there or
// the system does not tell.
std::optional<TFileIdentity> FileIdentity(const std::string &AFileName);

// Opens a regular file for reading ("rb"), never waiting on a FIFO or a device: anything else
// fails. The game writes only through CreateTemporaryFileFor (GameFiles.h). nullptr on failure.
// On Windows nobody may write the file while it is open; other readers may read it meanwhile
// (copies of the game that start together read the same tiles and saves).
std::FILE *OpenFileForReading(const std::string &AFileName);

// Creates AFileName for writing only if nothing at all has that name, without following a link
// there, and holds it against RemoveUnlockedFile of any process until it is closed: POSIX locks
// it (flock, which holds across pid namespaces too), Windows shares the handle with no one.
// ATaken tells a taken name, or one lost to another copy's cleanup before the lock, apart from
// any other failure. nullptr on failure.
std::FILE *CreateNewFile(const std::string &AFileName, bool &ATaken);

// Gives AFile the permission bits of the file at AFrom, when there is one (POSIX; nothing on
// Windows, where a new file takes its folder's rights).
void TakePermissionsOf(const std::string &AFrom, std::FILE *AFile);

// Pushes the C library's buffer and the system's cache of the file to the disk.
bool FlushToDisk(std::FILE *AFile);

// Puts ASource, still open as AFile from CreateNewFile, in the place of ATarget in one step:
// ATarget is either the old or the new file. The file stays held until it has its new name.
bool MoveIntoPlace(std::FILE *AFile, const std::string &ASource, const std::string &ATarget);

// Renames ASource to ATarget only when nothing has that name; never replaces anything.
bool MoveToFreeName(const std::string &ASource, const std::string &ATarget);

// Removes a file, quietly; used to clean up temporary files after a failure.
void RemoveFileQuietly(const std::string &AFileName);

// Removes a file that no CreateNewFile holds, never waiting: a link itself (never what it
// points to) and a regular file that is not held; a file still held, a FIFO, a device or a
// folder is left. True when it was removed.
bool RemoveUnlockedFile(const std::string &AFileName);

// An exclusive lock on a file, held until UnlockFile or the end of the process: the system lets
// go of it when the game ends or dies. The running game holds the lock file of its save folder
// for its whole life, so that a second start on that folder can tell it is there.
using TLockHandle = intptr_t;
inline constexpr TLockHandle NoLock = -1;

// What TryLockFile found.
enum class TLockResult {
    Taken,    // held now, until UnlockFile or the end of the process
    Busy,     // another holder has it: another process, or another handle of this one
    Unusable, // no lock to be had there: the name is no regular file (a FIFO, a folder, a link,
              // also a dangling one), it cannot be opened or made, or the file system has no
              // locks (ENOLCK)
};

// Opens AFileName, creating it when missing (0600 on POSIX, the caller's own file made 0600 if
// an older version left it readable to others), and locks it without waiting (POSIX flock,
// Windows LockFileEx). A link there is never followed, a FIFO never waited on, only a regular
// file is taken. NoLock unless AResult is Taken.
TLockHandle TryLockFile(const std::string &AFileName, TLockResult &AResult);
void UnlockFile(TLockHandle ALock) noexcept;

// Makes the folder ADir and any missing parent, each one that is made private to the player
// (0700 on POSIX, where other users of the machine could otherwise read the saves and take the
// lock; on Windows the rights it inherits). True when ADir is a folder afterwards.
bool MakePrivateFolder(const std::string &ADir);

// The id of this process, to keep the temporary files of two running copies apart.
uint32_t ProcessId();

// A millisecond tick count that wraps at 2^32, like the system's GetTickCount; the value of
// SetTickCountForTesting when one is set.
uint32_t TickCount();

// The most that WriteToStandardError writes: what a pipe takes in one piece, never mixed with
// another writer's bytes (PIPE_BUF on Linux).
inline constexpr size_t StandardErrorWriteLimit = 4096;

// Writes the first StandardErrorWriteLimit bytes at most of AText to standard error, only when
// that can be done at once: a reader that does not read (a full pipe) never holds up the game,
// and what cannot go now is dropped. POSIX: one write, after a poll with no timeout has found
// the descriptor writable; the descriptor's flags are left alone, as other processes share
// them. Windows: a file on a disk is written; anything else (a pipe, a console) is written from
// a thread of its own, and a write that has not ended within a moment is cancelled. True when
// all of AText was written. Allocates nothing, so it serves when memory has run out.
bool WriteToStandardError(const char *AText, size_t ALength) noexcept;

} // namespace MoxPlatform

// Tests fix the seed that every new field takes (TBombMatrix::Begin) instead of the millisecond
// tick count; std::nullopt restores the tick count.
void SetTickCountForTesting(std::optional<uint32_t> ATickCount);
