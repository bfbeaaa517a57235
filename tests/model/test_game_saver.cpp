// The writer of the game files without a window: the start, the autosave from a snapshot, the
// files of other copies, copies that save at the same moment, and failures told once.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Errors.h"
#include "GameSaver.h"
#include "ModelTest.h"
#include "SaveJournal.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace MoxTest;

namespace {

class TSaverTest : public TModelTest {
  protected:
    // Offers the game to the autosave and waits until that write has ended.
    static std::exception_ptr AutosaveAndWait(TGameSaver &ASaver, TBombMatrix &AMatrix) {
        std::exception_ptr Told = ASaver.Autosave(AMatrix);
        for (int I = 0; I < 2000 && ASaver.IsWriting(); ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(ASaver.IsWriting());
        return Told;
    }
    static std::string Bytes(const TBombMatrix &AMatrix) {
        TMemoryStream Stream;
        AMatrix.SaveToStream(Stream);
        return Stream.Bytes();
    }
    static std::string Message(const std::exception_ptr &AError) {
        return ErrorOf([&] { std::rethrow_exception(AError); });
    }
    // The game as the next start loads it: save.sav with the journal beside it.
    std::string OnDisk() const {
        TGameSaver Reader;
        TGameSaver::TReport Report;
        auto Game = Reader.Start(5, Report);
        EXPECT_TRUE(Report.Errors.empty());
        return Bytes(*Game);
    }
    std::vector<std::string> Kept(const std::string &AName) const {
        std::vector<std::string> Names;
        for (const auto &Entry : fs::directory_iterator(Folder()))
            if (Entry.path().filename().string().rfind(AName + ".bak", 0) == 0)
                Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }
};

} // namespace

// The autosave writes the game as it was when the window's thread took the snapshot, however
// the game changes while the thread writes: cells opened, flagged and made in every chunk.
TEST_F(TSaverTest, AnAutosaveWritesTheGameAsItWasWhenItWasOffered) {
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    ASSERT_TRUE(Report.Errors.empty());
    Matrix->GetCell(0, 2000); // about 2 million cells: two chunks
    Matrix->OpenCell(0, 0);
    const std::string Offered = Bytes(*Matrix);
    ASSERT_EQ(Saver.Autosave(*Matrix), nullptr);
    for (int32_t Y = -1000; Y <= 1000; Y += 37) {
        Matrix->ToggleFlag(3, Y);
        Matrix->OpenCell(-3, Y);
    }
    Matrix->GetCell(0, 2600); // a third chunk
    const std::string Changed = Bytes(*Matrix);
    ASSERT_NE(Changed, Offered);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    // The first write ended before the second was taken: the file holds one of the two games,
    // whole, and after one more round the newer one.
    EXPECT_TRUE(OnDisk() == Offered || OnDisk() == Changed);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_TRUE(OnDisk() == Changed);
    EXPECT_EQ(ReadFile("hscore.sav"), LE<int64_t>(Matrix->GetPoints(1)));
    EXPECT_EQ(Kept("save.sav"), std::vector<std::string>{});
}

// The snapshot shares the cells: the model's next writes copy only the chunks they touch, and
// the memory of the snapshot goes back once the autosave has written it.
TEST_F(TSaverTest, ASnapshotCopiesOnlyTheChunksThatChangeAfterIt) {
    const int64_t Before = MoxMemory::LiveChunks();
    TCellStore Store;
    ASSERT_TRUE(Store.Reserve(3 * TCellStore::ChunkSize));
    for (int64_t C = 0; C < 3; ++C)
        std::fill_n(Store.ChunkData(C), TCellStore::ChunkSize, uint8_t(C + 1));
    auto Snapshot =
        std::make_unique<TCellStore::TSnapshot>(Store.Snapshot(3 * TCellStore::ChunkSize - 5));
    EXPECT_EQ(MoxMemory::LiveChunks(), Before + 3) << "shared, not copied";
    Store.At(0) = 0xAA;
    Store.At(TCellStore::ChunkSize + 1) = 0xBB;
    Store.At(1) = 0xCC; // the first chunk is the store's own again: no second copy
    EXPECT_EQ(MoxMemory::LiveChunks(), Before + 5);
    EXPECT_EQ(Snapshot->Chunks[0][0], 1);
    EXPECT_EQ(Snapshot->Chunks[0][1], 1);
    EXPECT_EQ(Snapshot->Chunks[1][1], 2);
    EXPECT_EQ(Store.Get(0), 0xAA);
    EXPECT_EQ(Store.Get(TCellStore::ChunkSize + 1), 0xBB);
    Snapshot.reset();
    EXPECT_EQ(MoxMemory::LiveChunks(), Before + 3);
    // A chunk that nobody else holds any more is written in place.
    Store.At(2 * TCellStore::ChunkSize) = 0xDD;
    EXPECT_EQ(MoxMemory::LiveChunks(), Before + 3);
}

// Another copy wrote save.sav since: the autosave passes over it (no kept copy, ever), writes
// the high score only, and the close keeps the other copy's game aside before it writes.
TEST_F(TSaverTest, TheAutosavePassesOverAnotherCopysSaveAndTheCloseKeepsIt) {
    TGameSaver Mine, Other;
    TGameSaver::TReport Report;
    auto MyGame = Mine.Start(5, Report);
    auto OtherGame = Other.Start(5, Report);
    ASSERT_TRUE(Report.Errors.empty());
    MyGame->OpenCell(0, 0);
    OtherGame->OpenCell(5, 5);
    OtherGame->GetCell(0, 40);
    ASSERT_TRUE(Other.SaveNow(*OtherGame, Report));
    const std::string Theirs = ReadFile("save.sav");

    MyGame->GetCell(0, 60);
    EXPECT_EQ(AutosaveAndWait(Mine, *MyGame), nullptr);
    EXPECT_EQ(ReadFile("save.sav"), Theirs);
    EXPECT_EQ(Kept("save.sav"), std::vector<std::string>{});

    ASSERT_TRUE(Mine.SaveNow(*MyGame, Report));
    EXPECT_EQ(ReadFile("save.sav"), Bytes(*MyGame));
    EXPECT_EQ(ReadFile("save.sav.bak"), Theirs);
    ASSERT_EQ(Report.Notes.size(), 1u);
    EXPECT_NE(Report.Notes[0].find("save.sav.bak"), std::string::npos);
    EXPECT_EQ(ReadFile("hscore.sav"),
              LE<int64_t>(std::max(MyGame->GetPoints(1), OtherGame->GetPoints(1))));
}

// Copies of the game that close at the same moment, each in its own thread: every field
// survives, all but one as kept copies, and the high score is the largest. Copies share a folder
// only where its lock cannot be had (elsewhere a second start hands over), so no write waits
// for another: what keeps the fields apart is that only a file of one's own is written over.
TEST_F(TSaverTest, CopiesClosingAtOnceKeepEveryFieldAndTheLargestScore) {
    for (const int Copies : {2, 3}) {
        for (int Round = 0; Round < 10; ++Round) {
            SCOPED_TRACE(std::to_string(Copies) + " copies, round " + std::to_string(Round));
            for (const auto &Entry : fs::directory_iterator(Folder()))
                fs::remove(Entry.path());
            std::vector<std::unique_ptr<TGameSaver>> Savers;
            std::vector<std::unique_ptr<TBombMatrix>> Games;
            std::vector<std::string> Fields;
            int64_t Highest = 0;
            for (int C = 0; C < Copies; ++C) {
                TGameSaver::TReport Report;
                Savers.push_back(std::make_unique<TGameSaver>());
                Games.push_back(Savers.back()->Start(5, Report));
                ASSERT_TRUE(Report.Errors.empty());
                for (int32_t X = 0; X <= C; ++X)
                    Games.back()->OpenCell(X * 9, -X * 9);
                Fields.push_back(Bytes(*Games.back()));
                Highest = std::max(Highest, Games.back()->GetPoints(1));
            }
            std::vector<std::thread> Closing;
            std::vector<int> Saved(size_t(Copies), 0);
            std::vector<std::string> Errors(static_cast<size_t>(Copies));
            for (int C = 0; C < Copies; ++C)
                Closing.emplace_back([&, C] {
                    TGameSaver::TReport Report;
                    Saved[size_t(C)] = Savers[size_t(C)]->SaveNow(*Games[size_t(C)], Report);
                    for (const std::exception_ptr &Error : Report.Errors)
                        Errors[size_t(C)] += Message(Error) + "; ";
                });
            for (std::thread &Thread : Closing)
                Thread.join();
            EXPECT_EQ(Saved, std::vector<int>(size_t(Copies), 1))
                << ::testing::PrintToString(Errors);
            std::vector<std::string> OnDisk = {ReadFile("save.sav")};
            for (const std::string &Name : Kept("save.sav"))
                OnDisk.push_back(ReadFile(Name));
            std::sort(OnDisk.begin(), OnDisk.end());
            std::sort(Fields.begin(), Fields.end());
            EXPECT_TRUE(OnDisk == Fields) << "every field once, none lost";
            EXPECT_EQ(ReadFile("hscore.sav"), LE<int64_t>(Highest));
        }
    }
}

// What cannot be read at the start is told and costs nothing else: the field loads, the high
// score starts at 0, the autosave leaves the unread hscore.sav alone, and the close keeps it
// aside before it writes a new one.
TEST_F(TSaverTest, AHighScoreThatCannotBeReadCostsNothingAndIsKeptAsideAtTheClose) {
    struct TCase {
        const char *Name;
        std::function<void()> Make;
        const char *Message;
    };
    std::vector<TCase> Cases = {
        {"4 bytes", [&] { WriteFile("hscore.sav", "1234"); }, "Stream read error"},
    };
#ifndef _WIN32
    Cases.push_back(
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(FileName("hscore.sav").c_str(), 0644), 0); }, ""});
#endif
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        for (const auto &Entry : fs::directory_iterator(Folder()))
            fs::remove(Entry.path());
        WriteFile("save.sav", SaveBytes({.Points = 77, .OpenCount = 1, .BombRatio = 4},
                                        std::string(1, char(TBombMatrix::CellOpen))));
        C.Make();
        TGameSaver Saver;
        TGameSaver::TReport Report;
        auto Matrix = Saver.Start(5, Report);
        ASSERT_EQ(Report.Errors.size(), 1u);
        EXPECT_EQ(Message(Report.Errors[0]).rfind(C.Message, 0), 0u) << Message(Report.Errors[0]);
        EXPECT_EQ(Matrix->GetPoints(0), 77);
        EXPECT_EQ(Matrix->GetBombRatio(), 4);
        EXPECT_EQ(Matrix->GetPoints(1), 0);
        Matrix->OpenCell(4, 4);
        EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        EXPECT_EQ(Kept("hscore.sav"), std::vector<std::string>{});
        Report = {};
        ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
        EXPECT_EQ(Kept("hscore.sav"), std::vector<std::string>{"hscore.sav.bak"});
        EXPECT_EQ(ReadFile("hscore.sav"), LE<int64_t>(Matrix->GetPoints(1)));
        EXPECT_EQ(ReadFile("save.sav"), Bytes(*Matrix));
    }
}

