// The two game files: exact bytes, hand-built files, failures that lose nothing, and the folder
// they live in.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "FileStream.h"
#include "GameFiles.h"
#include "ModelTest.h"

using namespace MoxTest;

namespace {

class TFilesTest : public TModelTest {};

// Every file name in the folder, to see that no temporary file was left behind.
std::vector<std::string> Listing(const fs::path &AFolder) {
    std::vector<std::string> Names;
    for (const auto &Entry : fs::directory_iterator(AFolder))
        Names.push_back(Utf8(Entry.path().filename()));
    std::sort(Names.begin(), Names.end());
    return Names;
}

} // namespace

// Byte by byte, not from SaveLayout.h: the files players have must keep loading.
TEST_F(TFilesTest, AFreshModelSaves39BytesInTheFileLayout) {
    TBombMatrix Matrix(6);
    const uint8_t Centre = Matrix.GetCell(0, 0);
    Matrix.SaveToFile(FileName("save.sav"));
    const std::string Bytes = ReadFile("save.sav");
    ASSERT_EQ(Bytes.size(), 39u);
    EXPECT_EQ(Bytes.substr(0, 8), "mox_save");
    EXPECT_EQ(Bytes.substr(8, 2), std::string("\0\0", 2));
    EXPECT_EQ(Bytes.substr(10, 8), LE<int64_t>(0));
    EXPECT_EQ(Bytes.substr(18, 4), LE<int32_t>(0));
    EXPECT_EQ(Bytes.substr(22, 4), LE<int32_t>(0));
    EXPECT_EQ(Bytes.substr(26, 4), LE<int32_t>(6));
    EXPECT_EQ(Bytes.substr(30, 8), LE<int64_t>(1));
    EXPECT_EQ(uint8_t(Bytes[38]), Centre);
    EXPECT_EQ(Listing(Folder()), std::vector<std::string>{"save.sav"});
}

TEST_F(TFilesTest, EveryFieldLandsAtItsOffset) {
    // Distinct values in every byte of every field: a swapped or shifted field shows.
    const TSaveHeader Header{.Points = 0x0102030405060708,
                             .FlagCount = -0x0A0B0C0D,
                             .OpenCount = 0x11121314,
                             .BombRatio = 7};
    std::string Cells;
    for (int I = 0; I < 3000; ++I)
        Cells += char(std::string("\x00\x01\x10\x11\x20\x21", 6)[size_t(I % 6)]);
    const std::string Bytes = SaveBytes(Header, Cells);
    WriteFile("in.sav", Bytes);
    TBombMatrix Matrix(4);
    Matrix.LoadFromFile(FileName("in.sav"));
    EXPECT_EQ(Matrix.GetPoints(0), 0x0102030405060708);
    EXPECT_EQ(Matrix.GetFlagCount(), -0x0A0B0C0D);
    EXPECT_EQ(Matrix.GetOpenCount(), 0x11121314);
    EXPECT_EQ(Matrix.GetBombRatio(), 7);
    EXPECT_EQ(Matrix.GetCellCount(), 3000);
    EXPECT_FALSE(Matrix.IsFirstOpen());
    Matrix.SaveToFile(FileName("out.sav"));
    EXPECT_EQ(ReadFile("out.sav"), Bytes);
}

TEST_F(TFilesTest, ASavedGameComesBackWholeInTheNextModel) {
    std::string Saved;
    {
        TBombMatrix Matrix(3);
        Matrix.OpenCell(2, -1);
        Matrix.ToggleFlag(20, 20);
        Matrix.CountBombs(-30, 5);
        Matrix.SaveToFile(FileName("save.sav"));
        Saved = Snapshot(Matrix);
        Matrix.Destroy();
    }
    SetTickCountForTesting(99);
    TBombMatrix Next(7);
    Next.LoadFromFile(FileName("save.sav"));
    // Same cells, points, counters and ratio; the high score came through hscore.sav.
    EXPECT_EQ(Snapshot(Next), Saved);
    EXPECT_FALSE(Next.IsFirstOpen());
    EXPECT_GT(Next.GetPoints(1), 0);
    EXPECT_EQ(Next.GetPoints(1), Next.GetPoints(0));
}

