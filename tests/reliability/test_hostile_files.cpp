// Game files as a hostile or unlucky player leaves them: FIFOs, unreadable files, planted links,
// file-size limits, leftovers of killed saves and folders the game may not write into.
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "BombMatrix.h"
#include "FileStream.h"
#include "GameFiles.h"
#include "ModelTest.h"
#include "Platform.h"
#include "TemporaryName.h"

using namespace MoxTest;
namespace fs = std::filesystem;

namespace {

struct TChild {
    // The what() of the error the body threw, or what the body returned.
    std::string Result;
    // How the child ended: exited normally with 0, or the signal that ended it.
    bool Exited = false;
    int Signal = 0;
};

struct TChildOptions {
    // Runs as the user "nobody" when the tests run as root, so that permissions count.
    bool Unprivileged = false;
    std::optional<rlim_t> FileSizeLimit;
    // The child is ended by SIGALRM after this many seconds: a hang is a failure, not a stall.
    unsigned Timeout = 20;
};

// Runs ABody in a forked child with SIGXFSZ at its default (fatal) action, as a player's shell
// leaves it; process-wide changes (user, limits, environment) end with the child.
TChild InChild(const TChildOptions &AOptions, const std::function<std::string()> &ABody) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return {"pipe failed", false, 0};
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Pipe[0]);
        signal(SIGXFSZ, SIG_DFL);
        alarm(AOptions.Timeout);
        std::string Result;
        if (AOptions.Unprivileged && geteuid() == 0) {
            const passwd *Nobody = getpwnam("nobody");
            if (Nobody == nullptr || setgid(Nobody->pw_gid) != 0 || setuid(Nobody->pw_uid) != 0)
                Result = "cannot become nobody";
        }
        if (AOptions.FileSizeLimit) {
            const rlimit Limit{*AOptions.FileSizeLimit, *AOptions.FileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &Limit) != 0)
                Result = "setrlimit failed";
        }
        if (Result.empty()) {
            try {
                Result = ABody();
            } catch (const std::exception &E) {
                Result = E.what();
            }
        }
        const ssize_t Written = write(Pipe[1], Result.data(), Result.size());
        _exit(Written == ssize_t(Result.size()) ? 0 : 1);
    }
    close(Pipe[1]);
    TChild Child;
    char Buffer[256];
    for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Child.Result.append(Buffer, size_t(N));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Child.Exited = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    Child.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
    return Child;
}

// The id of a process that has ended and been reaped: no process runs under it now.
uint32_t EndedProcessId() {
    const pid_t Pid = fork();
    if (Pid == 0)
        _exit(0);
    waitpid(Pid, nullptr, 0);
    return uint32_t(Pid);
}

std::vector<std::string> Names(const fs::path &AFolder) {
    std::vector<std::string> Out;
    for (const auto &E : fs::directory_iterator(AFolder))
        Out.push_back(E.path().filename().string());
    std::sort(Out.begin(), Out.end());
    return Out;
}

// A writer's temporary file for ATarget, made by CreateTemporaryFileFor in a forked process that
// then holds it open until killed; moved to the name AShownName first when that is not empty.
class THeldTemporary {
  public:
    THeldTemporary(const std::string &ATarget, const std::string &AShownName) {
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            close(Pipe[0]);
            std::string Name;
            std::FILE *File = CreateTemporaryFileFor(ATarget, Name);
            if (File != nullptr && !AShownName.empty()) {
                const std::string Shown = MoxPlatform::FolderOf(ATarget) + AShownName;
                Name = std::rename(Name.c_str(), Shown.c_str()) == 0 ? Shown : std::string();
            }
            if (File == nullptr)
                Name.clear();
            Name += '\n';
            if (write(Pipe[1], Name.data(), Name.size()) != ssize_t(Name.size()))
                _exit(1);
            pause();
            _exit(0);
        }
        close(Pipe[1]);
        char C;
        while (read(Pipe[0], &C, 1) == 1 && C != '\n')
            FName += C;
        close(Pipe[0]);
        EXPECT_FALSE(FName.empty()) << "the writer could not make its file";
    }
    ~THeldTemporary() { Kill(); }
    THeldTemporary(const THeldTemporary &) = delete;
    THeldTemporary &operator=(const THeldTemporary &) = delete;

    const std::string &Name() const { return FName; }

    // Ends the writer at once, as a crash would: the file stays behind, no longer held.
    void Kill() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        FPid = -1;
    }

  private:
    pid_t FPid = -1;
    std::string FName;
};

using THostileFiles = TScratchGameTest;

} // namespace