// A save.sav that the start did not load (one it could not read, a newer version's) is never
// written over: the first write that has a game to write keeps it aside, once, with a note, and
// the game is written from then on, so a kill after play loses at most the last interval.
TEST_F(TSaverTest, ASaveThatWasNotLoadedIsKeptAsideByTheFirstAutosaveAndTheGameWritten) {
    struct TCase {
        const char *Name;
        std::string File;
        const char *Error;
    };
    TSaveHeader Newer;
    Newer.Version = uint16_t(MoxSave::Version + 1);
    for (const TCase &C : {TCase{"refused", SaveBytes({.BombRatio = 0x7FFFFFFF}, ""),
                                 "Invalid bomb ratio in saved game"},
                           TCase{"a newer version's", SaveBytes(Newer, std::string(5, 'x')), ""}}) {
        SCOPED_TRACE(C.Name);
        for (const auto &Entry : fs::directory_iterator(Folder()))
            fs::remove(Entry.path());
        WriteFile("save.sav", C.File);
        TGameSaver Saver;
        TGameSaver::TReport Report;
        auto Matrix = Saver.Start(5, Report);
        ASSERT_EQ(Report.Errors.size(), *C.Error ? 1u : 0u);
        if (*C.Error) {
            EXPECT_EQ(Message(Report.Errors[0]), C.Error);
        }
        Matrix->OpenCell(0, 0);
        EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        EXPECT_EQ(ReadFile("save.sav.bak"), C.File);
        EXPECT_EQ(OnDisk(), Bytes(*Matrix)) << "the game is on disk";
        std::vector<std::string> Notes;
        Matrix->ToggleFlag(3, 3);
        EXPECT_EQ(Saver.Autosave(*Matrix, &Notes), nullptr);
        ASSERT_EQ(Notes.size(), 1u);
        EXPECT_NE(Notes[0].find("save.sav.bak"), std::string::npos) << Notes[0];
        EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        EXPECT_EQ(OnDisk(), Bytes(*Matrix));
        Report = {};
        ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
        EXPECT_TRUE(Report.Notes.empty());
        EXPECT_EQ(Kept("save.sav"), std::vector<std::string>{"save.sav.bak"}) << "kept once";
        EXPECT_EQ(ReadFile("save.sav"), Bytes(*Matrix));
    }
}

