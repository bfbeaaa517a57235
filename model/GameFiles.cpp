// The game's file rules over the platform layer: folders, names, temporary files, kept copies.
#include "GameFiles.h"

#include <atomic>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>

#include "Errors.h"
#include "FileStream.h"
#include "Platform.h"

namespace fs = std::filesystem;
using MoxPlatform::PathFromUtf8;
using MoxPlatform::Utf8FromPath;

namespace {

std::string GTestExecutableDir;
std::string GTestDataDir;

// The build's rule for the data folder: the package knows its files lie in a system folder.
#if defined(MOX_DATA_IN_PLAYER_FOLDER)
constexpr TDataRule BuildDataRule = TDataRule::PlayerFolder;
#else
constexpr TDataRule BuildDataRule = TDataRule::BesideExecutableFirst;
#endif

constexpr char SaveFileName[] = "save.sav";
constexpr char HighScoreFileName[] = "hscore.sav";
constexpr char JournalFileName[] = "save.journal";
// Beside the two files, never removed: removing it could let two copies hold two locks.
constexpr char LockFileName[] = "mox.lock";
// A second start's request to the running game: this, then 24 hex digits (process id and a
// random part, as in the temporary files' names).
constexpr char ShowRequestPrefix[] = "mox.show.";
constexpr size_t ShowRequestDigits = 24;

// What comes between a target's name and ".tmp": ".~", the writer's process id in 8 hex
// digits, then the random part in 16 (older versions wrote an 8-digit counter there).
constexpr char TemporaryInfix[] = ".~";
constexpr char TemporarySuffix[] = ".tmp";
constexpr const char *TemporaryTargets[] = {SaveFileName, HighScoreFileName, JournalFileName};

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

// True for the name of a temporary file of the game, this version's or an older one's.
bool IsTemporaryName(const std::string &AName) {
    for (const char *Target : TemporaryTargets) {
        const std::string Prefix = std::string(Target) + TemporaryInfix;
        const size_t Suffix = sizeof TemporarySuffix - 1;
        if (AName.size() <= Prefix.size() + Suffix ||
            AName.compare(0, Prefix.size(), Prefix) != 0 ||
            AName.compare(AName.size() - Suffix, Suffix, TemporarySuffix) != 0)
            continue;
        const std::string Digits =
            AName.substr(Prefix.size(), AName.size() - Prefix.size() - Suffix);
        uint64_t Pid = 0, Rest = 0;
        if ((Digits.size() == 16 || Digits.size() == 24) && ParseHex(Digits.substr(0, 8), Pid) &&
            ParseHex(Digits.substr(8), Rest))
            return true;
    }
    return false;
}

} // namespace