TEST_F(TFilesTest, HandBuiltSavesLoadWholeOrNotAtAll) {
    const std::string Cells = FieldCells({{{2, 2}, 0x21}, {{0, 0}, 0x00}});
    const std::string Good =
        SaveBytes({.Points = 77, .FlagCount = 1, .OpenCount = 1, .BombRatio = 3}, Cells);
    struct TCase {
        const char *Name;
        std::string Bytes;
        const char *Error; // "" when the load passes without an error
        bool Loads;
    };
    const TCase Cases[] = {
        {"the whole file", Good, "", true},
        {"empty", "", "Stream read error", false},
        {"ends inside the version", Good.substr(0, 9), "Stream read error", false},
        {"magic in other letter case", "Mox_save" + Good.substr(8), "", false},
        {"magic with a zero byte", std::string("mox_sav\0", 8) + Good.substr(8), "", false},
        {"version 1", SaveBytes({.Version = MoxSave::Version + 1}, Cells), "", false},
        {"version 1, nothing after it",
         SaveBytes({.Version = MoxSave::Version + 1}, Cells).substr(0, MoxSave::PointsField.Offset),
         "", false},
        {"ends after the version", Good.substr(0, 10), "Stream read error", false},
        {"ends inside the count", Good.substr(0, 34), "Stream read error", false},
        {"ends among the cells", Good.substr(0, Good.size() - 1), "Stream read error", false},
        {"negative cell count", SaveBytes({}, -1, Cells), "Invalid cell count in saved game",
         false},
        {"cell count beyond the limit", SaveBytes({}, (int64_t(1) << 31) + 1, ""),
         "Invalid cell count in saved game", false},
        {"most negative cell count", SaveBytes({}, INT64_MIN, ""),
         "Invalid cell count in saved game", false},
        {"the largest count, no cells", SaveBytes({}, int64_t(1) << 31, "\x10\x10"),
         "Stream read error", false},
        {"no cells at all", SaveBytes({.Points = 5}, ""), "", true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile("save.sav", C.Bytes);
        TBombMatrix Matrix(4);
        Matrix.ToggleFlag(1, 1);
        const std::string Before = Snapshot(Matrix);
        bool Taken = false;
        EXPECT_EQ(ErrorOf([&] { Taken = Matrix.LoadFromFile(FileName("save.sav")); }), C.Error);
        // The window keeps a save.sav aside unless it was taken: passed over is not taken.
        EXPECT_EQ(Taken, C.Loads);
        if (C.Loads) {
            TMemoryStream Saved;
            Matrix.SaveToStream(Saved);
            EXPECT_EQ(Saved.Bytes(), C.Bytes);
            EXPECT_FALSE(Matrix.IsFirstOpen());
        } else {
            // Loading is all or nothing: a refused file leaves every field as it was.
            EXPECT_EQ(Snapshot(Matrix), Before);
        }
        EXPECT_EQ(Matrix.CellAtIndex(Matrix.GetCellCount()), TBombMatrix::CellBeyond);
    }
}

// A game of ours has a ratio of 2 to 7 (a typed density gives 2). Any other is refused before a
// single cell is read, so that no click can flood for minutes, and the model stays as it was.
TEST_F(TFilesTest, ASavedRatioNoGameOfOursHasIsRefused) {
    for (const int32_t Ratio : {1, 0, -1, 8, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(Ratio);
        TBombMatrix Matrix(5);
        const std::string Before = Snapshot(Matrix);
        WriteFile("save.sav", SaveBytes({.BombRatio = Ratio}, std::string(3, '\x10')));
        EXPECT_EQ(ErrorOf([&] { Matrix.LoadFromFile(FileName("save.sav")); }),
                  "Invalid bomb ratio in saved game");
        EXPECT_EQ(Snapshot(Matrix), Before);
    }
    for (const int32_t Ratio : {2, 3, 7}) {
        TBombMatrix Matrix(5);
        WriteFile("save.sav", SaveBytes({.BombRatio = Ratio}, std::string(3, '\x10')));
        EXPECT_TRUE(Matrix.LoadFromFile(FileName("save.sav")));
        EXPECT_EQ(Matrix.GetBombRatio(), Ratio);
    }
}

TEST_F(TFilesTest, AMissingSaveOrADirectoryOfThatNameLeavesTheModelAlone) {
    TBombMatrix Matrix(5);
    const std::string Before = Snapshot(Matrix);
    EXPECT_FALSE(Matrix.LoadFromFile(FileName("save.sav")));
    fs::create_directory(Folder() / "dir.sav");
    EXPECT_FALSE(Matrix.LoadFromFile(FileName("dir.sav")));
    EXPECT_EQ(Snapshot(Matrix), Before);
}

TEST_F(TFilesTest, TheHighScoreIsTheFilesFirst8BytesOrZero) {
    struct TCase {
        const char *Name;
        std::string Bytes; // "dir" makes a directory of that name
        int64_t HighScore;
    };
    const TCase Cases[] = {
        {"missing", "", 0},
        {"a directory", "dir", 0},
        {"8 bytes", LE<int64_t>(123456789012345), 123456789012345},
        {"negative", LE<int64_t>(-42), -42},
        {"12 bytes", LE<int64_t>(4242) + "\x01\x02\x03\x04", 4242},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::error_code Ignored;
        fs::remove_all(Folder() / "hscore.sav", Ignored);
        if (C.Bytes == "dir")
            fs::create_directory(Folder() / "hscore.sav");
        else if (!C.Bytes.empty())
            WriteFile("hscore.sav", C.Bytes);
        TBombMatrix Matrix(5);
        EXPECT_EQ(Matrix.GetPoints(1), C.HighScore);
        EXPECT_EQ(Matrix.GetPoints(0), 0);
    }
}

TEST_F(TFilesTest, AShortHighScoreFileFailsOnceAndIsWrittenWhole) {
    for (const size_t Length : {size_t(0), size_t(3), size_t(5), size_t(7)}) {
        SCOPED_TRACE(Length);
        const std::string Full = LE<int64_t>(0x0807060504030201);
        WriteFile("hscore.sav", Full.substr(0, Length));
        EXPECT_EQ(ErrorOf([] { TBombMatrix Matrix(5); }), "Stream read error");
        // The bytes that could be read are kept, the others are 0.
        const std::string Expected = Full.substr(0, Length) + std::string(8 - Length, '\0');
        EXPECT_EQ(ReadFile("hscore.sav"), Expected);
        TBombMatrix Matrix(5);
        EXPECT_EQ(uint64_t(Matrix.GetPoints(1)),
                  uint64_t(0x0807060504030201) & ((uint64_t(1) << (8 * Length)) - 1));
    }
}

TEST_F(TFilesTest, TheHighScoreCarriesOverToTheNextModel) {
    {
        TBombMatrix Matrix(3);
        Matrix.OpenCell(0, 0);
        ASSERT_GT(Matrix.GetPoints(1), 0);
        Matrix.Destroy();
        TBombMatrix Next(3);
        EXPECT_EQ(Next.GetPoints(1), Matrix.GetPoints(1));
        EXPECT_EQ(Next.GetPoints(0), 0);
    }
    EXPECT_EQ(Listing(Folder()), std::vector<std::string>{"hscore.sav"});
}

TEST_F(TFilesTest, AFailedSaveLeavesTheOldFileAndNamesTheTarget) {
    TBombMatrix Matrix(5);
    Matrix.OpenCell(0, 0);
    WriteFile("save.sav", "the old game");
    fs::create_directory(Folder() / "taken");
    struct TCase {
        const char *Name;
        std::string Target;
    };
    const TCase Cases[] = {
        {"missing folder", FileName("missing") + "/save.sav"},
        {"target is a directory", FileName("taken")},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { Matrix.SaveToFile(C.Target); }),
                  "Unable to create file \"" + C.Target + "\"");
    }
    EXPECT_TRUE(fs::is_directory(Folder() / "taken"));
    // A write that fails part-way through leaves the old file as it was, and no temporary file.
    const std::string Target = FileName("save.sav");
    EXPECT_EQ(ErrorOf([&] {
                  WriteFileReplacing(Target, [](TStream &AStream) {
                      AStream.WriteBuffer("new", 3);
                      throw EWriteError();
                  });
              }),
              "Stream write error");
    EXPECT_EQ(ReadFile("save.sav"), "the old game");
    EXPECT_EQ(Listing(Folder()), (std::vector<std::string>{"save.sav", "taken"}));
    // A save that succeeds replaces it.
    Matrix.SaveToFile(Target);
    EXPECT_EQ(ReadFile("save.sav").size(), MoxSave::HeaderSize + size_t(Matrix.GetCellCount()));
}