// A failed autosave is told once, not at every round; after a write that worked, a new failure
// is told again.
TEST_F(TSaverTest, AFailedAutosaveIsToldOncePerRunOfFailures) {
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    // A file where the data folder should be: nothing can be created in it.
    WriteFile("blocker", "x");
    SetDataDirForTesting(FileName("blocker"));
    std::vector<std::string> Told;
    for (int Round = 0; Round < 4; ++Round) {
        Matrix->OpenCell(Round * 5, 0);
        if (const std::exception_ptr Error = AutosaveAndWait(Saver, *Matrix))
            Told.push_back(Message(Error));
    }
    SetDataDirForTesting("");
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_EQ(Told[0], "Unable to create file \"" + FileName("blocker") +
                           char(fs::path::preferred_separator) + "save.sav\"");
    // The next round tells the last failure's end by saying nothing, and writes.
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_EQ(ReadFile("save.sav"), Bytes(*Matrix));
    SetDataDirForTesting(FileName("blocker"));
    Matrix->OpenCell(50, 0);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_NE(AutosaveAndWait(Saver, *Matrix), nullptr) << "a new run of failures is told";
    SetDataDirForTesting("");
}

// No folder takes the saves: the start says so in the player's language, and play goes on.
TEST_F(TSaverTest, TheStartTellsWhenNoFolderTakesTheSaves) {
    WriteFile("blocker", "x");
    SetDataDirForTesting(FileName("blocker"));
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    SetDataDirForTesting("");
    ASSERT_EQ(Report.Errors.size(), 1u);
    const std::string Text = Message(Report.Errors[0]);
    EXPECT_EQ(Text.rfind("Das Spiel kann nicht gespeichert werden", 0), 0u) << Text;
    EXPECT_NE(Text.find(FileName("blocker")), std::string::npos) << Text;
    ASSERT_NE(Matrix, nullptr);
    Matrix->OpenCell(0, 0);
    EXPECT_GT(Matrix->GetOpenCount(), 0);
    // The autosaves that fail for the same reason are not told again: the player knows.
    SetDataDirForTesting(FileName("blocker"));
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    Matrix->OpenCell(10, 0);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    SetDataDirForTesting("");
    EXPECT_EQ(ENoSaveFolder("").what(),
              std::string("Das Spiel kann nicht gespeichert werden: Es gibt keinen Ordner für die "
                          "Spielstände (HOME ist nicht gesetzt). Sie können weiterspielen, doch "
                          "Feld und Highscore gehen beim Beenden verloren."));
}