// A FIFO never makes the game wait for a writer: it is an error that names the file, and the
// FIFO is left where it is.
TEST_F(THostileFiles, AFifoNamedLikeAGameFileIsAnErrorAndNeverWaitedFor) {
    for (const std::string Name : {"save.sav", "hscore.sav"}) {
        SCOPED_TRACE(Name);
        const std::string Path = Scratch.File(Name);
        ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0);
        const TChild Child =
            InChild({.Unprivileged = false, .FileSizeLimit = {}, .Timeout = 10}, [&] {
                if (Name == "hscore.sav")
                    TBombMatrix M(5);
                else
                    TBombMatrix(5).LoadFromFile(Path);
                return std::string("no error");
            });
        EXPECT_TRUE(Child.Exited) << "signal " << Child.Signal;
        EXPECT_EQ(Child.Result, "Unable to open file \"" + Path + "\"");
        EXPECT_TRUE(fs::is_fifo(Path)) << "nothing was written in its place";
        fs::remove(Path);
    }
}

// Only a file too short is repaired; one that cannot be opened may hold a score worth keeping.
TEST_F(THostileFiles, AHighScoreThatCannotBeOpenedIsLeftAsItIs) {
    WriteAll(Scratch.Path() / "hscore.sav", OldHighScore);
    fs::permissions(Scratch.Path() / "hscore.sav", fs::perms::none);
    // The folder itself is open to all: a rewrite, if one were tried, would succeed.
    fs::permissions(Scratch.Path(), fs::perms::all);
    const TChild Child = InChild({.Unprivileged = true, .FileSizeLimit = {}, .Timeout = 20}, [] {
        TBombMatrix M(5);
        return std::string("no error");
    });
    EXPECT_TRUE(Child.Exited);
    EXPECT_EQ(Child.Result, "Unable to open file \"" + Scratch.File("hscore.sav") + "\"");
    fs::permissions(Scratch.Path() / "hscore.sav", fs::perms::owner_read);
    EXPECT_EQ(ReadAll(Scratch.Path() / "hscore.sav"), OldHighScore);
    EXPECT_EQ(Names(Scratch.Path()), std::vector<std::string>{"hscore.sav"});
}

// The names the game used to write (process id and a counter from 0) and any others: a link
// there leads the save nowhere outside its folder.
TEST_F(THostileFiles, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
    TScratchDir Outside;
    const fs::path Victim = Outside.Path() / "victim";
    WriteAll(Victim, "precious");
    for (const std::string Target : {"save.sav", "hscore.sav"})
        for (uint32_t Counter = 0; Counter < 256; ++Counter)
            fs::create_symlink(Victim, Scratch.Path() /
                                           TemporaryName(Target, uint32_t(getpid()), Counter, 8));
    {
        TBombMatrix M(5);
        M.OpenCell(0, 0);
        M.SaveToFile(Scratch.File("save.sav"));
        M.Destroy();
    }
    EXPECT_EQ(ReadAll(Victim), "precious");
    EXPECT_EQ(ReadAll(Scratch.Path() / "save.sav").substr(0, MoxSave::MagicField.Size),
              MoxSave::Magic);
    EXPECT_EQ(ReadAll(Scratch.Path() / "hscore.sav").size(), 8u);
}

// A clash at the random name means the next name: whatever holds the name (a link to a file,
// a link to nowhere, a file) is neither opened, followed nor changed.
TEST_F(THostileFiles, ATakenTemporaryNameIsPassedOverWithoutFollowingIt) {
    TScratchDir Outside;
    const fs::path Victim = Outside.Path() / "victim";
    WriteAll(Victim, "precious");
    const std::string Target = Scratch.File("save.sav");
    const auto NameFor = [&](uint64_t ARandom) {
        return TemporaryName(Target, uint32_t(getpid()), ARandom);
    };
    fs::create_symlink(Victim, NameFor(1));
    fs::create_symlink(Outside.Path() / "made-through-a-link", NameFor(2));
    WriteAll(NameFor(3), "someone's");
    const std::string Name = CreateTemporaryWithCountedNames(Target);
    ASSERT_FALSE(Name.empty());
    EXPECT_EQ(Name, NameFor(4));
    EXPECT_EQ(ReadAll(Name), "new");
    EXPECT_EQ(ReadAll(Victim), "precious");
    EXPECT_FALSE(fs::exists(Outside.Path() / "made-through-a-link"));
    EXPECT_EQ(ReadAll(NameFor(3)), "someone's");
    EXPECT_TRUE(fs::is_symlink(NameFor(1)));
}

