// A save killed at any moment leaves save.sav holding a game that was completely written.
#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "Platform.h"
#include "KilledSaveGame.h"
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

std::vector<int64_t> SavedIterations(const fs::path &ALog) {
    std::vector<int64_t> Out;
    std::ifstream In(ALog);
    for (int64_t I; In >> I;)
        Out.push_back(I);
    return Out;
}

pid_t StartSaveLoop(const std::string &AFolder, int64_t AFirst) {
    const std::string First = std::to_string(AFirst);
    char *Args[] = {const_cast<char *>(MOX_SAVE_LOOP), const_cast<char *>(AFolder.c_str()),
                    const_cast<char *>(First.c_str()), nullptr};
    pid_t Pid = -1;
    EXPECT_EQ(posix_spawn(&Pid, MOX_SAVE_LOOP, nullptr, nullptr, Args, environ), 0);
    return Pid;
}

void Kill(pid_t APid) {
    kill(APid, SIGKILL);
    int Status = 0;
    ASSERT_EQ(waitpid(APid, &Status, 0), APid);
    // It must have died of the kill, not of an error of its own.
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "status " << Status;
}

// Temporary files the killed saves left beside save.sav; removed so the folder stays small.
int RemoveLeftovers(const fs::path &AFolder) {
    int Count = 0;
    for (const auto &E : fs::directory_iterator(AFolder)) {
        const std::string Name = E.path().filename().string();
        if (Name != "save.sav" && Name != "saved.log") {
            EXPECT_EQ(Name.rfind("save.sav.", 0), 0u) << Name;
            fs::remove(E.path());
            ++Count;
        }
    }
    return Count;
}

} // namespace

TEST(KilledSave, SaveSavAlwaysHoldsACompletelyWrittenGame) {
    // tmpfs where there is one: a kill is not a power cut, so the disk itself adds nothing here.
    const fs::path Base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    TScratchDir Scratch;
    const fs::path Folder = Base / ("mox-killed-" + Scratch.Path().filename().string());
    fs::create_directory(Folder);
    SetExecutableDirForTesting(Folder.string() + "/");
    struct TRemove {
        fs::path P;
        ~TRemove() {
            SetExecutableDirForTesting("");
            std::error_code Ec;
            fs::remove_all(P, Ec);
        }
    } Cleanup{Folder};
    const fs::path Log = Folder / "saved.log";

    // The checker itself: a game is itself, not its neighbour, and half of one and half of
    // another is neither.
    std::string Five, Six;
    MakeKilledSaveGame(Five, 5);
    MakeKilledSaveGame(Six, 6);
    ASSERT_TRUE(IsKilledSaveGame(Five, 5));
    ASSERT_FALSE(IsKilledSaveGame(Five, 6));
    ASSERT_FALSE(IsKilledSaveGame(Five.substr(0, Five.size() / 2) + Six.substr(Five.size() / 2), 5));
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
        ASSERT_GE(Bytes.size(), 18u) << "round " << Round;
        const int64_t Iteration = int64_t(GetLE(Bytes, 10, 8));
        // The newest logged game, or the one after it if its save was complete but not yet logged.
        const int64_t Last = Saved.back();
        ASSERT_TRUE(Iteration == Last || Iteration == Last + 1)
            << "round " << Round << ": file holds " << Iteration << ", last logged " << Last;
        ASSERT_TRUE(IsKilledSaveGame(Bytes, Iteration)) << "round " << Round << ": game " << Iteration;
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
#endif