// A restart writes the high score (the larger of the game's and the file's) and the new field
// starts with it; the next autosave writes the new field.
TEST_F(TSaverTest, ARestartWritesTheHighScoreAndTheNewFieldIsAutosaved) {
    WriteFile("hscore.sav", LE<int64_t>(500));
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Old = Saver.Start(5, Report);
    Old->OpenCell(0, 0);
    ASSERT_EQ(AutosaveAndWait(Saver, *Old), nullptr);
    WriteFile("hscore.sav", LE<int64_t>(900)); // another copy's higher score
    auto New = Saver.Restart(*Old, 7, Report);
    EXPECT_EQ(New->GetPoints(1), 900);
    EXPECT_EQ(New->GetBombRatio(), 7);
    EXPECT_EQ(ReadFile("hscore.sav"), LE<int64_t>(900));
    EXPECT_EQ(AutosaveAndWait(Saver, *New), nullptr);
    EXPECT_EQ(ReadFile("save.sav"), Bytes(*New));
}

// Files that hold the game already are not written again at the close or the session's end.
TEST_F(TSaverTest, FilesThatHoldTheGameAreNotWrittenAgain) {
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    Matrix->OpenCell(0, 0);
    ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
    const auto Save = MoxPlatform::FileIdentity(FileName("save.sav"));
    const auto HighScore = MoxPlatform::FileIdentity(FileName("hscore.sav"));
    ASSERT_TRUE(Save && HighScore);
    ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_EQ(MoxPlatform::FileIdentity(FileName("save.sav")), Save);
    EXPECT_EQ(MoxPlatform::FileIdentity(FileName("hscore.sav")), HighScore);
    // A file removed meanwhile is written again.
    fs::remove(Folder() / "save.sav");
    ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
    EXPECT_EQ(ReadFile("save.sav"), Bytes(*Matrix));
}