// Under a file-size limit the big save fails as a write error instead of ending the process,
// and the close goes on: the high score is written and nothing temporary is left.
TEST_F(THostileFiles, AFileSizeLimitFailsTheSaveAndTheCloseGoesOn) {
    TSaveHeader H;
    H.Points = 17;
    const std::string OldSave = SaveBytes(H, std::string(300, '\x10'));
    WriteAll(Scratch.Path() / "save.sav", OldSave);
    WriteAll(Scratch.Path() / "hscore.sav", OldHighScore);
    const TChild Child =
        InChild({.Unprivileged = false, .FileSizeLimit = 4096, .Timeout = 20}, [this] {
            TBombMatrix M(5);
            TSaveHeader Big;
            Big.Points = 1000;
            TMemoryStream S(SaveBytes(Big, std::string(100000, '\x10')));
            M.LoadFromStream(S);
            M.OpenCell(0, 0); // the high score rises above 1000
            std::string Message = "saved";
            try {
                M.SaveToFile(Scratch.File("save.sav"));
            } catch (const std::exception &E) {
                Message = E.what();
            }
            M.Destroy();
            return Message;
        });
    EXPECT_TRUE(Child.Exited) << "signal " << Child.Signal;
    EXPECT_EQ(Child.Result, "Stream write error");
    EXPECT_EQ(ReadAll(Scratch.Path() / "save.sav"), OldSave);
    EXPECT_GT(GetField(ReadAll(Scratch.Path() / "hscore.sav"), MoxSave::HighScoreField), 1000);
    EXPECT_EQ(Names(Scratch.Path()), (std::vector<std::string>{"hscore.sav", "save.sav"}));
}

// Temporary files that no writer holds open go, whatever process id their name carries; those a
// writer holds stay, also when the id in their name is one this process cannot see (a copy in
// another pid namespace). Every other name stays. A link at a temporary name is removed itself,
// never what it points to; a FIFO there is never opened and stays, as does a folder.
TEST_F(THostileFiles, StaleTemporaryFilesGoAndLiveOnesStay) {
    TScratchDir Outside;
    WriteAll(Outside.Path() / "victim", "precious");
    const std::string Dead = Hex(EndedProcessId(), 8);
    const pid_t Running = fork();
    if (Running == 0) {
        pause();
        _exit(0);
    }
    const std::string Live = Hex(uint32_t(Running), 8);
    const std::vector<std::string> Unheld = {
        "save.sav.~" + Dead + "0123456789abcdef.tmp",
        "hscore.sav.~" + Dead + "00000003.tmp", // as the game wrote them before
        "save.sav.~" + Live + "0123456789abcdef.tmp",
        "hscore.sav.~" + Hex(getpid(), 8) + "0000000000000001.tmp",
    };
    std::vector<std::string> Kept = {
        "other.sav.~" + Dead + "0123456789abcdef.tmp",
        "save.sav.~" + Dead + "0123456789abcdeg.tmp",
        "save.sav.~" + Dead + "01234.tmp",
        "save.sav.bak",
        "save.sav",
    };
    for (const std::string &Name : Unheld)
        WriteAll(Scratch.Path() / Name, "x");
    for (const std::string &Name : Kept)
        WriteAll(Scratch.Path() / Name, "x");
    const std::string Link = "save.sav.~" + Dead + "fedcba9876543210.tmp";
    fs::create_symlink(Outside.Path() / "victim", Scratch.Path() / Link);
    const std::string Folder = "hscore.sav.~" + Dead + "fedcba9876543210.tmp";
    fs::create_directory(Scratch.Path() / Folder);
    const std::string Fifo = "hscore.sav.~" + Dead + "0000000000000005.tmp";
    ASSERT_EQ(mkfifo((Scratch.Path() / Fifo).c_str(), 0600), 0);

    // Held by writers in other processes, one under the name it made, one under a name with an
    // id that names no process here; and by this process, through another open file than the
    // cleanup's.
    THeldTemporary Elsewhere(Scratch.File("save.sav"), "");
    THeldTemporary Namespaced(Scratch.File("save.sav"),
                              "save.sav.~" + Dead + "00000000000000ff.tmp");
    std::string Own;
    std::FILE *OwnFile = CreateTemporaryFileFor(Scratch.File("hscore.sav"), Own);
    ASSERT_NE(OwnFile, nullptr);
    const std::vector<std::string> Held = {Elsewhere.Name(), Namespaced.Name(), Own};

    // In a child with a time limit: a FIFO opened for reading would wait for a writer forever.
    const TChild Cleanup = InChild({}, [&] {
        RemoveStaleTemporaryFiles(Scratch.Dir());
        return std::string("done");
    });
    EXPECT_TRUE(Cleanup.Exited) << "signal " << Cleanup.Signal;
    EXPECT_EQ(Cleanup.Result, "done");
    Kept.insert(Kept.end(), {Folder, Fifo});
    std::vector<std::string> Expected = Kept;
    for (const std::string &Name : Held)
        Expected.push_back(fs::path(Name).filename().string());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Names(Scratch.Path()), Expected);
    EXPECT_EQ(ReadAll(Outside.Path() / "victim"), "precious");
    EXPECT_TRUE(fs::is_fifo(Scratch.Path() / Fifo));

    // Once their writers have ended, without a chance to remove them, their files go as well.
    std::fclose(OwnFile);
    Elsewhere.Kill();
    Namespaced.Kill();
    kill(Running, SIGKILL);
    waitpid(Running, nullptr, 0);
    RemoveStaleTemporaryFiles(Scratch.Dir());
    std::sort(Kept.begin(), Kept.end());
    EXPECT_EQ(Names(Scratch.Path()), Kept);
}