uint64_t RandomNumber() {
    // random_device alone may be a fixed sequence on some runtimes: the clock and a counter
    // make two processes or two calls differ anyway.
    static std::atomic<uint64_t> Counter{0};
    std::random_device Device;
    const uint64_t Clock =
        uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    uint64_t Value = (uint64_t(Device()) << 32 | Device()) ^ Clock ^
                     (Counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
    // splitmix64's finaliser spreads every input bit over the whole name.
    Value = (Value ^ (Value >> 30)) * 0xBF58476D1CE4E5B9u;
    Value = (Value ^ (Value >> 27)) * 0x94D049BB133111EBu;
    return Value ^ (Value >> 31);
}

std::string ExecutableDir() {
    if (!GTestExecutableDir.empty())
        return GTestExecutableDir;
    return MoxPlatform::FolderOf(MoxPlatform::ExecutablePath());
}

std::string DataDir() {
    if (!GTestDataDir.empty())
        return GTestDataDir;
    if (!GTestExecutableDir.empty())
        return GTestExecutableDir;
    static const std::string Chosen = ChooseDataDir(ExecutableDir(), BuildDataRule);
    return Chosen;
}

std::string SaveFilePath() {
    return DataDir() + SaveFileName;
}

std::string HighScoreFilePath() {
    return DataDir() + HighScoreFileName;
}

std::string JournalFilePath() {
    return DataDir() + JournalFileName;
}

void RemakeDataDir() noexcept {
    const std::string Dir = DataDir();
    std::error_code Error;
    if (Dir.empty() || fs::is_directory(PathFromUtf8(Dir), Error))
        return;
    fs::create_directories(PathFromUtf8(Dir), Error);
    // The player's files are the player's alone, as the folder made at the start.
    fs::permissions(PathFromUtf8(Dir), fs::perms::owner_all, fs::perm_options::replace, Error);
}

std::string ChooseReadDir(const std::string &ADataDir, const std::string &AExecutableDir,
                          const std::string &AName) {
    const auto Holds = [&AName](const std::string &ADir) {
        return !ADir.empty() && MoxPlatform::IsExistingFile(ADir + AName);
    };
    if (Holds(ADataDir) || ADataDir == AExecutableDir || !Holds(AExecutableDir))
        return ADataDir;
    return AExecutableDir;
}

namespace {

std::string ReadPath(const char *AName) {
    const std::string Dir = ChooseReadDir(DataDir(), ExecutableDir(), AName);
    return Dir.empty() ? std::string() : Dir + AName;
}

} // namespace

std::string SaveFileReadPath() {
    return ReadPath(SaveFileName);
}

std::string HighScoreFileReadPath() {
    return ReadPath(HighScoreFileName);
}

std::string LockFilePath() {
    return DataDir() + LockFileName;
}

TFolderHold::TFolderHold(const std::string &ADir) {
    // Empty data folder: a bare name would lock a file in whatever folder the game started in.
    if (!ADir.empty()) {
        FLockFile = MoxPlatform::WithSeparator(ADir) + LockFileName;
        FLock = MoxPlatform::TryLockFile(FLockFile, FResult);
    }
}

TFolderHold::~TFolderHold() {
    MoxPlatform::UnlockFile(FLock);
}

void TFolderHold::TryAgain() {
    if (FResult == MoxPlatform::TLockResult::Busy)
        FLock = MoxPlatform::TryLockFile(FLockFile, FResult);
}

namespace {

bool IsShowRequestName(const std::string &AName) {
    const size_t Prefix = sizeof ShowRequestPrefix - 1;
    uint64_t Value = 0;
    return AName.size() == Prefix + ShowRequestDigits &&
           AName.compare(0, Prefix, ShowRequestPrefix) == 0 &&
           ParseHex(AName.substr(Prefix, 8), Value) && ParseHex(AName.substr(Prefix + 8), Value);
}

} // namespace

bool AskRunningGameToShow(const std::string &ADir, int AWaitMs) {
    if (ADir.empty())
        return false;
    std::string Name;
    std::FILE *File = nullptr;
    for (int Attempt = 0; File == nullptr && Attempt < 16; ++Attempt) {
        Name = MoxPlatform::WithSeparator(ADir) + ShowRequestPrefix;
        AppendHex(Name, MoxPlatform::ProcessId(), 8);
        AppendHex(Name, RandomNumber(), 16);
        bool Taken = false;
        File = MoxPlatform::CreateNewFile(Name, Taken);
        if (File == nullptr && !Taken)
            return false;
    }
    if (File == nullptr)
        return false;
    // Closed at once: on Windows the running game could not remove a file still open here.
    std::fclose(File);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AWaitMs);
    for (;;) {
        // Gone means taken; a name that cannot be looked at is not gone.
        std::error_code Error;
        if (fs::symlink_status(PathFromUtf8(Name), Error).type() == fs::file_type::not_found)
            return true;
        if (std::chrono::steady_clock::now() >= Deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    MoxPlatform::RemoveFileQuietly(Name);
    return false;
}

bool TakeShowRequests(const std::string &ADir) {
    bool Found = false;
    if (ADir.empty())
        return false;
    try {
        std::error_code Error;
        fs::directory_iterator It(PathFromUtf8(ADir), Error);
        for (; !Error && It != fs::directory_iterator(); It.increment(Error)) {
            if (!IsShowRequestName(Utf8FromPath(It->path().filename())))
                continue;
            // Only a file or a link is a request: a folder of that name is nobody's message.
            std::error_code StatusError;
            const fs::file_status Status = It->symlink_status(StatusError);
            if (!StatusError && (fs::is_regular_file(Status) || fs::is_symlink(Status)) &&
                fs::remove(It->path(), StatusError))
                Found = true;
        }
    } catch (...) {
        // A request that could not be looked at is answered at the next look.
    }
    return Found;
}

void SetExecutableDirForTesting(const std::string &ADir) {
    GTestExecutableDir = MoxPlatform::WithSeparator(ADir);
}

void SetDataDirForTesting(const std::string &ADir) {
    GTestDataDir = MoxPlatform::WithSeparator(ADir);
}

std::string ChooseDataDir(const std::string &AExecutableDir, TDataRule ARule) {
    const bool Installed = ARule == TDataRule::PlayerFolder;
    if (!Installed && CanCreateFileBeside(AExecutableDir + HighScoreFileName))
        return AExecutableDir;
    // Files the installed game left in its package's folder would belong to no package.
    const std::string Player = MoxPlatform::PlayerDataDir();
    if (Player.empty())
        return Installed ? std::string() : AExecutableDir;
    std::error_code Error;
    MoxPlatform::MakePrivateFolder(Player);
    // Without a folder of its own the portable game stays beside the executable, where its
    // players look for their files, and reports that folder's errors when saving.
    return Installed || fs::is_directory(PathFromUtf8(Player), Error) ? Player : AExecutableDir;
}

bool CanCreateFileBeside(const std::string &ATarget) {
    // A bare name would try whatever folder the game was started from.
    if (MoxPlatform::FolderOf(ATarget).empty())
        return false;
    std::string Probe;
    std::FILE *File = CreateTemporaryFileFor(ATarget, Probe);
    if (File == nullptr)
        return false;
    std::fclose(File);
    MoxPlatform::RemoveFileQuietly(Probe);
    return true;
}

std::FILE *CreateTemporaryFileFor(const std::string &ATarget, std::string &AName,
                                  const TNameSource &ANames) {
    // A clash means another name, not an error; a few hundred clashes in a row mean that
    // the folder cannot take new files at all.
    for (int Attempt = 0; Attempt < 256; ++Attempt) {
        std::string Name = ATarget + TemporaryInfix;
        AppendHex(Name, MoxPlatform::ProcessId(), 8);
        AppendHex(Name, ANames ? ANames() : RandomNumber(), 16);
        Name += TemporarySuffix;
        bool Taken = false;
        if (std::FILE *File = MoxPlatform::CreateNewFile(Name, Taken)) {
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
        // The writer's process id in the name does not decide: another pid namespace (a
        // container, Flatpak) cannot see the writer. Its hold on the open file can be seen.
        for (; !Error && It != fs::directory_iterator(); It.increment(Error))
            if (IsTemporaryName(Utf8FromPath(It->path().filename())))
                MoxPlatform::RemoveUnlockedFile(Utf8FromPath(It->path()));
    } catch (...) {
        // Tidying up is a courtesy: start-up goes on whatever happened here.
    }
}

bool WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite,
                        const std::function<void()> &ABeforeMove, bool AOnlyIfFree) {
    // A bare name would land in whatever folder the game was started from.
    if (MoxPlatform::FolderOf(AFileName).empty())
        throw EFCreateError(AFileName);
    std::string Temporary;
    std::FILE *File = CreateTemporaryFileFor(AFileName, Temporary);
    // The temporary file could not be made: nothing was written, the message names the target.
    if (File == nullptr)
        throw EFCreateError(AFileName);
    // A player who made the file private keeps it private.
    MoxPlatform::TakePermissionsOf(AFileName, File);
    // Held open until it has its new name, so that no other copy's cleanup takes it away.
    auto Stream = std::make_unique<TFileStream>(File);
    bool Moved = false;
    try {
        AWrite(*Stream);
        Stream->FlushToDisk();
        if (ABeforeMove)
            ABeforeMove();
        if (!AOnlyIfFree) {
            Moved = MoxPlatform::MoveIntoPlace(File, Temporary, AFileName);
        } else if (MoxPlatform::MoveToFreeName(Temporary, AFileName)) {
            Moved = true;
        } else if (MoxPlatform::IsExistingFile(AFileName)) {
            Stream.reset();
            MoxPlatform::RemoveFileQuietly(Temporary);
            return false;
        } else {
            // A system that cannot rename a file still open without replacing (Windows): the
            // name is still free, the replacing move takes it.
            Moved = MoxPlatform::MoveIntoPlace(File, Temporary, AFileName);
        }
    } catch (...) {
        Stream.reset();
        MoxPlatform::RemoveFileQuietly(Temporary);
        throw;
    }
    // Removed only once closed: Windows refuses to remove a file that is still open.
    if (!Moved) {
        Stream.reset();
        MoxPlatform::RemoveFileQuietly(Temporary);
        throw EFCreateError(AFileName);
    }
    return true;
}

std::string KeepAside(const std::string &AFileName) {
    // No limit on the number: a limit would at some point throw a game away.
    for (int64_t Number = 1;; ++Number) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + to_string.
        std::string Name = AFileName + ".bak";
        if (Number > 1)
            Name.append(".").append(std::to_string(Number));
        if (MoxPlatform::MoveToFreeName(AFileName, Name))
            return Name;
        // Refused for another reason than a taken name: more numbers would not help.
        std::error_code Error;
        if (!fs::exists(fs::symlink_status(PathFromUtf8(Name), Error)))
            break;
    }
    throw EFCreateError(AFileName);
}