// Two copies whose ends each save more than once (the close, then the application's end): a
// game that an end wrote already and that the other copy has kept aside since is not written
// again, so no field is kept twice.
TEST_F(TSaverTest, AGameKeptAsideByAnotherCopyIsNotWrittenAgainAtALaterEnd) {
    TGameSaver First, Second;
    TGameSaver::TReport Report;
    auto One = First.Start(5, Report);
    auto Two = Second.Start(5, Report);
    One->OpenCell(0, 0);
    Two->OpenCell(7, 7);
    ASSERT_TRUE(First.SaveNow(*One, Report));
    ASSERT_TRUE(Second.SaveNow(*Two, Report));
    ASSERT_TRUE(First.SaveNow(*One, Report));
    ASSERT_TRUE(Second.SaveNow(*Two, Report));
    EXPECT_EQ(Kept("save.sav"), std::vector<std::string>{"save.sav.bak"});
    EXPECT_EQ(ReadFile("save.sav.bak"), Bytes(*One));
    EXPECT_EQ(ReadFile("save.sav"), Bytes(*Two));
}

namespace {

// A saved field of ACells covered cells, each 4096th one flagged, in the game folder.
std::string CoveredField(int64_t ACells) {
    std::string Cells(size_t(ACells), char(TBombMatrix::CellCovered));
    return SaveBytes({.BombRatio = 5}, Cells);
}

// The cell (X, 0) lies at the index 2X(2X + 1) / 2 for X >= 0: far apart pages for small X.
int64_t IndexOfRowCell(int32_t X) {
    return TBombMatrix::CellIndex(X, 0);
}

} // namespace

// An autosave writes what changed: the pages of the cells the player changed, the new cells and
// the header, appended to the journal; save.sav is not touched until the close folds the
// journal into it. The next start loads the game from both, and after the close from save.sav
// alone.
TEST_F(TSaverTest, AnAutosaveWritesOnlyWhatChangedAndTheCloseFoldsIt) {
    constexpr int64_t Cells = 3 * TCellStore::ChunkSize + 77;
    WriteFile("save.sav", CoveredField(Cells));
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    ASSERT_TRUE(Report.Errors.empty());
    const auto Loaded = MoxPlatform::FileIdentity(FileName("save.sav"));
    // Three flags in three pages, one of them twice in a page.
    for (const int32_t X : {10, 11, 600, 1200})
        Matrix->ToggleFlag(X, 0);
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_EQ(MoxPlatform::FileIdentity(FileName("save.sav")), Loaded) << "save.sav untouched";
    EXPECT_EQ(fs::file_size(Folder() / "save.journal"), MoxJournal::TJournal::RecordSize(3));
    EXPECT_EQ(OnDisk(), Bytes(*Matrix));

    // New cells beyond the loaded ones, and a flag among them: the record holds every page
    // from the first new cell on, whatever was in them before.
    const int32_t Far = 1300;
    ASSERT_GT(IndexOfRowCell(Far), Cells);
    Matrix->ToggleFlag(Far, 0);
    Matrix->ToggleFlag(10, 0);
    const int64_t NewPages = (Matrix->GetCellCount() + 4095) / 4096 - Cells / 4096;
    EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    EXPECT_EQ(fs::file_size(Folder() / "save.journal"),
              MoxJournal::TJournal::RecordSize(3) +
                  MoxJournal::TJournal::RecordSize(size_t(NewPages + 1)));
    EXPECT_EQ(OnDisk(), Bytes(*Matrix));

    Report = {};
    ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
    EXPECT_FALSE(fs::exists(Folder() / "save.journal"));
    EXPECT_EQ(ReadFile("save.sav"), Bytes(*Matrix)) << "save.sav alone is the whole game";
}

