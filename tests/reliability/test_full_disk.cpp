// Failing writes (a full disk, a missing folder, a directory in the way) report the message the
// player's error box shows ("Stream write error", or "Unable to create file" with its path) and
// leave save.sav and hscore.sav byte for byte as they were.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "ModelTest.h"
#include "Platform.h"

using namespace MoxTest;
namespace fs = std::filesystem;

namespace {

struct TGameFolder : TScratchGameTest {
    std::string OldSave;

    void SetUp() override {
        TScratchGameTest::SetUp();
        TSaveHeader H;
        H.Points = 17;
        OldSave = SaveBytes(H, std::string(300, '\x10'));
        WriteAll(Scratch.Path() / "save.sav", OldSave);
        WriteAll(Scratch.Path() / "hscore.sav", OldHighScore);
    }

    void ExpectFolderAsBefore() {
        EXPECT_EQ(ReadAll(Scratch.Path() / "save.sav"), OldSave);
        EXPECT_EQ(ReadAll(Scratch.Path() / "hscore.sav"), OldHighScore);
        int Entries = 0;
        for (const auto &E : fs::directory_iterator(Scratch.Path())) {
            (void)E;
            ++Entries;
        }
        EXPECT_EQ(Entries, 2) << "a temporary file was left behind";
    }
};

// Runs ABody in a child whose files may grow to ALimit bytes; the child's what() comes back.
std::string MessageUnderFileSizeLimit(rlim_t ALimit, const std::function<void()> &ABody) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return "pipe failed";
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Pipe[0]);
        signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing the process
        const rlimit Limit{ALimit, ALimit};
        std::string Message = "no error";
        if (setrlimit(RLIMIT_FSIZE, &Limit) != 0)
            Message = "setrlimit failed";
        else
            try {
                ABody();
            } catch (const std::exception &E) {
                Message = E.what();
            }
        const ssize_t Written = write(Pipe[1], Message.data(), Message.size());
        _exit(Written == ssize_t(Message.size()) ? 0 : 1);
    }
    close(Pipe[1]);
    std::string Message;
    char Buffer[256];
    for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Message.append(Buffer, size_t(N));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    return Message;
}

} // namespace

TEST_F(TGameFolder, SaveIntoAFullDiskFailsAndKeepsBothFiles) {
    // Limits below the header, inside the cells, and one byte short of the whole game.
    for (rlim_t Limit :
         {rlim_t(0), rlim_t(20), rlim_t(4096), rlim_t(MoxSave::HeaderSize + 100000 - 1)}) {
        const std::string Message = MessageUnderFileSizeLimit(Limit, [this] {
            TBombMatrix M(5);
            TMemoryStream S(SaveBytes({}, std::string(100000, '\x10')));
            M.LoadFromStream(S);
            M.SaveToFile(Scratch.File("save.sav"));
        });
        EXPECT_EQ(Message, "Stream write error") << "limit " << Limit;
        ExpectFolderAsBefore();
    }
}

TEST_F(TGameFolder, HighScoreIntoAFullDiskFailsAndKeepsBothFiles) {
    const std::string Message = MessageUnderFileSizeLimit(4, [] {
        TBombMatrix M(5);
        TSaveHeader H;
        H.Points = 1000;
        TMemoryStream S(SaveBytes(H, std::string(9, '\x10')));
        M.LoadFromStream(S);
        M.OpenCell(0, 0); // the high score rises from 42 to over 1000: a new value to write
        if (M.GetPoints(1) <= 1000)
            throw std::runtime_error("high score did not rise");
        M.Destroy();
    });
    EXPECT_EQ(Message, "Stream write error");
    ExpectFolderAsBefore();
}

TEST_F(TGameFolder, MissingFolderNamesTheTarget) {
    const std::string Missing = Scratch.Dir() + "gone" + "/";
    TBombMatrix M(5);
    EXPECT_EQ(M.GetPoints(1), 42);
    try {
        M.SaveToFile(Missing + "save.sav");
        FAIL() << "no error";
    } catch (const EMoxError &E) {
        EXPECT_EQ(std::string(E.what()), "Unable to create file \"" + Missing + "save.sav\"");
    }
    SetExecutableDirForTesting(Missing);
    try {
        M.Destroy();
        FAIL() << "no error";
    } catch (const EMoxError &E) {
        EXPECT_EQ(std::string(E.what()), "Unable to create file \"" + Missing + "hscore.sav\"");
    }
    // A missing folder has no high score to read: a new model starts from 0.
    TBombMatrix Fresh(5);
    EXPECT_EQ(Fresh.GetPoints(1), 0);
    EXPECT_FALSE(fs::exists(PathFromUtf8(Missing)));
    ExpectFolderAsBefore();
}

// Where permissions cannot stop root: a directory named like the target, and a file where the
// folder should be.
TEST_F(TGameFolder, DirectoryInTheWayOrFileAsFolder) {
    fs::create_directory(Scratch.Path() / "taken.sav");
    WriteAll(Scratch.Path() / "taken.sav" / "inside", "x");
    TBombMatrix M(5);
    M.OpenCell(0, 0);
    const std::string Target = Scratch.File("taken.sav");
    try {
        M.SaveToFile(Target);
        FAIL() << "no error";
    } catch (const EMoxError &E) {
        EXPECT_EQ(std::string(E.what()), "Unable to create file \"" + Target + "\"");
    }
    EXPECT_EQ(ReadAll(Scratch.Path() / "taken.sav" / "inside"), "x");

    const std::string UnderFile = Scratch.File("save.sav") + "/save.sav";
    try {
        M.SaveToFile(UnderFile);
        FAIL() << "no error";
    } catch (const EMoxError &E) {
        EXPECT_EQ(std::string(E.what()), "Unable to create file \"" + UnderFile + "\"");
    }
    fs::remove_all(Scratch.Path() / "taken.sav");
    ExpectFolderAsBefore();
}
#endif
