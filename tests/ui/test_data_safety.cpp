// The player's files through the window's life: a save.sav this run did not load survives the
// close, the data folder, leftovers of killed saves, and errors that cannot be shown in a box.
#include "UiFixture.h"

#include "FileStream.h"
#include "GameFiles.h"
#include "MemoryReserve.h"
#include "Platform.h"
#include "SaveLayout.h"
#include "StandardErrorPipe.h"
#include "Texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QByteArray ReadAll(const QString &APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void WriteAll(const QString &APath, const QByteArray &ABytes) {
    QFile File(APath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << APath.toStdString();
    ASSERT_EQ(File.write(ABytes), ABytes.size());
}

void Patch(const QString &APath, qsizetype AAt, char AByte) {
    QByteArray Bytes = ReadAll(APath);
    Bytes[AAt] = AByte;
    WriteAll(APath, Bytes);
}

// A save the game wrote: its magic, and a field where play has happened.
bool IsAPlayedSave(const QString &APath) {
    const QByteArray Bytes = ReadAll(APath);
    return Bytes.startsWith(MoxSave::Magic) && size_t(Bytes.size()) > MoxSave::HeaderSize + 1;
}

// A memory reserve for one test, held as the game holds one; its end takes back all that memory
// running out set.
struct TReserve {
    TReserve() { MoxMemory::HoldReserve(size_t(1) << 20); }
    ~TReserve() { MoxMemory::ResetForTesting(); }
};

} // namespace

// Every way a save.sav can go unloaded: it is moved to save.sav.bak before the close writes the
// game in play, and standard error says where it went.
TEST_F(TWindowTest, ASaveThatWasNotLoadedIsKeptBesideTheNewOne) {
    const QString Save = Dir() + "save.sav";
    struct TCase {
        const char *Name;
        std::function<void()> Prepare;
        bool Restart;         // Neustart before the click: the unloaded file is still kept
        const char *Reported; // the error at start, "" for none
    };
    const TCase Cases[] = {
        {"a cut file", [&] { QFile::resize(Save, QFileInfo(Save).size() - 7); }, false,
         "Stream read error"},
        {"another magic, passed over", [&] { Patch(Save, 0, 'M'); }, false, ""},
        {"another version, passed over", [&] { Patch(Save, 8, 1); }, false, ""},
        {"a ratio no game of ours has", [&] { Patch(Save, 26, 9); }, true,
         "Invalid bomb ratio in saved game"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteSave({{{0, 0}, TBombMatrix::CellOpen}}, 1234, 56, 7);
        C.Prepare();
        const QByteArray Player = ReadAll(Save);
        FReports.clear();
        auto F = NewForm();
        ASSERT_EQ(FReports.size(), *C.Reported ? 1u : 0u);
        if (*C.Reported) {
            EXPECT_TRUE(FReports[0].Message.startsWith(C.Reported))
                << FReports[0].Message.toStdString();
        }
        if (C.Restart)
            F->Button1->click();
        ASSERT_NE(F->Matrix(), nullptr);
        Click(*F, F->PaintBox1->rect().center());
        const std::string Err = MoxTest::StandardErrorOf([&] { F.reset(); });
        EXPECT_EQ(ReadAll(Save + ".bak"), Player);
        EXPECT_TRUE(IsAPlayedSave(Save));
        EXPECT_NE(Err.find(QString(Save + ".bak").toStdString()), std::string::npos) << Err;
        for (const QString &Name : {Save, Save + ".bak", Dir() + "hscore.sav"})
            QFile::remove(Name);
        WriteTile(TilePath(0, 32), 32, TileColor(0, 32));
    }
}

#ifndef _WIN32
// A FIFO is never waited for: an error at start, and at close it is moved aside, not written into.
TEST_F(TWindowTest, AFifoNamedSaveSavNeitherHangsTheStartNorIsWrittenOver) {
    const QString Save = Dir() + "save.sav";
    ASSERT_EQ(mkfifo(Save.toUtf8().constData(), 0644), 0);
    auto F = NewForm();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Unable to open file \"" + Save + "\"");
    MoxTest::StandardErrorOf([&] { F.reset(); });
    struct stat Status;
    ASSERT_EQ(stat(QString(Save + ".bak").toUtf8().constData(), &Status), 0);
    EXPECT_TRUE(S_ISFIFO(Status.st_mode));
    EXPECT_TRUE(ReadAll(Save).startsWith(MoxSave::Magic));
}
#endif