// The journal grows to a quarter of the field at most: the autosave then folds it into
// save.sav, and goes on appending to a new one.
TEST_F(TSaverTest, TheJournalIsFoldedWhenItGrowsPastAQuarterOfTheField) {
    constexpr int64_t Cells = 8 * TCellStore::ChunkSize; // a quarter: 2 MiB
    WriteFile("save.sav", CoveredField(Cells));
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    const auto Loaded = MoxPlatform::FileIdentity(FileName("save.sav"));
    uint64_t Largest = 0;
    bool Folded = false;
    for (int Round = 0; Round < 12; ++Round) {
        // 64 pages a round (the cells (X, 0) lie more than a page apart from X = 1024 on): the
        // journal passes 2 MiB in the eighth round.
        for (int32_t P = 0; P < 64; ++P)
            Matrix->ToggleFlag(1030 + Round * 64 + P, 0);
        ASSERT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        if (fs::exists(Folder() / "save.journal"))
            Largest = std::max<uint64_t>(Largest, fs::file_size(Folder() / "save.journal"));
        Folded = Folded || MoxPlatform::FileIdentity(FileName("save.sav")) != Loaded;
    }
    EXPECT_TRUE(Folded);
    EXPECT_LE(Largest, uint64_t(Cells / 4));
    EXPECT_EQ(OnDisk(), Bytes(*Matrix));
}

// A record that a kill or a power cut tore, or whose bytes changed, fails its checksum and is
// dropped: the start loads the game of the records before it, with no error, and the first
// write after it cuts the torn bytes off.
TEST_F(TSaverTest, ATornRecordIsDroppedAndTheGameBeforeItLoads) {
    WriteFile("save.sav", CoveredField(TCellStore::ChunkSize));
    std::string Before, After, Journal;
    {
        TGameSaver Saver;
        TGameSaver::TReport Report;
        auto Matrix = Saver.Start(5, Report);
        Matrix->ToggleFlag(5, 0);
        ASSERT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        Before = Bytes(*Matrix);
        Matrix->ToggleFlag(300, 0);
        Matrix->ToggleFlag(0, 500);
        ASSERT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        After = Bytes(*Matrix);
        Journal = ReadFile("save.journal");
    }
    const size_t Second = size_t(MoxJournal::TJournal::RecordSize(1));
    ASSERT_EQ(Journal.size(), Second + MoxJournal::TJournal::RecordSize(2));
    struct TCase {
        const char *Name;
        std::function<void(std::string &)> Tear;
    };
    const std::vector<TCase> Cases = {
        {"whole", [](std::string &) {}},
        {"one byte short", [](std::string &J) { J.pop_back(); }},
        {"in a page", [&](std::string &J) { J.resize(Second + 200 + 4096); }},
        {"in the head", [&](std::string &J) { J.resize(Second + 40); }},
        {"a page byte changed", [&](std::string &J) { J[Second + 300] ^= 1; }},
        {"a head byte changed", [&](std::string &J) { J[Second + 50] ^= 1; }},
        {"the second record first", [&](std::string &J) { J = J.substr(Second); }},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Torn = Journal;
        C.Tear(Torn);
        WriteFile("save.journal", Torn);
        TGameSaver Saver;
        TGameSaver::TReport Report;
        auto Matrix = Saver.Start(5, Report);
        EXPECT_TRUE(Report.Errors.empty());
        const bool Whole = std::string(C.Name) == "whole";
        const bool Foreign = std::string(C.Name) == "the second record first";
        EXPECT_EQ(Bytes(*Matrix), Whole ? After : Foreign ? ReadFile("save.sav") : Before);
    }
}