// A cleanup that runs while a writer makes its file may lock and remove the file between its
// creation and the writer's lock. The writer must never be left with a file that has lost its
// name (its rename into place would fail at the end of the save); it takes another name.
TEST_F(THostileFiles, ACleanupRacingTheCreationNeverTakesTheWritersFile) {
    std::atomic<bool> Stop{false};
    std::atomic<int> Cleanups{0};
    std::thread Cleaner([&] {
        while (!Stop) {
            RemoveStaleTemporaryFiles(Scratch.Dir());
            ++Cleanups;
        }
    });
    int Lost = 0;
    for (int I = 0; I < 20000; ++I) {
        std::string Name;
        std::FILE *File = CreateTemporaryFileFor(Scratch.File("save.sav"), Name);
        ASSERT_NE(File, nullptr);
        struct stat Named {
        }, Open{};
        Lost += lstat(Name.c_str(), &Named) != 0 || fstat(fileno(File), &Open) != 0 ||
                Named.st_ino != Open.st_ino || Named.st_dev != Open.st_dev;
        std::fclose(File);
        fs::remove(Name);
    }
    Stop = true;
    Cleaner.join();
    EXPECT_GT(Cleanups.load(), 100) << "the cleanup hardly ran beside the writer";
    EXPECT_EQ(Lost, 0);
}

TEST_F(THostileFiles, TheExecutablesFolderKeepsTheGameFilesWhenItIsWritable) {
    EXPECT_EQ(ChooseDataDir(Scratch.Dir()), Scratch.Dir());
    EXPECT_TRUE(fs::is_empty(Scratch.Path())) << "the probe left something behind";
}

// A folder the player may not write into (an installed game): the files go to the player's
// data folder, made when missing; the executable's folder is left as it was.
TEST_F(THostileFiles, AnUnwritableExecutableFolderSendsTheGameFilesToThePlayersFolder) {
    const fs::path Program = Scratch.Path() / "program";
    const fs::path Player = Scratch.Path() / "player";
    fs::create_directories(Program);
    fs::create_directories(Player);
    fs::permissions(Program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(Player, fs::perms::all);
    const std::string ProgramDir = Utf8(Program) + "/";
    // Root writes anywhere: the child becomes nobody instead. Anyone else takes away the write
    // permission of its own folder.
    const bool AsRoot = geteuid() == 0;
    struct {
        const char *Xdg;
        std::string Expected;
    } const Cases[] = {
        {"xdg", Utf8(Player) + "/xdg/mox-sprengflur/"},
        {nullptr, Utf8(Player) + "/.local/share/mox-sprengflur/"},
        // A relative $XDG_DATA_HOME is ignored.
        {"relative", Utf8(Player) + "/.local/share/mox-sprengflur/"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Xdg ? C.Xdg : "(unset)");
        fs::remove_all(Player / ".local");
        const TChild Child =
            InChild({.Unprivileged = true, .FileSizeLimit = {}, .Timeout = 20}, [&] {
                if (!AsRoot)
                    fs::permissions(Program, fs::perms::owner_write, fs::perm_options::remove);
                setenv("HOME", Utf8(Player).c_str(), 1);
                if (C.Xdg == nullptr)
                    unsetenv("XDG_DATA_HOME");
                else
                    setenv("XDG_DATA_HOME",
                           std::string(C.Xdg) == "xdg" ? (Utf8(Player) + "/xdg").c_str() : C.Xdg,
                           1);
                const std::string Chosen = ChooseDataDir(ProgramDir);
                return Chosen + (fs::is_directory(PathFromUtf8(Chosen)) ? "" : " (missing)");
            });
        EXPECT_TRUE(Child.Exited);
        EXPECT_EQ(Child.Result, C.Expected);
        fs::permissions(Program, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_TRUE(fs::is_empty(Program)) << "the probe left something behind";
    }
}
#endif