// Copies kept at earlier closes are never replaced: the newest gets the next number.
TEST_F(TWindowTest, EarlierKeptCopiesStayAndTheNewestTakesTheNextNumber) {
    const QString Save = Dir() + "save.sav";
    WriteAll(Save + ".bak", "kept before");
    for (const char *Kept : {".bak.2", ".bak.3"}) {
        WriteSave({}, 0, 0, 5);
        Patch(Save, 0, 'M');
        const QByteArray Player = ReadAll(Save);
        MoxTest::StandardErrorOf([&] { NewForm().reset(); });
        EXPECT_EQ(ReadAll(Save + Kept), Player) << Kept;
    }
    EXPECT_EQ(ReadAll(Save + ".bak"), "kept before");
}

// The save this run loaded, or none at all: the close replaces it and keeps nothing.
TEST_F(TWindowTest, ALoadedSaveOrNoneIsReplacedWithoutACopy) {
    for (bool WithSave : {false, true}) {
        SCOPED_TRACE(WithSave ? "loaded" : "none");
        if (WithSave)
            WriteSave({{{0, 0}, TBombMatrix::CellOpen}}, 1234, 56, 7);
        {
            auto F = NewForm();
            Click(*F, F->PaintBox1->rect().center());
        }
        EXPECT_TRUE(IsAPlayedSave(Dir() + "save.sav"));
        EXPECT_EQ(QDir(Dir()).entryList({"save.sav.*"}, QDir::AllEntries | QDir::System),
                  QStringList());
        QFile::remove(Dir() + "save.sav");
    }
    EXPECT_TRUE(FReports.empty());
}

// Two copies of the game: what lies at save.sav when the close writes is compared with what was
// there at the load (size, modification time, which file). Only the file this run loaded, or
// nothing, is replaced without a copy; whatever else is there now is kept as save.sav.bak.
TEST_F(TWindowTest, ASaveThatChangedSinceTheLoadIsKeptBesideTheNewOne) {
    const QString Save = Dir() + "save.sav";
    const std::filesystem::path SavePath = MoxPlatform::PathFromUtf8(Save.toStdString());
    // Another copy's save, the same size as the loaded one but other bytes.
    const auto Rewrite = [&] {
        const auto Modified = std::filesystem::last_write_time(SavePath);
        Patch(Save, 10, 'X');
        std::filesystem::last_write_time(SavePath, Modified + std::chrono::seconds(10));
    };
    // Another copy's save put in place by a rename: the same bytes and time, another file.
    const auto Replace = [&] {
        const QString Other = Dir() + "other.sav";
        ASSERT_TRUE(QFile::copy(Save, Other));
        std::filesystem::last_write_time(MoxPlatform::PathFromUtf8(Other.toStdString()),
                                         std::filesystem::last_write_time(SavePath));
        std::filesystem::rename(MoxPlatform::PathFromUtf8(Other.toStdString()), SavePath);
    };
    struct TCase {
        const char *Name;
        bool SaveAtStart;
        std::function<void()> Meanwhile; // what happens to save.sav while the game runs
        bool Kept;
    };
    const TCase Cases[] = {
        {"unchanged", true, [] {}, false},
        {"rewritten, same size, other time", true, Rewrite, true},
        {"replaced by a rename, same bytes and time", true, Replace, true},
        {"appeared where there was none", false, [&] { WriteSave({}, 77, 0, 5); }, true},
        {"removed since", true, [&] { QFile::remove(Save); }, false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.SaveAtStart)
            WriteSave({{{0, 0}, TBombMatrix::CellOpen}}, 1234, 56, 7);
        auto F = NewForm();
        C.Meanwhile();
        const QByteArray Other = ReadAll(Save);
        Click(*F, F->PaintBox1->rect().center());
        const std::string Err = MoxTest::StandardErrorOf([&] { F.reset(); });
        EXPECT_TRUE(IsAPlayedSave(Save));
        if (C.Kept) {
            EXPECT_EQ(ReadAll(Save + ".bak"), Other);
            EXPECT_NE(Err.find(QString(Save + ".bak").toStdString()), std::string::npos) << Err;
        } else {
            EXPECT_EQ(QDir(Dir()).entryList({"save.sav.*"}, QDir::AllEntries | QDir::System),
                      QStringList());
        }
        for (const QString &Name : {Save, Save + ".bak", Dir() + "hscore.sav"})
            QFile::remove(Name);
    }
    EXPECT_TRUE(FReports.empty());
}