TEST_F(TFilesTest, AFailedDestroyKeepsTheModelUsable) {
    TBombMatrix Matrix(5);
    Matrix.OpenCell(0, 0);
    fs::create_directory(Folder() / "hscore.sav");
    const std::string Before = Snapshot(Matrix);
    EXPECT_EQ(ErrorOf([&] { Matrix.Destroy(); }),
              "Unable to create file \"" + FileName("hscore.sav") + "\"");
    EXPECT_EQ(Snapshot(Matrix), Before);
    Matrix.OpenCell(30, 30);
    Matrix.ToggleFlag(-30, 30);
    fs::remove(Folder() / "hscore.sav");
    Matrix.Destroy();
    EXPECT_EQ(ReadFile("hscore.sav"), LE<int64_t>(Matrix.GetPoints(1)));
}

TEST_F(TFilesTest, AFolderWithUmlautsWorks) {
    UseSubfolder("Spielstände äöüß");
    {
        TBombMatrix Matrix(4);
        Matrix.OpenCell(0, 0);
        Matrix.SaveToFile(Dir() + "save.sav");
        Matrix.Destroy();
    }
    TBombMatrix Matrix(4);
    EXPECT_GT(Matrix.GetPoints(1), 0);
    Matrix.LoadFromFile(Dir() + "save.sav");
    EXPECT_EQ(Matrix.GetPoints(0), Matrix.GetPoints(1));
    EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(Dir() + "hscore.sav")));
}

