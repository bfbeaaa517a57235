// The few operating-system calls of the model: where the executable and the game files live,
// UTF-8 paths, opening and creating files safely, flushing them to disk and replacing one file
// by another in one step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The directory of the running executable, UTF-8, ending in the platform's separator.
// The tiles are found by appending a relative name to it.
std::string ExecutableDir();

// The folder of save.sav and hscore.sav, ending in the separator: chosen once, at the first
// call, by MoxPlatform::ChooseDataDir, and the same for reading and writing from then on.
std::string DataDir();

// Tests point the game at a scratch folder instead of the executable's; it is the data folder
// too unless SetDataDirForTesting says otherwise. Empty restores the default.
void SetExecutableDirForTesting(const std::string &ADir);
void SetDataDirForTesting(const std::string &ADir);

// Tests fix the seed that every Create takes instead of the millisecond tick count;
// std::nullopt restores the tick count.
void SetTickCountForTesting(std::optional<uint32_t> ATickCount);

namespace MoxPlatform {

// The full path of the running executable, UTF-8; empty when the system cannot tell.
std::string ExecutablePath();

// A path from UTF-8 bytes, whatever the platform's narrow code page is.
std::filesystem::path PathFromUtf8(const std::string &AUtf8);

// AExecutableDir when this process can create files there (tried for real: permission bits
// do not tell, root passes them all); otherwise the player's own data folder, made when
// missing (PlayerDataDir). Leaves no file behind.
std::string ChooseDataDir(const std::string &AExecutableDir);

// The player's data folder for the game, ending in the separator, not created: Linux
// $XDG_DATA_HOME/mox-sprengflur (default ~/.local/share/mox-sprengflur), Windows
// %LOCALAPPDATA%\Mox-Sprengflur, macOS ~/Library/Application Support/Mox-Sprengflur.
// Empty when the environment names no such place.
std::string PlayerDataDir();

// True when the path names something that exists and is not a directory.
bool IsExistingFile(const std::string &AFileName);

// Opens a regular file for reading ("rb"), never waiting on a FIFO or a device: anything else
// fails. With AForWriting, creates or empties it ("wb"); the game itself writes only through
// CreateTemporaryFileFor. nullptr on failure. On Windows the file is not shared while open.
std::FILE *OpenFile(const std::string &AFileName, bool AForWriting);

// Makes the next random part of a temporary file's name; tests replace it to force clashes.
using TNameSource = std::function<uint64_t()>;

// Creates a new temporary file beside ATarget, exclusively and under a name nobody can guess:
// a file or link already at the name is never opened or followed, the next name is tried.
// The name is ATarget, ".~", the process id and the random part in hex, and ".tmp", so that
// RemoveStaleTemporaryFiles knows it. Returns the open file and its name, or nullptr.
std::FILE *CreateTemporaryFileFor(const std::string &ATarget, std::string &AName,
                                  const TNameSource &ANames = {});

// Removes the temporary files of save.sav and hscore.sav in ADir whose writer no longer runs.
void RemoveStaleTemporaryFiles(const std::string &ADir) noexcept;

// Pushes the C library's buffer and the system's cache of the file to the disk.
bool FlushToDisk(std::FILE *AFile);

// Puts ASource in the place of ATarget in one step: ATarget is either the old or the new file.
bool MoveIntoPlace(const std::string &ASource, const std::string &ATarget);

// Renames ASource to ATarget only when nothing has that name; never replaces anything.
bool MoveToFreeName(const std::string &ASource, const std::string &ATarget);

// Removes a file, quietly; used to clean up temporary files after a failure.
void RemoveFileQuietly(const std::string &AFileName);

// The id of this process, to keep the temporary files of two running copies apart.
uint32_t ProcessId();

// True unless the system says for sure that no process of that id runs.
bool IsProcessRunning(uint32_t AProcessId);

// A millisecond tick count that wraps at 2^32, like the system's GetTickCount; the value of
// SetTickCountForTesting when one is set.
uint32_t TickCount();

} // namespace MoxPlatform
