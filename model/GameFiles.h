// The game's rules about its two files, the same on every system: which folder holds them, their
// names, the temporary files they are written through and the cleanup of those, and the copies
// kept aside of a file that must not be written over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "Platform.h"
#include "Stream.h"

// The directory of the running executable, UTF-8, ending in the platform's separator.
// The tiles are found by appending a relative name to it.
std::string ExecutableDir();

// The folder that save.sav and hscore.sav are written to, ending in the separator: chosen once,
// at the first call, by ChooseDataDir with the build's rule. Empty when the packaged game finds
// no folder of the player's: nothing is read from or written to the current folder then.
std::string DataDir();

// The full paths of the two game files in DataDir(), the paths they are written to; the bare
// names when DataDir() is empty, which WriteFileReplacing refuses.
std::string SaveFilePath();
std::string HighScoreFilePath();

// The journal beside save.sav (SaveJournal.h): what changed since save.sav was written whole.
std::string JournalFilePath();

// Makes the data folder again (owner only) when it is gone: a player who removed or renamed it
// during play still has the game saved at the next write.
void RemakeDataDir() noexcept;

// A random number from the system, the clock and a counter, different in two processes and in
// two calls: temporary files' names and the journal's salt.
uint64_t RandomNumber();

// The folder to read the game file AName from: ADataDir, unless it does not hold AName (or is
// empty) and AExecutableDir does. A game folder that turned read-only keeps its player's game:
// read where it lies, left there, and written to ADataDir, where the next start finds it. Each
// file on its own: a high score written to ADataDir does not hide the field beside the
// executable. Empty when neither folder is there to read from.
std::string ChooseReadDir(const std::string &ADataDir, const std::string &AExecutableDir,
                          const std::string &AName);

// The paths the two game files are read from, by ChooseReadDir at each call; empty when there
// is none.
std::string SaveFileReadPath();
std::string HighScoreFileReadPath();

// The lock file in DataDir() that the running game holds for its whole life.
std::string LockFilePath();

// One game per save folder: the game that runs on ADir holds its lock file for as long as the
// object lives, and the system lets go of it when the game dies. Tried once at the making, and
// again by TryAgain, never waited for: where it cannot be had the game plays and saves without
// it, its files kept whole by their atomic replacement and by never writing over a save.sav it
// did not load or write.
class TFolderHold {
  public:
    // An empty ADir (no data folder) holds nothing and is Unusable.
    explicit TFolderHold(const std::string &ADir);
    ~TFolderHold();
    TFolderHold(const TFolderHold &) = delete;
    TFolderHold &operator=(const TFolderHold &) = delete;

    MoxPlatform::TLockResult Result() const { return FResult; }
    bool IsHeld() const { return FResult == MoxPlatform::TLockResult::Taken; }
    // Tries once more when it was Busy: the holder that did not answer may have gone since.
    void TryAgain();

  private:
    std::string FLockFile;
    MoxPlatform::TLockHandle FLock = MoxPlatform::NoLock;
    MoxPlatform::TLockResult FResult = MoxPlatform::TLockResult::Unusable;
};

// A second start's request to the game that holds ADir: an empty file of its own there, which
// the running game takes away (TakeShowRequests) once it has brought its window to the front.
// True when it was taken within AWaitMs; otherwise the request is withdrawn and false returned.
bool AskRunningGameToShow(const std::string &ADir, int AWaitMs);

// The running game's side: removes every request in ADir, and those that killed second starts
// left; true when there was one.
bool TakeShowRequests(const std::string &ADir);

// How long a second start waits for the running game's answer: long enough for a game that
// plays, short enough that a start beside a holder that never answers is hardly delayed.
inline constexpr int ShowRequestWaitMs = 2000;

// Tests point the game at a scratch folder instead of the executable's; it is the data folder
// too unless SetDataDirForTesting says otherwise. Empty restores the default.
void SetExecutableDirForTesting(const std::string &ADir);
void SetDataDirForTesting(const std::string &ADir);

// Where the game files go. BesideExecutableFirst, the portable game's rule: AExecutableDir when
// this process can create files there (tried for real: permission bits do not tell, root passes
// them all), otherwise the player's own data folder, made when missing
// (MoxPlatform::PlayerDataDir, 0700 as MoxPlatform::MakePrivateFolder makes it), or
// AExecutableDir again when there is none. PlayerFolder, the
// installed game's rule: the player's data folder whoever runs the game, also root, who could
// write into the package's folder; when it cannot be made it is chosen all the same (saving then
// fails with an error naming the file in it), and when the environment names none the result
// is empty. Leaves no file behind.
enum class TDataRule { BesideExecutableFirst, PlayerFolder };
std::string ChooseDataDir(const std::string &AExecutableDir,
                          TDataRule ARule = TDataRule::BesideExecutableFirst);

// Makes the next random part of a temporary file's name; tests replace it to force clashes.
using TNameSource = std::function<uint64_t()>;

// Creates a new temporary file beside ATarget, exclusively and under a name nobody can guess:
// a file or link already at the name is never opened or followed, the next name is tried. The
// file is held until closed, so that RemoveStaleTemporaryFiles of any copy leaves it alone.
// The name is ATarget, ".~", the process id and the random part in hex, and ".tmp", so that
// RemoveStaleTemporaryFiles knows it. Returns the open file and its name, or nullptr.
std::FILE *CreateTemporaryFileFor(const std::string &ATarget, std::string &AName,
                                  const TNameSource &ANames = {});

// True when a new file can be made beside ATarget: tried for real (permission bits do not tell,
// root passes them all) and removed again.
bool CanCreateFileBeside(const std::string &ATarget);

// Removes the temporary files of save.sav and hscore.sav in ADir that no writer holds open
// (MoxPlatform::RemoveUnlockedFile): those of a writer that ended, whatever its process id.
void RemoveStaleTemporaryFiles(const std::string &ADir) noexcept;

// Writes AFileName through AWrite into a new temporary file in the same folder, flushes it to
// disk, runs ABeforeMove, and only then puts it in the place of AFileName. On any failure
// (ABeforeMove's too) the old file is untouched, the temporary file is removed, and the error
// names AFileName. With AOnlyIfFree the new file takes only a free name: false, with nothing
// written, when a file came to the name meanwhile (another copy of the game wrote it).
bool WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite,
                        const std::function<void()> &ABeforeMove = {}, bool AOnlyIfFree = false);

// Moves AFileName to the first free name of AFileName.bak, AFileName.bak.2, AFileName.bak.3 ...
// with no limit on the number (so an earlier kept copy is never replaced) and returns that
// name; throws "Unable to create file" naming AFileName when it cannot.
std::string KeepAside(const std::string &AFileName);