TEST(ExecutableDir, IsTheFolderOfThisTestProgram) {
    SetExecutableDirForTesting("");
    const std::string Dir = ExecutableDir();
    ASSERT_FALSE(Dir.empty());
    EXPECT_TRUE(Dir.back() == '/' || Dir.back() == '\\');
    const fs::path Folder = PathFromUtf8(Dir);
    EXPECT_TRUE(fs::is_directory(Folder));
    EXPECT_TRUE(fs::exists(Folder / "test_model") || fs::exists(Folder / "test_model.exe"));
}

TEST(MemoryStream, AShortReadFailsAndConsumesNothing) {
    TMemoryStream Stream(std::string("abcde"));
    char Buffer[8] = {};
    Stream.ReadBuffer(Buffer, 2);
    EXPECT_EQ(ErrorOf([&] { Stream.ReadBuffer(Buffer, 4); }), "Stream read error");
    Stream.ReadBuffer(Buffer, 3);
    EXPECT_EQ(std::string(Buffer, 3), "cde");
    EXPECT_EQ(ErrorOf([&] { Stream.ReadBuffer(Buffer, 1); }), "Stream read error");
}

// Each kept copy gets the next free name; none is ever replaced, the newest has the highest number.
TEST_F(TFilesTest, KeptCopiesNeverReplaceOneAnother) {
    const std::vector<std::pair<std::string, std::string>> Rounds = {
        {"first", "save.sav.bak"}, {"second", "save.sav.bak.2"}, {"third", "save.sav.bak.3"}};
    for (const auto &[Bytes, Kept] : Rounds) {
        WriteFile("save.sav", Bytes);
        EXPECT_EQ(KeepAside(FileName("save.sav")), FileName(Kept));
    }
    for (const auto &[Bytes, Kept] : Rounds)
        EXPECT_EQ(ReadFile(Kept), Bytes);
    EXPECT_EQ(Listing(Folder()),
              (std::vector<std::string>{"save.sav.bak", "save.sav.bak.2", "save.sav.bak.3"}));
    // Nothing to keep: the error names the file and nothing changes.
    EXPECT_EQ(ErrorOf([&] { KeepAside(FileName("save.sav")); }),
              "Unable to create file \"" + FileName("save.sav") + "\"");
    EXPECT_EQ(Listing(Folder()).size(), 3u);
}

// Both game files follow the data folder; the executable's folder is where tiles are read.
TEST_F(TFilesTest, BothGameFilesLiveInTheDataFolder) {
    UseSubfolder("data");
    const std::string Data = Dir();
    SetExecutableDirForTesting(Utf8(Folder()));
    SetDataDirForTesting(Data);
    {
        TBombMatrix Matrix(5);
        Matrix.OpenCell(0, 0);
        Matrix.SaveToFile(DataDir() + "save.sav");
        Matrix.Destroy();
    }
    TBombMatrix Next(5);
    SetDataDirForTesting("");
    EXPECT_GT(Next.GetPoints(1), 0) << "the high score was read back from the data folder";
    EXPECT_EQ(Listing(PathFromUtf8(Data)), (std::vector<std::string>{"hscore.sav", "save.sav"}));
    EXPECT_EQ(Listing(Folder()), std::vector<std::string>{"data"});
}