// Kept copies have no limit: a thousand of them never cost the game in play.
TEST_F(TWindowTest, AThousandKeptCopiesNeverStopTheSave) {
    const QString Save = Dir() + "save.sav";
    WriteAll(Save + ".bak", "");
    for (int N = 2; N <= 1000; ++N)
        WriteAll(Save + ".bak." + QString::number(N), "");
    WriteSave({}, 0, 0, 5);
    Patch(Save, 0, 'M');
    const QByteArray Player = ReadAll(Save);
    MoxTest::StandardErrorOf([&] { NewForm().reset(); });
    EXPECT_TRUE(FReports.empty());
    EXPECT_EQ(ReadAll(Save + ".bak.1001"), Player);
    EXPECT_TRUE(ReadAll(Save).startsWith(MoxSave::Magic));
    EXPECT_EQ(ReadAll(Dir() + "hscore.sav").size(), 8);
}

// The saves follow the data folder; the tiles stay beside the executable.
TEST_F(TWindowTest, TheGameFilesLiveInTheDataFolderAndTheTilesBesideTheExecutable) {
    QTemporaryDir Data;
    ASSERT_TRUE(Data.isValid());
    SetDataDirForTesting(Data.path().toStdString());
    // Back to the scratch folder however the test ends, so no later test writes here.
    struct TRestore {
        ~TRestore() { SetDataDirForTesting(""); }
    };
    const TRestore Restore{};
    const QString Folder = QString::fromStdString(DataDir());
    WriteAll(Folder + "hscore.sav", QByteArray("\x63\0\0\0\0\0\0\0", 8));
    {
        auto F = NewForm();
        EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(99));
        Click(*F, F->PaintBox1->rect().center());
    }
    EXPECT_TRUE(IsAPlayedSave(Folder + "save.sav"));
    EXPECT_EQ(ReadAll(Folder + "hscore.sav").size(), 8);
    EXPECT_FALSE(QFileInfo::exists(Dir() + "save.sav"));
    EXPECT_FALSE(QFileInfo::exists(Dir() + "hscore.sav"));
    EXPECT_TRUE(FReports.empty());
}

#ifndef _WIN32
// A killed save left its temporary file: the next start removes it, but never the file of a
// copy of the game that is still writing, which holds it locked. The process id in the name
// decides nothing: the left file carries this running process's own.
TEST_F(TWindowTest, TheStartRemovesTemporaryFilesOfEndedSavesOnly) {
    const QString Stale = Dir() + QStringLiteral("save.sav.~%1fedcba9876543210.tmp")
                                      .arg(uint32_t(getpid()), 8, 16, QLatin1Char('0'));
    WriteAll(Stale, "left by a killed save");
    std::string Live;
    std::FILE *Writing = CreateTemporaryFileFor((Dir() + "save.sav").toStdString(), Live);
    ASSERT_NE(Writing, nullptr);
    auto F = NewForm(false);
    EXPECT_FALSE(QFileInfo::exists(Stale));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Live)));
    std::fclose(Writing);
}
#endif

