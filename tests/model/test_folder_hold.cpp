// The hold of the save folder: what kind of lock file gives a lock, that a held folder is told
// apart from one that cannot be locked, and the hand-over of a second start to the running game.
#include <atomic>
#include <chrono>
#include <thread>

#include "GameFiles.h"
#include "ModelTest.h"
#include "Platform.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace MoxTest;
using MoxPlatform::TLockResult;

namespace {

class TFolderHoldTest : public TModelTest {
  protected:
    std::string Lock() const { return FileName("mox.lock"); }
};

const char *NameOf(TLockResult AResult) {
    switch (AResult) {
    case TLockResult::Taken:
        return "Taken";
    case TLockResult::Busy:
        return "Busy";
    case TLockResult::Unusable:
        return "Unusable";
    }
    return "?";
}

std::vector<std::string> Names(const fs::path &AFolder) {
    std::vector<std::string> List;
    for (const auto &Entry : fs::directory_iterator(AFolder))
        List.push_back(Utf8(Entry.path().filename()));
    std::sort(List.begin(), List.end());
    return List;
}

} // namespace

TEST_F(TFolderHoldTest, AMissingLockFileIsMadeAndHeldUntilLetGo) {
    TLockResult Result = TLockResult::Unusable;
    const MoxPlatform::TLockHandle First = MoxPlatform::TryLockFile(Lock(), Result);
    ASSERT_EQ(NameOf(Result), std::string("Taken"));
#if !defined(_WIN32)
    struct stat Status;
    ASSERT_EQ(stat(Lock().c_str(), &Status), 0);
    EXPECT_EQ(Status.st_mode & 07777, 0600u) << "a lock other users can open, they can hold";
#endif
    // A second holder, in this process as in another, is refused at once.
    const auto Before = std::chrono::steady_clock::now();
    EXPECT_EQ(MoxPlatform::TryLockFile(Lock(), Result), MoxPlatform::NoLock);
    EXPECT_EQ(NameOf(Result), std::string("Busy"));
    EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(1));
    MoxPlatform::UnlockFile(First);
    const MoxPlatform::TLockHandle Again = MoxPlatform::TryLockFile(Lock(), Result);
    EXPECT_EQ(NameOf(Result), std::string("Taken"));
    MoxPlatform::UnlockFile(Again);
}

TEST_F(TFolderHoldTest, TheHoldIsTakenOverOnceTheHolderHasGone) {
    auto Holder = std::make_unique<TFolderHold>(Dir());
    ASSERT_TRUE(Holder->IsHeld());
    TFolderHold Second(Dir());
    EXPECT_EQ(NameOf(Second.Result()), std::string("Busy"));
    Second.TryAgain();
    EXPECT_EQ(NameOf(Second.Result()), std::string("Busy"));
    Holder.reset();
    Second.TryAgain();
    EXPECT_TRUE(Second.IsHeld());
    // No data folder: nothing is held, and no lock file lands in the current folder.
    EXPECT_EQ(NameOf(TFolderHold("").Result()), std::string("Unusable"));
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"mox.lock"});
}

#if !defined(_WIN32)
// Whatever stands at the name, the game plays on without the lock: never waiting (a FIFO),
// never following a link (nothing made or changed where it points), and the thing itself left
// as it was.
TEST_F(TFolderHoldTest, ALockFileThatIsNoPlainFileGivesNoLockAndIsLeftAsItWas) {
    const std::string Target = FileName("elsewhere");
    struct TCase {
        const char *Name;
        std::function<void(const std::string &)> Make;
        TLockResult Expected;
    } const Cases[] = {
        {"regular file", [](const std::string &A) { WriteAll(PathFromUtf8(A), ""); },
         TLockResult::Taken},
        {"FIFO", [](const std::string &A) { ASSERT_EQ(mkfifo(A.c_str(), 0600), 0); },
         TLockResult::Unusable},
        {"folder", [](const std::string &A) { fs::create_directory(PathFromUtf8(A)); },
         TLockResult::Unusable},
        {"link to a file",
         [&Target](const std::string &A) {
             WriteAll(PathFromUtf8(Target), "someone's");
             fs::create_symlink(PathFromUtf8(Target), PathFromUtf8(A));
         },
         TLockResult::Unusable},
        {"dangling link",
         [&Target](const std::string &A) {
             fs::create_symlink(PathFromUtf8(Target), PathFromUtf8(A));
         },
         TLockResult::Unusable},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        C.Make(Lock());
        const fs::file_type Type = fs::symlink_status(PathFromUtf8(Lock())).type();
        const bool TargetWas = fs::exists(PathFromUtf8(Target));
        TFolderHold Hold(Dir());
        EXPECT_EQ(NameOf(Hold.Result()), std::string(NameOf(C.Expected)));
        EXPECT_EQ(fs::symlink_status(PathFromUtf8(Lock())).type(), Type);
        EXPECT_EQ(fs::exists(PathFromUtf8(Target)), TargetWas) << "made through the link";
        if (TargetWas) {
            EXPECT_EQ(ReadAll(PathFromUtf8(Target)), "someone's");
            EXPECT_EQ(fs::status(PathFromUtf8(Target)).permissions() & fs::perms::others_read,
                      fs::perms::others_read)
                << "the file the link points to was made private";
        }
        fs::remove_all(PathFromUtf8(Lock()));
        fs::remove(PathFromUtf8(Target));
    }
}