// Two copies of the game in one folder: the one that closes last must not lower the high score
// the other wrote meanwhile; its own higher score still wins.
TEST_F(TFilesTest, TheHighScoreWrittenIsTheLargerOfTheGamesAndTheFiles) {
    struct TCase {
        int64_t OnDisk;
        int64_t Expected; // 0 stands for the closing game's own score
    } const Cases[] = {{1000000, 1000000}, {-5, 0}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.OnDisk);
        TBombMatrix Late(5);
        Late.OpenCell(0, 0);
        std::string Bytes(8, '\0');
        for (int I = 0; I < 8; ++I)
            Bytes[size_t(I)] = char(uint64_t(C.OnDisk) >> (8 * I));
        WriteFile("hscore.sav", Bytes);
        Late.Destroy();
        const int64_t Expected = C.Expected != 0 ? C.Expected : Late.GetPoints(1);
        ASSERT_GT(Late.GetPoints(1), 0);
        EXPECT_EQ(TBombMatrix(5).GetPoints(1), Expected);
    }
}

#ifndef _WIN32
// Saving replaces a file by a new one: it keeps the old one's permission bits, whatever the umask.
TEST_F(TFilesTest, ASavedFileKeepsTheOldOnesMode) {
    for (const fs::perms Mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        SCOPED_TRACE(int(Mode));
        for (const char *Name : {"save.sav", "hscore.sav"}) {
            WriteFile(Name, std::string(8, '\0'));
            fs::permissions(PathFromUtf8(FileName(Name)), Mode);
        }
        TBombMatrix Matrix(5);
        Matrix.SaveToFile(FileName("save.sav"));
        Matrix.Destroy();
        for (const char *Name : {"save.sav", "hscore.sav"})
            EXPECT_EQ(fs::status(PathFromUtf8(FileName(Name))).permissions(), Mode) << Name;
    }
}
#endif

// Where each game file is read from: the data folder, unless it lacks that file while the
// executable's folder has it (a game folder that turned read-only, saves from before in it). A
// high score already written to the data folder does not hide the field beside the executable.
TEST_F(TFilesTest, EachGameFileIsReadBesideTheExecutableOnlyWhileTheDataFolderLacksIt) {
    struct TCase {
        std::vector<std::string> InData, InProgram;
        bool SaveFromProgram, HighScoreFromProgram;
    } const Cases[] = {
        {{}, {}, false, false},
        {{}, {"save.sav"}, true, false},
        {{}, {"hscore.sav"}, false, true},
        {{}, {"save.sav", "hscore.sav"}, true, true},
        {{"hscore.sav"}, {"save.sav", "hscore.sav"}, true, false},
        {{"save.sav"}, {"save.sav", "hscore.sav"}, false, true},
        {{"save.sav", "hscore.sav"}, {"save.sav", "hscore.sav"}, false, false},
        {{"save.sav", "hscore.sav"}, {}, false, false},
    };
    int Round = 0;
    for (const TCase &C : Cases) {
        SCOPED_TRACE(Round);
        const std::string Data =
            Dir() + "data" + std::to_string(Round) + char(fs::path::preferred_separator);
        const std::string Program =
            Dir() + "program" + std::to_string(Round++) + char(fs::path::preferred_separator);
        fs::create_directory(PathFromUtf8(Data));
        fs::create_directory(PathFromUtf8(Program));
        for (const std::string &Name : C.InData)
            WriteAll(PathFromUtf8(Data + Name), "x");
        for (const std::string &Name : C.InProgram)
            WriteAll(PathFromUtf8(Program + Name), "x");
        EXPECT_EQ(ChooseReadDir(Data, Program, "save.sav"), C.SaveFromProgram ? Program : Data);
        EXPECT_EQ(ChooseReadDir(Data, Program, "hscore.sav"),
                  C.HighScoreFromProgram ? Program : Data);
        // One folder for both, or none at all for writing: never the current folder.
        EXPECT_EQ(ChooseReadDir(Program, Program, "save.sav"), Program);
        const bool SaveInProgram =
            std::find(C.InProgram.begin(), C.InProgram.end(), "save.sav") != C.InProgram.end();
        EXPECT_EQ(ChooseReadDir("", Program, "save.sav"), SaveInProgram ? Program : "");
    }
}