// Memory ran out while the box was built: the message goes to standard error and play goes on.
TEST_F(TWindowTest, AnErrorBoxThatCannotBeBuiltLeavesTheMessageOnStderr) {
    EventGuard::SetErrorSinkForTesting({});
    int Boxes = 0;
    EventGuard::SetErrorBoxForTesting([&](const QString &) -> bool {
        ++Boxes;
        throw std::bad_alloc();
    });
    struct TRestore {
        ~TRestore() { EventGuard::SetErrorBoxForTesting({}); }
    };
    const TRestore Restore{};
    auto F = NewForm();
    ASSERT_TRUE(QDir(Dir()).mkdir("hscore.sav"));
    const std::string Err = MoxTest::StandardErrorOf([&] {
        F->Button1->click();
        // The box comes from the event loop, after the handler.
        for (int Wait = 0; Wait < 200 && Boxes == 0; ++Wait)
            QTest::qWait(10);
        QApplication::processEvents();
    });
    ASSERT_EQ(Boxes, 1);
    EXPECT_NE(Err.find("Unable to create file \"" + (Dir() + "hscore.sav").toStdString() + "\""),
              std::string::npos)
        << Err;
    EXPECT_TRUE(F->isVisible());
    ASSERT_TRUE(QDir(Dir()).rmdir("hscore.sav"));
    Click(*F, F->PaintBox1->rect().center());
    EXPECT_GT(F->Matrix()->GetOpenCount(), 0);
}

// The player reads "Out of memory", and a report that itself runs out of memory still leaves
// the message on standard error instead of ending the game.
TEST_F(TWindowTest, OutOfMemoryIsSaidInWordsAndNeverEndsTheGame) {
    EventGuard::Run([] { throw std::bad_alloc(); });
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Out of memory");

    EventGuard::SetErrorSinkForTesting([](const QString &, bool) { throw std::bad_alloc(); });
    const std::string Err = MoxTest::StandardErrorOf([&] {
        EventGuard::Run([] { throw EReadError(); });
        EventGuard::Run([] { throw std::bad_alloc(); });
    });
    const std::string Prefix = std::string(MoxTexts::Title) + ": ";
    EXPECT_NE(Err.find(Prefix + "Stream read error\n"), std::string::npos) << Err;
    EXPECT_NE(Err.find(Prefix + "Out of memory\n"), std::string::npos) << Err;
}

// Memory that ran out inside the toolkit while a handler ran was carried through on the reserve:
// once the handler is done, the player reads "Out of memory", once, and the field stops growing.
TEST_F(TWindowTest, MemoryThatRanOutInsideTheToolkitIsReportedOnceAfterTheHandler) {
    const TReserve Reserve{};
    auto F = NewForm();
    const int64_t Cells = F->Matrix()->GetCellCount();
    const std::string Err = MoxTest::StandardErrorOf([&] {
        // What operator new does when it finds no memory: call the handler, then try again.
        EventGuard::Run([] { std::get_new_handler()(); });
        EventGuard::Run([] {});
    });
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Out of memory");
    EXPECT_NE(Err.find("Out of memory: cells not made yet stay covered"), std::string::npos) << Err;
    // The view shows covered cells where the field would have grown.
    F->Bar1().SetMax(5000);
    F->Bar1().SetPosition(2000);
    EXPECT_EQ(F->OffsetX(), 2000 * F->CellSize());
    EXPECT_EQ(F->Matrix()->GetCellCount(), Cells);
    EXPECT_EQ(FReports.size(), 1u);
}

// Running out of memory is told by the error's type: another error that reads the same words is
// shown as it is, and the memory that ran out meanwhile is still told after it, with its note.
TEST_F(TWindowTest, OnlyAFailedAllocationCountsAsMemoryThatRanOut) {
    const TReserve Reserve{};
    auto F = NewForm();
    const std::string Err = MoxTest::StandardErrorOf([&] {
        EventGuard::Run([] {
            std::get_new_handler()();
            throw std::runtime_error("Out of memory");
        });
        EventGuard::Run([] {});
    });
    ASSERT_EQ(FReports.size(), 2u);
    EXPECT_EQ(FReports[0].Message, "Out of memory");
    EXPECT_EQ(FReports[1].Message, "Out of memory");
    EXPECT_NE(Err.find("Out of memory: cells not made yet stay covered"), std::string::npos) << Err;
}
