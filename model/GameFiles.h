// The game's rules about its two files, the same on every system: which folder holds them, their
// names, the temporary files they are written through and the cleanup of those, and the copies
// kept aside of a file that must not be written over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "Stream.h"

// The directory of the running executable, UTF-8, ending in the platform's separator.
// The tiles are found by appending a relative name to it.
std::string ExecutableDir();

// The folder of save.sav and hscore.sav, ending in the separator: chosen once, at the first
// call, by ChooseDataDir, and the same for reading and writing from then on.
std::string DataDir();

// The full paths of the two game files in DataDir().
std::string SaveFilePath();
std::string HighScoreFilePath();

// Tests point the game at a scratch folder instead of the executable's; it is the data folder
// too unless SetDataDirForTesting says otherwise. Empty restores the default.
void SetExecutableDirForTesting(const std::string &ADir);
void SetDataDirForTesting(const std::string &ADir);

// AExecutableDir when this process can create files there (tried for real: permission bits
// do not tell, root passes them all); otherwise the player's own data folder, made when
// missing (MoxPlatform::PlayerDataDir). Leaves no file behind.
std::string ChooseDataDir(const std::string &AExecutableDir);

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

// Writes AFileName through AWrite into a new temporary file in the same folder, flushes it to
// disk and only then puts it in the place of AFileName. On any failure the old file is
// untouched, the temporary file is removed, and the error names AFileName.
void WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite);

// Moves AFileName to the first free name of AFileName.bak, AFileName.bak.2, AFileName.bak.3 ...
// (so an earlier kept copy is never replaced) and returns that name; throws
// "Unable to create file" naming AFileName when it cannot.
std::string KeepAside(const std::string &AFileName);