// A high score beside a read-only executable is read there, written to the data folder, and read
// from the data folder from then on; the file beside the executable is never written.
TEST_F(TFilesTest, AHighScoreBesideTheExecutableMovesOnToTheDataFolder) {
    UseSubfolder("data");
    const std::string Data = Dir();
    SetExecutableDirForTesting(Utf8(Folder()));
    SetDataDirForTesting(Data);
    const std::string Program = ExecutableDir();
    WriteAll(PathFromUtf8(Program + "hscore.sav"), LE<int64_t>(9000));
    WriteAll(PathFromUtf8(Program + "save.sav"), "x");
    {
        TBombMatrix Matrix(5);
        EXPECT_EQ(Matrix.GetPoints(1), 9000);
        EXPECT_EQ(SaveFileReadPath(), Program + "save.sav");
        Matrix.Destroy();
    }
    EXPECT_EQ(ReadAll(PathFromUtf8(Data + "hscore.sav")), LE<int64_t>(9000));
    WriteAll(PathFromUtf8(Program + "hscore.sav"), LE<int64_t>(1));
    EXPECT_EQ(TBombMatrix(5).GetPoints(1), 9000) << "read from the data folder once it has a file";
    EXPECT_EQ(SaveFileReadPath(), Program + "save.sav")
        << "the field until the data folder has one";
    SetDataDirForTesting("");
}

#ifndef _WIN32
// The installed game's rule keeps the game files in the player's folder even where the program's
// folder is writable (root); the portable rule keeps them beside the program. Without a player's
// folder the installed game has no folder at all, and saving names the file and writes nothing.
TEST_F(TFilesTest, TheInstalledGameKeepsItsFilesInThePlayersFolderWhoeverRunsIt) {
    const std::string Program = Dir();
    const std::string Home = Utf8(Folder() / "home");
    const std::string Blocked = Utf8(Folder() / "blocked");
    WriteFile("blocked", "a file where a folder would be");
    struct TEnv {
        const char *Name;
        std::optional<std::string> Old;
        explicit TEnv(const char *AName) : Name(AName) {
            if (const char *Value = std::getenv(AName))
                Old = Value;
        }
        ~TEnv() { Old ? setenv(Name, Old->c_str(), 1) : unsetenv(Name); }
    } const KeepHome("HOME"), KeepXdg("XDG_DATA_HOME");
    struct TCase {
        const char *Name;
        std::optional<std::string> HomeVar, XdgVar;
        TDataRule Rule;
        std::string Expected;
        bool Made;
    } const Cases[] = {
        {"portable", Home, std::nullopt, TDataRule::BesideExecutableFirst, Program, false},
        {"installed", Home, std::nullopt, TDataRule::PlayerFolder,
         Home + "/.local/share/mox-sprengflur/", true},
        {"installed, XDG_DATA_HOME", Home, Home + "/xdg", TDataRule::PlayerFolder,
         Home + "/xdg/mox-sprengflur/", true},
        {"installed, folder cannot be made", Home, Blocked, TDataRule::PlayerFolder,
         Blocked + "/mox-sprengflur/", false},
        {"installed, no player's folder named", std::nullopt, std::nullopt, TDataRule::PlayerFolder,
         "", false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        C.HomeVar ? setenv("HOME", C.HomeVar->c_str(), 1) : unsetenv("HOME");
        C.XdgVar ? setenv("XDG_DATA_HOME", C.XdgVar->c_str(), 1) : unsetenv("XDG_DATA_HOME");
        const std::string Chosen = ChooseDataDir(Program, C.Rule);
        EXPECT_EQ(Chosen, C.Expected);
        EXPECT_EQ(fs::is_directory(PathFromUtf8(Chosen)), C.Made || Chosen == Program);
        // Each folder made on the way is the player's alone, as the XDG base directory rules
        // ask: other users of the machine can neither read the saves nor open the lock.
        if (C.Made) {
            for (fs::path Made = PathFromUtf8(Chosen).parent_path();
                 Made != Folder() && Made.has_relative_path(); Made = Made.parent_path())
                EXPECT_EQ(fs::status(Made).permissions(), fs::perms::owner_all) << Utf8(Made);
        }
        if (C.Rule == TDataRule::PlayerFolder && !C.Made) {
            TBombMatrix Matrix(5);
            EXPECT_EQ(ErrorOf([&] { Matrix.SaveToFile(Chosen + "save.sav"); }),
                      "Unable to create file \"" + Chosen + "save.sav\"");
        }
        fs::remove_all(PathFromUtf8(Home));
    }
    EXPECT_EQ(Listing(Folder()), std::vector<std::string>{"blocked"})
        << "nothing beside the program";
}
#endif
