// The model on 64-bit Windows: the executable's folder, replacing saves, umlaut folders, the seed,
// exclusive temporary files, files held open elsewhere, process liveness and the player's folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "ModelBytes.h"
#include "Platform.h"
#include "Scratch.h"
#include "TemporaryName.h"

using namespace MoxTest;
namespace fs = std::filesystem;

namespace {

std::string WideToUtf8(const std::wstring &AText) {
    const int N = WideCharToMultiByte(CP_UTF8, 0, AText.data(), int(AText.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string Out(size_t(N), '\0');
    WideCharToMultiByte(CP_UTF8, 0, AText.data(), int(AText.size()), Out.data(), N, nullptr,
                        nullptr);
    return Out;
}

std::wstring ModulePath() {
    std::wstring Buf(32768, L'\0');
    const DWORD N = GetModuleFileNameW(nullptr, Buf.data(), DWORD(Buf.size()));
    Buf.resize(N);
    return Buf;
}

// "Spielstände_äöü", spelled with escapes so no source encoding can change it.
const std::wstring UmlautName = L"Spielst\u00e4nde_\u00e4\u00f6\u00fc";

struct TWindowsModel : ::testing::Test {
    void TearDown() override { SetExecutableDirForTesting(""); }
};

} // namespace

TEST_F(TWindowsModel, ExecutableDirIsTheFolderOfTheRunningExe) {
    const std::string Dir = ExecutableDir();
    const std::wstring Module = ModulePath();
    const std::wstring ModuleDir = Module.substr(0, Module.find_last_of(L"\\/") + 1);
    EXPECT_EQ(Dir, WideToUtf8(ModuleDir));
    ASSERT_GE(Dir.size(), 3u);
    EXPECT_EQ(Dir[1], ':') << Dir; // a drive path, not a Unix one leaking through wine
    EXPECT_EQ(Dir.back(), '\\');
    EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(Dir + fs::path(Module).filename().string())));
}

