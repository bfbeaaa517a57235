// The model on 64-bit Windows: the executable's folder, replacing saves, umlaut folders, the seed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "BombMatrix.h"
#include "Platform.h"
#include "Scratch.h"

using namespace moxtest;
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

std::string SaveBytes(const TBombMatrix &AMatrix) {
    TMemoryStream S;
    AMatrix.SaveToStream(S);
    return S.Bytes();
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
    EXPECT_TRUE(fs::is_regular_file(FromUtf8(Dir + fs::path(Module).filename().string())));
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
    WriteAll(FromUtf8(Target), std::string(5000, 'x'));
    SetExecutableDirForTesting(Scratch.Dir());
    TBombMatrix M(4);
    M.OpenCell(0, 0);
    M.ToggleFlag(9, 9);
    for (int Round = 0; Round < 3; ++Round) {
        M.GetCell(20 + Round, -20);
        M.SaveToFile(Target);
        EXPECT_EQ(ReadAll(FromUtf8(Target)), SaveBytes(M)) << "round " << Round;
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
    ASSERT_NE(Scratch.Dir().find("Spielst\xc3\xa4nde_\xc3\xa4\xc3\xb6\xc3\xbc\\"), std::string::npos);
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

// "--print-exe-dir FILE" writes ExecutableDir() to FILE: a copy of this program run from
// another folder reports what the model finds there.
int main(int argc, char **argv) {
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
