// A save killed at any moment leaves save.sav holding a game that was completely written.
#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "GameSaver.h"
#include "KilledSaveGame.h"
#include "Platform.h"
#include "Scratch.h"

extern char **environ;

using namespace MoxTest;
namespace fs = std::filesystem;

namespace {

#ifdef MOX_UNDER_ASAN
constexpr int Kills = 10; // the sanitizer build saves several times slower
#else
constexpr int Kills = 100;
#endif
// The played game killed at random moments: 20 kills while the writer appends to the journal
// and folds now and then, and 20 more while it folds at every write.
constexpr int PlayKills = 20;
// Saves of ~50 MB while another copy cleans up beside them.
#ifdef MOX_UNDER_ASAN
constexpr int NamespacedSaves = 8;
#else
constexpr int NamespacedSaves = 24;
#endif

std::vector<int64_t> SavedIterations(const fs::path &ALog) {
    std::vector<int64_t> Out;
    std::ifstream In(ALog);
    for (int64_t I; In >> I;)
        Out.push_back(I);
    return Out;
}

pid_t Spawn(std::vector<std::string> AArgs) {
    std::vector<char *> Args;
    for (std::string &Arg : AArgs)
        Args.push_back(Arg.data());
    Args.push_back(nullptr);
    pid_t Pid = -1;
    EXPECT_EQ(posix_spawnp(&Pid, Args[0], nullptr, nullptr, Args.data(), environ), 0);
    return Pid;
}

// Saves games AFirst, AFirst + 1 ... for ever, or up to ALast and then ends with 0.
pid_t StartSaveLoop(const std::string &AFolder, int64_t AFirst, std::optional<int64_t> ALast = {}) {
    std::vector<std::string> Args = {MOX_SAVE_LOOP, AFolder, std::to_string(AFirst)};
    if (ALast)
        Args.push_back(std::to_string(*ALast));
    return Spawn(Args);
}

// The exit code of a process that ended by itself, or -1 for one that died of a signal.
int ExitCode(pid_t APid) {
    int Status = 0;
    if (waitpid(APid, &Status, 0) != APid)
        return -2;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// A fresh folder for the games, on tmpfs where there is one (a kill is not a power cut, so the
// disk itself adds nothing here), and the game pointed at it; both undone at the end.
class TGameFolder {
  public:
    TGameFolder() {
        const fs::path Base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        FPath = Base / ("mox-killed-" + FScratch.Path().filename().string());
        fs::create_directory(FPath);
        SetExecutableDirForTesting(FPath.string() + "/");
    }
    ~TGameFolder() {
        SetExecutableDirForTesting("");
        std::error_code Ec;
        fs::remove_all(FPath, Ec);
    }
    TGameFolder(const TGameFolder &) = delete;
    TGameFolder &operator=(const TGameFolder &) = delete;
    const fs::path &Path() const { return FPath; }

  private:
    TScratchDir FScratch;
    fs::path FPath;
};

void Kill(pid_t APid) {
    kill(APid, SIGKILL);
    int Status = 0;
    ASSERT_EQ(waitpid(APid, &Status, 0), APid);
    // It must have died of the kill, not of an error of its own.
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "status " << Status;
}

// Counts the temporary files the killed saves left beside save.sav, then removes them with the
// start-up's cleanup: a killed writer holds nothing any more, so all of them go.
int RemoveLeftovers(const fs::path &AFolder) {
    int Count = 0;
    for (const auto &E : fs::directory_iterator(AFolder)) {
        const std::string Name = E.path().filename().string();
        if (Name != "save.sav" && Name != "saved.log") {
            EXPECT_EQ(Name.rfind("save.sav.", 0), 0u) << Name;
            ++Count;
        }
    }
    RemoveStaleTemporaryFiles(AFolder.string());
    for (const auto &E : fs::directory_iterator(AFolder)) {
        const std::string Name = E.path().filename().string();
        EXPECT_TRUE(Name == "save.sav" || Name == "saved.log") << Name << " was left behind";
    }
    return Count;
}

} // namespace

TEST(KilledSave, SaveSavAlwaysHoldsACompletelyWrittenGame) {
    const TGameFolder Game;
    const fs::path &Folder = Game.Path();
    const fs::path Log = Folder / "saved.log";

    // The checker itself: a game is itself, not its neighbour, and half of one and half of
    // another is neither.
    std::string Five, Six;
    MakeKilledSaveGame(Five, 5);
    MakeKilledSaveGame(Six, 6);
    ASSERT_TRUE(IsKilledSaveGame(Five, 5));
    ASSERT_FALSE(IsKilledSaveGame(Five, 6));
    ASSERT_FALSE(
        IsKilledSaveGame(Five.substr(0, Five.size() / 2) + Six.substr(Five.size() / 2), 5));
    ASSERT_FALSE(IsKilledSaveGame(Five.substr(0, Five.size() - 1), 5));
    Five.clear();
    Six.clear();

    // The first run shows how long one save takes; the kills then fall anywhere in two of them.
    const auto Start = std::chrono::steady_clock::now();
    pid_t Pid = StartSaveLoop(Folder.string(), 0);
    while (SavedIterations(Log).size() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto Period = (std::chrono::steady_clock::now() - Start) / 3;
    Kill(Pid);

    std::mt19937_64 Random(std::random_device{}());
    int MidSave = 0, Good = 0;
    for (int Round = 0; Round < Kills; ++Round) {
        std::vector<int64_t> Saved = SavedIterations(Log);
        const int64_t Next = Saved.back() + 1;
        Pid = StartSaveLoop(Folder.string(), Next);
        const auto Wait = std::chrono::duration_cast<std::chrono::microseconds>(Period) *
                          std::uniform_real_distribution<double>(0.0, 2.0)(Random);
        std::this_thread::sleep_for(Wait);
        Kill(Pid);

        Saved = SavedIterations(Log);
        MidSave += RemoveLeftovers(Folder) > 0;
        const std::string Bytes = ReadAll(Folder / "save.sav");
        ASSERT_GE(Bytes.size(), MoxSave::PointsField.Offset + MoxSave::PointsField.Size)
            << "round " << Round;
        const int64_t Iteration = GetField(Bytes, MoxSave::PointsField);
        // The newest logged game, or the one after it if its save was complete but not yet logged.
        const int64_t Last = Saved.back();
        ASSERT_TRUE(Iteration == Last || Iteration == Last + 1)
            << "round " << Round << ": file holds " << Iteration << ", last logged " << Last;
        ASSERT_TRUE(IsKilledSaveGame(Bytes, Iteration))
            << "round " << Round << ": game " << Iteration;
        TBombMatrix M(5);
        M.LoadFromFile((Folder / "save.sav").string());
        EXPECT_EQ(M.GetPoints(0), Iteration);
        EXPECT_EQ(M.GetCellCount(), KilledSaveCells);
        ++Good;
    }
    EXPECT_EQ(Good, Kills);
    RecordProperty("KillsDuringASave", MidSave);
    std::printf("%d of %d kills good; %d hit a save in progress; one save takes %lld ms\n", Good,
                Kills, MidSave,
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Period).count());
}
// A second copy of the game in another pid namespace (a container, Flatpak) cannot see the
// process of a copy that saves; its start-up cleanup, run again and again while that copy saves
// game after game, must still never take a temporary file in use: no save fails, none is lost.
TEST(KilledSave, ACleanupInAnotherPidNamespaceNeverTakesALiveSave) {
    if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare --pid --fork --mount-proc is not available or not permitted";
    const TGameFolder Game;
    const fs::path &Folder = Game.Path();
    const int64_t Last = NamespacedSaves - 1;
    const pid_t Writer = StartSaveLoop(Folder.string(), 0, Last);
    const pid_t Cleaner = Spawn({"unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                                 MOX_SAVE_LOOP, "--clean", Folder.string()});
    const int WriterCode = ExitCode(Writer);
    WriteAll(Folder / "stop", "");
    EXPECT_EQ(ExitCode(Cleaner), 0);
    ASSERT_EQ(WriterCode, 0) << "a save failed";

    std::vector<int64_t> Expected(static_cast<size_t>(NamespacedSaves));
    for (int64_t I = 0; I <= Last; ++I)
        Expected[size_t(I)] = I;
    EXPECT_EQ(SavedIterations(Folder / "saved.log"), Expected);
    EXPECT_TRUE(IsKilledSaveGame(ReadAll(Folder / "save.sav"), Last));
    std::vector<std::string> Left;
    for (const auto &E : fs::directory_iterator(Folder))
        Left.push_back(E.path().filename().string());
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, (std::vector<std::string>{"save.sav", "saved.log", "stop"}));
}

namespace {

// Starts the played game after a kill and checks it: it loads without an error, holds every
// move that a write had taken up to the last logged one, and its moves are a beginning of the
// play, never a mix. Returns the number of moves on disk.
int64_t CheckPlayedGame(const fs::path &AFolder, int ARound) {
    const std::vector<int64_t> Saved = SavedIterations(AFolder / "saved.log");
    const int64_t Logged = Saved.empty() ? 0 : Saved.back();
    TGameSaver Saver;
    TGameSaver::TReport Report;
    const auto Game = Saver.Start(5, Report);
    EXPECT_TRUE(Report.Errors.empty()) << "round " << ARound;
    EXPECT_TRUE(Report.Notes.empty()) << "round " << ARound;
    const int64_t Moves = Game->GetFlagCount();
    EXPECT_EQ(Game->GetCellCount(), PlayedCells) << "round " << ARound;
    // At most the writes after the last logged one: the one the kill hit, and one written
    // whole but not logged yet.
    EXPECT_GE(Moves, Logged) << "round " << ARound << ": a write that had ended was lost";
    EXPECT_LE(Moves, Logged + 2 * PlayWriteEvery) << "round " << ARound;
    for (int64_t Move = std::max<int64_t>(0, Moves - 3 * PlayWriteEvery);
         Move < Moves + 2 * PlayWriteEvery; ++Move) {
        const auto [X, Y] = PlayedCell(Move);
        const uint8_t State = Game->GetCell(X, Y) & TBombMatrix::StateMask;
        EXPECT_EQ(State, Move < Moves ? TBombMatrix::CellFlagged : TBombMatrix::CellCovered)
            << "round " << ARound << ", move " << Move << " of " << Moves;
    }
    return Moves;
}

bool HoldsTemporaryFile(const fs::path &AFolder) {
    for (const auto &E : fs::directory_iterator(AFolder))
        if (E.path().filename().string().rfind("save.sav.~", 0) == 0)
            return true;
    return false;
}

} // namespace

// A scripted game on a field of 10^8 cells, played through the game's own writer and killed at
// random moments: inside a journal write, inside a fold, between them. Every start after a kill
// loads the game with every move of the writes that had ended.
TEST(KilledSave, AGameKilledAtAnyMomentOfPlayLoadsWithEveryWrittenMove) {
    const TGameFolder Game;
    const fs::path &Folder = Game.Path();
    WriteAll(Folder / "save.sav",
             SaveBytes({.BombRatio = 5}, std::string(size_t(PlayedCells), char(0x10))));
    std::mt19937_64 Random(std::random_device{}());
    for (const int FoldEvery : {8, 1}) {
        SCOPED_TRACE("a fold every " + std::to_string(FoldEvery) + " writes");
        // How long a round of writes up to a fold takes; the kills fall anywhere in two.
        const auto Start = std::chrono::steady_clock::now();
        const size_t Had = SavedIterations(Folder / "saved.log").size();
        pid_t Pid = Spawn({MOX_SAVE_LOOP, "--play", Folder.string(), std::to_string(FoldEvery)});
        while (SavedIterations(Folder / "saved.log").size() < Had + size_t(FoldEvery) + 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto Period = std::chrono::steady_clock::now() - Start;
        Kill(Pid);
        int InFold = 0;
        int64_t Moves = CheckPlayedGame(Folder, -1);
        for (int Round = 0; Round < PlayKills; ++Round) {
            Pid = Spawn({MOX_SAVE_LOOP, "--play", Folder.string(), std::to_string(FoldEvery)});
            const auto Wait = std::chrono::duration_cast<std::chrono::microseconds>(Period) *
                              std::uniform_real_distribution<double>(0.2, 2.0)(Random);
            std::this_thread::sleep_for(Wait);
            Kill(Pid);
            InFold += HoldsTemporaryFile(Folder);
            const int64_t Now = CheckPlayedGame(Folder, Round);
            EXPECT_GE(Now, Moves) << "round " << Round << ": moves went back";
            Moves = Now;
            if (HasFailure())
                return;
        }
        std::printf(
            "a fold every %d writes: %d kills, %d inside a fold, %lld moves on disk; "
            "a round of writes takes %lld ms\n",
            FoldEvery, PlayKills, InFold, (long long)Moves,
            (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Period).count());
        if (FoldEvery == 1) {
            EXPECT_GT(InFold, 0) << "no kill fell inside a fold";
        }
    }
}
#endif