// Run from a copy of this program inside an umlaut folder, ExecutableDir names that folder.
TEST_F(TWindowsModel, ExecutableDirInAnUmlautFolder) {
    TScratchDir Scratch(UmlautName);
    const fs::path Copy = Scratch.Path() / L"mox_copy.exe";
    fs::copy_file(fs::path(ModulePath()), Copy);
    const fs::path Out = Scratch.Path() / L"dir.txt";
    std::wstring Cmd = L"\"" + Copy.wstring() + L"\" --print-exe-dir \"" + Out.wstring() + L"\"";
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    ASSERT_TRUE(CreateProcessW(Copy.c_str(), Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &Si, &Pi));
    ASSERT_EQ(WaitForSingleObject(Pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD Code = 1;
    GetExitCodeProcess(Pi.hProcess, &Code);
    CloseHandle(Pi.hThread);
    CloseHandle(Pi.hProcess);
    ASSERT_EQ(Code, 0u);
    EXPECT_EQ(ReadAll(Out), Scratch.Dir());
}

TEST_F(TWindowsModel, SaveReplacesAnExistingFile) {
    TScratchDir Scratch;
    const std::string Target = Scratch.File("save.sav");
    WriteAll(PathFromUtf8(Target), std::string(5000, 'x'));
    SetExecutableDirForTesting(Scratch.Dir());
    TBombMatrix M(4);
    M.OpenCell(0, 0);
    M.ToggleFlag(9, 9);
    for (int Round = 0; Round < 3; ++Round) {
        M.GetCell(20 + Round, -20);
        M.SaveToFile(Target);
        EXPECT_EQ(ReadAll(PathFromUtf8(Target)), SaveBytes(M)) << "round " << Round;
    }
    // Nothing but the target is left behind.
    int Entries = 0;
    for (const auto &E : fs::directory_iterator(Scratch.Path())) {
        EXPECT_EQ(E.path().filename(), fs::path("save.sav"));
        ++Entries;
    }
    EXPECT_EQ(Entries, 1);
}

// Both game files live in a folder whose name has umlauts, under exactly that name.
TEST_F(TWindowsModel, GameFilesInAnUmlautFolder) {
    TScratchDir Scratch(UmlautName);
    ASSERT_NE(Scratch.Dir().find("Spielst\xc3\xa4nde_\xc3\xa4\xc3\xb6\xc3\xbc\\"),
              std::string::npos);
    WriteAll(Scratch.Path() / L"hscore.sav", std::string("\x39\x05\0\0\0\0\0\0", 8));
    SetExecutableDirForTesting(Scratch.Dir());
    std::string Saved;
    {
        TBombMatrix M(5);
        EXPECT_EQ(M.GetPoints(1), 0x539);
        M.OpenCell(3, 3);
        M.GetCell(-30, 12);
        M.SaveToFile(Scratch.File("save.sav"));
        Saved = SaveBytes(M);
        M.Destroy();
    }
    EXPECT_EQ(ReadAll(Scratch.Path() / L"save.sav"), Saved);
    EXPECT_EQ(ReadAll(Scratch.Path() / L"hscore.sav").size(), 8u);
    TBombMatrix Back(3);
    Back.LoadFromFile(Scratch.File("save.sav"));
    EXPECT_EQ(SaveBytes(Back), Saved);
    EXPECT_EQ(Back.GetPoints(1), 0x539);
}

// The seed is the system's millisecond tick count: fields made at different ticks differ, and
// the same seed makes the same field.
TEST_F(TWindowsModel, TickCountSeed) {
    TScratchDir Scratch;
    SetExecutableDirForTesting(Scratch.Dir());
    const uint32_t Ours = MoxPlatform::TickCount(), System = GetTickCount();
    EXPECT_LT(uint32_t(System - Ours + 2000u), 4000u) << Ours << " vs GetTickCount " << System;

    auto Field = [] {
        TBombMatrix M(3);
        M.GetCell(60, 60);
        return SaveBytes(M);
    };
    SetTickCountForTesting(std::nullopt);
    const std::string First = Field();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const std::string Second = Field();
    ASSERT_EQ(First.size(), Second.size());
    EXPECT_NE(First, Second);

    SetTickCountForTesting(123456);
    const std::string Fixed = Field();
    EXPECT_EQ(Field(), Fixed);
    SetTickCountForTesting(std::nullopt);
}

// Temporary files are made with CREATE_NEW: a file at the chosen name is never opened, the
// next name is tried.
TEST_F(TWindowsModel, ATakenTemporaryNameIsPassedOver) {
    TScratchDir Scratch;
    const std::string Target = Scratch.File("save.sav");
    const auto NameFor = [&](uint64_t ARandom) {
        return TemporaryName(Target, uint32_t(GetCurrentProcessId()), ARandom);
    };
    WriteAll(PathFromUtf8(NameFor(1)), "someone's");
    const std::string Name = CreateTemporaryWithCountedNames(Target);
    ASSERT_FALSE(Name.empty());
    EXPECT_EQ(Name, NameFor(2));
    EXPECT_EQ(ReadAll(PathFromUtf8(Name)), "new");
    EXPECT_EQ(ReadAll(PathFromUtf8(NameFor(1))), "someone's");
}

// Copies of the game started at the same moment read the same tiles and the same save.sav: a
// file that another copy is reading loads here too, and nobody can write it while it is read.
TEST_F(TWindowsModel, AFileAnotherCopyIsReadingCanBeReadButNotWritten) {
    TScratchDir Scratch;
    SetExecutableDirForTesting(Scratch.Dir());
    const std::string Target = Scratch.File("save.sav");
    TBombMatrix M(5);
    M.OpenCell(0, 0);
    M.ToggleFlag(7, -7);
    WriteAll(PathFromUtf8(Target), SaveBytes(M));
    std::FILE *OtherCopy = MoxPlatform::OpenFileForReading(Target);
    ASSERT_NE(OtherCopy, nullptr);
    TBombMatrix Back(3);
    EXPECT_NO_THROW(Back.LoadFromFile(Target));
    EXPECT_EQ(SaveBytes(Back), SaveBytes(M));
    const HANDLE Writer = CreateFileW(PathFromUtf8(Target).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD Error = GetLastError();
    if (Writer != INVALID_HANDLE_VALUE)
        CloseHandle(Writer);
    std::fclose(OtherCopy);
    EXPECT_EQ(Writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Error, DWORD(ERROR_SHARING_VIOLATION));
}

// A high-score file that another program holds open cannot be read: the error says so and the
// file is not rewritten.
TEST_F(TWindowsModel, AHighScoreHeldOpenElsewhereIsLeftAlone) {
    TScratchDir Scratch;
    WriteAll(Scratch.Path() / L"hscore.sav", OldHighScore);
    SetExecutableDirForTesting(Scratch.Dir());
    const HANDLE Held = CreateFileW((Scratch.Path() / L"hscore.sav").c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Held, INVALID_HANDLE_VALUE);
    std::string Message = "no error";
    try {
        TBombMatrix M(5);
    } catch (const std::exception &E) {
        Message = E.what();
    }
    CloseHandle(Held);
    EXPECT_EQ(Message, "Unable to open file \"" + Scratch.File("hscore.sav") + "\"");
    EXPECT_EQ(ReadAll(Scratch.Path() / L"hscore.sav"), std::string("\x2a\0\0\0\0\0\0\0", 8));
}

// Temporary files that no writer holds open go, whatever process id their name carries: one of
// an ended process, one of an id no process can have, and one of this running process. A file a
// writer holds open stays: one made by another process that still runs, and one this process
// holds; the other process's goes once it has ended.
TEST_F(TWindowsModel, StaleTemporaryFilesGoAndHeldOnesStay) {
    TScratchDir Scratch;
    const fs::path Out = Scratch.Path() / L"held.txt";
    std::wstring Cmd = L"\"" + ModulePath() + L"\" --hold-temporary \"" +
                       (Scratch.Path() / L"save.sav").wstring() + L"\" \"" + Out.wstring() + L"\"";
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    ASSERT_TRUE(CreateProcessW(ModulePath().c_str(), Cmd.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &Si, &Pi));
    CloseHandle(Pi.hThread);
    std::string Elsewhere;
    for (int Wait = 0; Wait < 600 && Elsewhere.empty(); ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fs::exists(Out))
            Elsewhere = ReadAll(Out);
    }
    ASSERT_FALSE(Elsewhere.empty()) << "the other process made no temporary file";
    std::string Own;
    std::FILE *OwnFile = CreateTemporaryFileFor(Scratch.File("hscore.sav"), Own);
    ASSERT_NE(OwnFile, nullptr);

    // An id of a process that has ended: a run of this program that only reports its folder.
    const fs::path Dir = Scratch.Path() / L"dir.txt";
    std::wstring EndedCmd = L"\"" + ModulePath() + L"\" --print-exe-dir \"" + Dir.wstring() + L"\"";
    PROCESS_INFORMATION Done{};
    ASSERT_TRUE(CreateProcessW(ModulePath().c_str(), EndedCmd.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &Si, &Done));
    ASSERT_EQ(WaitForSingleObject(Done.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(Done.hThread);
    CloseHandle(Done.hProcess);
    fs::remove(Dir);
    const std::string Ended = "save.sav.~" + Hex(Done.dwProcessId, 8) + "0123456789abcdef.tmp";
    const std::string Impossible =
        "hscore.sav.~fffffff0" + std::string("0123456789abcdef") + ".tmp";
    const std::string Running =
        "save.sav.~" + Hex(GetCurrentProcessId(), 8) + "0123456789abcdef.tmp";
    for (const std::string &Name : {Ended, Impossible, Running})
        WriteAll(Scratch.Path() / Name, "x");
    fs::remove(Out);
    RemoveStaleTemporaryFiles(Scratch.Dir());
    EXPECT_FALSE(fs::exists(Scratch.Path() / Ended));
    EXPECT_FALSE(fs::exists(Scratch.Path() / Impossible));
    EXPECT_FALSE(fs::exists(Scratch.Path() / Running));
    EXPECT_TRUE(fs::exists(PathFromUtf8(Elsewhere)));
    EXPECT_TRUE(fs::exists(PathFromUtf8(Own)));

    TerminateProcess(Pi.hProcess, 9);
    WaitForSingleObject(Pi.hProcess, 60000);
    CloseHandle(Pi.hProcess);
    std::fclose(OwnFile);
    RemoveStaleTemporaryFiles(Scratch.Dir());
    EXPECT_FALSE(fs::exists(PathFromUtf8(Elsewhere)));
    EXPECT_FALSE(fs::exists(PathFromUtf8(Own)));
    EXPECT_TRUE(fs::is_empty(Scratch.Path()));
}

// Where the program's folder takes no files, they go to %LOCALAPPDATA%\Mox-Sprengflur, made then.
TEST_F(TWindowsModel, ThePlayersFolderIsUnderLocalAppData) {
    TScratchDir Scratch;
    const fs::path Local = Scratch.Path() / L"Local";
    fs::create_directory(Local);
    const wchar_t *Found = _wgetenv(L"LOCALAPPDATA");
    const std::wstring Old = Found != nullptr ? Found : L"";
    _wputenv_s(L"LOCALAPPDATA", Local.c_str());
    const std::string Expected = Utf8(Local / L"Mox-Sprengflur") + "\\";
    EXPECT_EQ(MoxPlatform::PlayerDataDir(), Expected);
    // A folder that does not exist cannot take files either.
    EXPECT_EQ(ChooseDataDir(Scratch.Dir() + "missing\\"), Expected);
    EXPECT_TRUE(fs::is_directory(Local / L"Mox-Sprengflur"));
    EXPECT_EQ(ChooseDataDir(Scratch.Dir()), Scratch.Dir());
    _wputenv_s(L"LOCALAPPDATA", Old.c_str());
}

// "--print-exe-dir FILE" writes ExecutableDir() to FILE: a copy of this program run from
// another folder reports what the model finds there.
// "--hold-temporary TARGET FILE" makes a temporary file for TARGET as a save does, writes its
// name to FILE and holds it open until the process is ended: a copy of the game that is saving.
int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--hold-temporary") == 0) {
        int N = 0;
        wchar_t **Wide = CommandLineToArgvW(GetCommandLineW(), &N);
        if (Wide == nullptr || N != 4)
            return 2;
        std::string Name;
        std::FILE *File =
            CreateTemporaryFileFor(MoxPlatform::Utf8FromPath(fs::path(Wide[2])), Name);
        if (File == nullptr)
            return 3;
        // Written whole under another name first: the test waits for the name to appear.
        const fs::path Out(Wide[3]);
        WriteAll(fs::path(Out.wstring() + L".part"), Name);
        fs::rename(fs::path(Out.wstring() + L".part"), Out);
        Sleep(INFINITE);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--print-exe-dir") == 0) {
        int N = 0;
        wchar_t **Wide = CommandLineToArgvW(GetCommandLineW(), &N);
        if (Wide == nullptr || N != 3)
            return 2;
        WriteAll(fs::path(Wide[2]), ExecutableDir());
        LocalFree(Wide);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
