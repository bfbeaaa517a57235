// The fixture of the model tests and their helpers.
#include "ModelTest.h"

#include "CellIndex.h"

#include <algorithm>

namespace MoxTest {

// The fixed tick count serves as the seed, so the model's draws repeat from run to run.
void TModelTest::SetUp() {
    FDirUtf8 = FScratch.Dir();
    SetExecutableDirForTesting(FDirUtf8);
    SetTickCountForTesting(TestSeed);
}

// Also clears the data folder, which SetUp leaves alone, in case a test has set it.
void TModelTest::TearDown() {
    SetExecutableDirForTesting("");
    SetDataDirForTesting("");
    SetTickCountForTesting(std::nullopt);
}

void TModelTest::UseSubfolder(const std::string &AUtf8Name) {
    const fs::path Sub = FScratch.Path() / PathFromUtf8(AUtf8Name);
    fs::create_directory(Sub);
    // FileName appends names directly, so this text must end in a separator.
    FDirUtf8 = Utf8(Sub / "");
    SetExecutableDirForTesting(FDirUtf8);
}

void TModelTest::WriteFile(const std::string &AName, const std::string &ABytes) const {
    WriteAll(PathFromUtf8(FileName(AName)), ABytes);
}

std::string TModelTest::ReadFile(const std::string &AName) const {
    return ReadAll(PathFromUtf8(FileName(AName)));
}

// Catches only what derives from std::exception; anything else passes through to the caller.
std::string ErrorOf(const std::function<void()> &AAction) {
    try {
        AAction();
    } catch (const std::exception &Error) {
        return Error.what();
    }
    return "";
}

std::string FieldCells(const std::map<std::pair<int32_t, int32_t>, uint8_t> &ACells,
                       uint8_t ADefault) {
    // The map is ordered by X, then Y, not by store index, so a first pass finds the length: (1,
    // 0) alone has index 3 and gives 4 bytes. No cells give an empty string.
    int64_t Count = 0;
    for (const auto &[Cell, Byte] : ACells)
        Count = std::max(Count, ReferenceCellIndex(Cell.first, Cell.second) + 1);
    std::string Bytes(static_cast<size_t>(Count), static_cast<char>(ADefault));
    for (const auto &[Cell, Byte] : ACells)
        Bytes[size_t(ReferenceCellIndex(Cell.first, Cell.second))] = char(Byte);
    return Bytes;
}

uint8_t ReferenceCell(std::mt19937 &AGenerator, int32_t ABombRatio) {
    const uint32_t U = uint32_t(AGenerator());
    // Scales the 32-bit draw to 0..ABombRatio-1, with 0 a bomb: at ratio 5, draws up to 858993459
    // are bombs, one in five.
    const bool Bomb = ((int64_t(U) * ABombRatio) >> 32) == 0;
    return Bomb ? 0x11 : 0x10;
}

} // namespace MoxTest
