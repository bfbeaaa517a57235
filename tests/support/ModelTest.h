// The fixture of the model tests and their helpers: a fresh scratch folder per test, a fixed
// seed, hand-built save files and a reference generator for the cell draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "ModelBytes.h"
#include "Platform.h"
#include "SaveFormat.h"
#include "Scratch.h"

namespace MoxTest {

namespace fs = std::filesystem;

constexpr uint32_t TestSeed = 20240611u;

// A test whose game folder, where the executable's would be, is a fresh scratch folder.
struct TScratchGameTest : ::testing::Test {
    TScratchDir Scratch;
    void SetUp() override { SetExecutableDirForTesting(Scratch.Dir()); }
    void TearDown() override { SetExecutableDirForTesting(""); }
};

// Every test runs in its own new folder, which stands in for the executable's directory, with
// the draws of a fixed seed.
class TModelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The scratch folder as UTF-8, ending in a separator, like ExecutableDir().
    std::string Dir() const { return FDirUtf8; }
    fs::path Folder() const { return FScratch.Path(); }
    std::string FileName(const std::string &AName) const { return FDirUtf8 + AName; }
    void WriteFile(const std::string &AName, const std::string &ABytes) const;
    std::string ReadFile(const std::string &AName) const;
    // Makes a folder below the scratch folder, for tests that need their own name in the path.
    void UseSubfolder(const std::string &AUtf8Name);

  private:
    TScratchDir FScratch;
    std::string FDirUtf8;
};

// The what() of the error that AAction throws, or "" when it throws nothing.
std::string ErrorOf(const std::function<void()> &AAction);

// A field given cell by cell; every other cell of the store holds ADefault. The store is
// as long as the highest index given needs.
std::string FieldCells(const std::map<std::pair<int32_t, int32_t>, uint8_t> &ACells,
                       uint8_t ADefault = TBombMatrix::CellCovered);

// The cell the model draws for the next output of AGenerator, by the rule of the game.
uint8_t ReferenceCell(std::mt19937 &AGenerator, int32_t ABombRatio);

} // namespace MoxTest