// A journal that does not belong to the save.sav beside it (another save.sav's, or no journal
// of ours at all) is never applied and never removed: the first write keeps it aside with a
// note. A journal whose game was folded into this very save.sav already (a kill between the
// fold and the journal's removal) goes without a word; one whose fold did not reach its place
// (a kill before the new save.sav took it) is applied.
TEST_F(TSaverTest, OnlyTheJournalOfTheSaveBesideItIsApplied) {
    const std::string Base = CoveredField(TCellStore::ChunkSize);
    TBombMatrix Game(5, 0);
    TMemoryStream In(Base);
    ASSERT_TRUE(Game.LoadFromStream(In));
    const TBombMatrix::TSnapshot Loaded = Game.Snapshot();
    const MoxJournal::TSaveName BaseName = MoxJournal::NameOf(Loaded);
    Game.ToggleFlag(7, 0);
    const TBombMatrix::TSnapshot Played = Game.Snapshot();
    const std::string PlayedBytes = Bytes(Game);
    const uint32_t Page = uint32_t(IndexOfRowCell(7) / 4096);

    struct TCase {
        const char *Name;
        std::string Save;
        bool Folded; // the journal ends in the record of a fold into PlayedBytes
        std::string Loads;
        bool KeptAside;
    };
    const std::string OtherSave = CoveredField(TCellStore::ChunkSize - 1);
    for (const TCase &C :
         {TCase{"its own", Base, false, PlayedBytes, false},
          TCase{"another save's", OtherSave, false, OtherSave, true},
          TCase{"folded, save.sav in place", PlayedBytes, true, PlayedBytes, false},
          TCase{"folded, save.sav not yet in place", Base, true, PlayedBytes, false}}) {
        SCOPED_TRACE(C.Name);
        for (const auto &Entry : fs::directory_iterator(Folder()))
            fs::remove(Entry.path());
        {
            MoxJournal::TJournal Journal(FileName("save.journal"), BaseName, Played, {Page});
            if (C.Folded)
                Journal.AppendFolded(Played, MoxJournal::NameOf(Played));
        }
        const std::string JournalBytes = ReadFile("save.journal");
        WriteFile("save.sav", C.Save);
        TGameSaver Saver;
        TGameSaver::TReport Report;
        auto Matrix = Saver.Start(5, Report);
        EXPECT_TRUE(Report.Errors.empty());
        EXPECT_EQ(Bytes(*Matrix), C.Loads);
        if (C.Folded && C.Save == PlayedBytes) {
            EXPECT_FALSE(fs::exists(Folder() / "save.journal")) << "an old journal goes";
        }
        Matrix->ToggleFlag(9, 9);
        EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        std::vector<std::string> Notes;
        Saver.Autosave(*Matrix, &Notes);
        EXPECT_EQ(Kept("save.journal"), C.KeptAside ? std::vector<std::string>{"save.journal.bak"}
                                                    : std::vector<std::string>{});
        if (C.KeptAside) {
            EXPECT_EQ(ReadFile("save.journal.bak"), JournalBytes);
            ASSERT_EQ(Notes.size(), 1u);
            EXPECT_NE(Notes[0].find("save.journal.bak"), std::string::npos);
        }
        EXPECT_EQ(OnDisk(), Bytes(*Matrix));
    }
}

// An end of the game that comes while an autosave folds a large field stops that fold and
// writes the game itself: the files hold the game, nothing of the stopped fold is left, and
// no error comes of it.
TEST_F(TSaverTest, AnEndStopsARunningFoldAndWritesTheGameItself) {
    // Read from beside the executable, written to the data folder: the first write folds.
    UseSubfolder("game");
    WriteFile("save.sav", CoveredField(32 * TCellStore::ChunkSize));
    fs::create_directory(Folder() / "data");
    SetDataDirForTesting((Folder() / "data").string());
    for (int Round = 0; Round < 3; ++Round) {
        SCOPED_TRACE(Round);
        fs::remove_all(Folder() / "data");
        fs::create_directory(Folder() / "data");
        TGameSaver Saver;
        TGameSaver::TReport Report;
        auto Matrix = Saver.Start(5, Report);
        ASSERT_TRUE(Report.Errors.empty());
        Matrix->ToggleFlag(3, 3);
        ASSERT_EQ(Saver.Autosave(*Matrix), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(Round * 5));
        Matrix->ToggleFlag(4, 4);
        ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
        EXPECT_TRUE(Report.Errors.empty());
        EXPECT_EQ(ReadAll(Folder() / "data" / "save.sav"), Bytes(*Matrix));
        std::vector<std::string> Left;
        for (const auto &Entry : fs::directory_iterator(Folder() / "data"))
            Left.push_back(Entry.path().filename().string());
        std::sort(Left.begin(), Left.end());
        EXPECT_EQ(Left, (std::vector<std::string>{"hscore.sav", "save.sav"}));
        EXPECT_EQ(Saver.Autosave(*Matrix), nullptr) << "a stopped fold is no failure";
    }
    SetDataDirForTesting("");
}