// A lock file of an older version, readable to all, becomes the player's alone; one of another
// owner is left alone.
TEST_F(TFolderHoldTest, AnOlderLockFileReadableToAllIsMadePrivate) {
    WriteAll(PathFromUtf8(Lock()), "");
    ASSERT_EQ(chmod(Lock().c_str(), 0644), 0);
    TFolderHold Hold(Dir());
    EXPECT_TRUE(Hold.IsHeld());
    struct stat Status;
    ASSERT_EQ(stat(Lock().c_str(), &Status), 0);
    EXPECT_EQ(Status.st_mode & 07777, 0600u);
}

// The system lets go of the hold of a game that dies.
TEST_F(TFolderHoldTest, TheHoldOfAKilledGameIsLetGo) {
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        TFolderHold Hold(Dir());
        const char Byte = Hold.IsHeld() ? 'y' : 'n';
        if (write(Ready[1], &Byte, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char Byte = 0;
    ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
    EXPECT_EQ(Byte, 'y');
    EXPECT_EQ(NameOf(TFolderHold(Dir()).Result()), std::string("Busy"));
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
    close(Ready[0]);
    close(Ready[1]);
    EXPECT_TRUE(TFolderHold(Dir()).IsHeld());
}
#endif

TEST_F(TFolderHoldTest, ASecondStartIsAnsweredByTheRunningGame) {
    std::atomic<bool> Stop{false};
    std::atomic<int> Answered{0};
    // The running game looks now and then, as its window does.
    std::thread Game([&] {
        while (!Stop) {
            if (TakeShowRequests(Dir()))
                ++Answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    EXPECT_TRUE(AskRunningGameToShow(Dir(), 5000));
    Stop = true;
    Game.join();
    EXPECT_EQ(Answered, 1);
    EXPECT_TRUE(Names(Folder()).empty()) << "the request is gone";
}

TEST_F(TFolderHoldTest, ARequestNobodyAnswersIsWithdrawnInTime) {
    const auto Before = std::chrono::steady_clock::now();
    EXPECT_FALSE(AskRunningGameToShow(Dir(), 300));
    const auto Took = std::chrono::steady_clock::now() - Before;
    EXPECT_GE(Took, std::chrono::milliseconds(300));
    EXPECT_LT(Took, std::chrono::seconds(3));
    EXPECT_TRUE(Names(Folder()).empty()) << "the request was left behind";
    // No folder to ask in: no request anywhere.
    EXPECT_FALSE(AskRunningGameToShow("", 100));
}

// The running game takes requests only: none of the player's files, nor a folder of a
// request's name.
TEST_F(TFolderHoldTest, OnlyRequestsAreTaken) {
    const std::vector<std::string> Kept = {"mox.lock",
                                           "save.sav",
                                           "hscore.sav",
                                           "mox.show.abc",
                                           "mox.show.0000000000000000000000001",
                                           "mox.show.00000000000000000000000g",
                                           "mox.show.00000000000000000000000"};
    for (const std::string &Name : Kept)
        WriteFile(Name, "x");
    fs::create_directory(Folder() / "mox.show.000000000000000000000002");
    EXPECT_FALSE(TakeShowRequests(Dir()));
    WriteFile("mox.show.00000000000000000000abcd", "");
    EXPECT_TRUE(TakeShowRequests(Dir()));
    std::vector<std::string> Left = Kept;
    Left.push_back("mox.show.000000000000000000000002");
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Names(Folder()), Left);
}