// The data folder removed during play is made again by the next write, and the game is saved.
TEST_F(TSaverTest, AFolderThatVanishedDuringPlayIsMadeAgain) {
    UseSubfolder("data");
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    ASSERT_TRUE(Report.Errors.empty());
    Matrix->OpenCell(0, 0);
    ASSERT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
    for (const bool Rename : {false, true}) {
        SCOPED_TRACE(Rename ? "renamed" : "removed");
        if (Rename)
            fs::rename(Folder() / "data", Folder() / "moved");
        else
            fs::remove_all(Folder() / "data");
        Matrix->ToggleFlag(4, 4);
        EXPECT_EQ(AutosaveAndWait(Saver, *Matrix), nullptr);
        EXPECT_EQ(OnDisk(), Bytes(*Matrix));
        Matrix->ToggleFlag(5, 5);
        if (Rename)
            fs::remove_all(Folder() / "data");
        ASSERT_TRUE(Saver.SaveNow(*Matrix, Report));
        EXPECT_EQ(ReadFile("save.sav"), Bytes(*Matrix));
    }
}

#ifdef __linux__
// No write starts a thread: the writer's one thread is made with the saver, so a system that
// refuses new threads later (little address space left) still gets every write.
TEST_F(TSaverTest, NoWriteStartsAThread) {
    const auto Threads = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{});
    };
    TGameSaver Saver;
    ASSERT_TRUE(Saver.HasWriterThread());
    const auto Before = Threads();
    TGameSaver::TReport Report;
    auto Matrix = Saver.Start(5, Report);
    for (int Round = 0; Round < 5; ++Round) {
        Matrix->OpenCell(Round * 7, 0);
        ASSERT_EQ(Saver.Autosave(*Matrix), nullptr);
        EXPECT_EQ(Threads(), Before);
        for (int I = 0; I < 2000 && Saver.IsWriting(); ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto New = Saver.Restart(*Matrix, 5, Report);
    EXPECT_EQ(Threads(), Before);
    ASSERT_TRUE(Saver.SaveNow(*New, Report));
    EXPECT_EQ(Threads(), Before);
}
#endif

// What each write may do to each file, from what is at the file's place.
TEST(TSaverSteps, EachFileHasOneStepForWhatIsThere) {
    using F = TGameSaver::TFile;
    using S = TGameSaver::TStep;
    using W = TGameSaver::TWhen;
    using O = TGameSaver::TFound;
    struct TCase {
        F File;
        O Found;
        S Autosave, End;
    };
    const TCase Cases[] = {
        {F::Save, O::Nothing, S::Write, S::Write},
        {F::Save, O::Ours, S::Write, S::Write},
        // The field is always on disk: an unread save.sav is kept by the first write.
        {F::Save, O::Unread, S::KeepAsideFirst, S::KeepAsideFirst},
        // Two copies without a lock would keep each other's games every few seconds.
        {F::Save, O::Another, S::Leave, S::KeepAsideFirst},
        {F::HighScore, O::Nothing, S::Write, S::Write},
        {F::HighScore, O::Ours, S::Write, S::Write},
        {F::HighScore, O::Unread, S::Leave, S::KeepAsideFirst},
        // The larger of the two scores is written.
        {F::HighScore, O::Another, S::Write, S::Write},
        {F::Journal, O::Nothing, S::Write, S::Write},
        {F::Journal, O::Ours, S::Write, S::Write},
        {F::Journal, O::Unread, S::KeepAsideFirst, S::KeepAsideFirst},
        {F::Journal, O::Another, S::KeepAsideFirst, S::KeepAsideFirst},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(std::to_string(int(C.File)) + "/" + std::to_string(int(C.Found)));
        EXPECT_EQ(TGameSaver::StepFor(C.File, C.Found, W::Autosave), C.Autosave);
        EXPECT_EQ(TGameSaver::StepFor(C.File, C.Found, W::End), C.End);
    }
}
