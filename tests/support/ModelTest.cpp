// The fixture of the model tests and their helpers.
#include "ModelTest.h"

#include "CellIndex.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace MoxTest {

void TModelTest::SetUp() {
    const ::testing::TestInfo *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string(Info->test_suite_name()) + "-" + Info->name();
    for (char &C : Name)
        if (!std::isalnum(static_cast<unsigned char>(C)))
            C = '-';
    // ctest runs tests in parallel and reruns leave nothing behind: a random suffix keeps
    // two runs of one test apart.
    std::random_device Device;
    for (int Attempt = 0;; ++Attempt) {
        const fs::path Candidate =
            fs::temp_directory_path() / ("mox-model-" + Name + "-" + std::to_string(Device()));
        if (fs::create_directory(Candidate)) {
            FFolder = Candidate;
            break;
        }
        ASSERT_LT(Attempt, 100) << "no fresh scratch folder";
    }
    FDirUtf8 = Utf8(FFolder / "");
    SetExecutableDirForTesting(FDirUtf8);
    SetTickCountForTesting(TestSeed);
}

void TModelTest::TearDown() {
    SetExecutableDirForTesting("");
    SetDataDirForTesting("");
    SetTickCountForTesting(std::nullopt);
    std::error_code Error;
    fs::remove_all(FFolder, Error);
}

void TModelTest::UseSubfolder(const std::string &AUtf8Name) {
    const fs::path Sub = FFolder / PathFromUtf8(AUtf8Name);
    fs::create_directory(Sub);
    FDirUtf8 = Utf8(Sub / "");
    SetExecutableDirForTesting(FDirUtf8);
}

void TModelTest::WriteFile(const std::string &AName, const std::string &ABytes) const {
    std::ofstream Out(PathFromUtf8(FileName(AName)), std::ios::binary | std::ios::trunc);
    Out.write(ABytes.data(), std::streamsize(ABytes.size()));
    ASSERT_TRUE(Out.good()) << AName;
}

std::string TModelTest::ReadFile(const std::string &AName) const {
    std::ifstream In(PathFromUtf8(FileName(AName)), std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

std::string ErrorOf(const std::function<void()> &AAction) {
    try {
        AAction();
    } catch (const std::exception &Error) {
        return Error.what();
    }
    return "";
}

std::string FieldCells(const std::map<std::pair<int32_t, int32_t>, uint8_t> &ACells, uint8_t ADefault) {
    int64_t Count = 0;
    for (const auto &[Cell, Byte] : ACells)
        Count = std::max(Count, ReferenceCellIndex(Cell.first, Cell.second) + 1);
    std::string Bytes(static_cast<size_t>(Count), static_cast<char>(ADefault));
    for (const auto &[Cell, Byte] : ACells)
        Bytes[size_t(ReferenceCellIndex(Cell.first, Cell.second))] = char(Byte);
    return Bytes;
}

void LoadBytes(TBombMatrix &AMatrix, const std::string &ABytes) {
    TMemoryStream Stream(ABytes);
    AMatrix.LoadFromStream(Stream);
}

std::string Snapshot(const TBombMatrix &AMatrix) {
    TMemoryStream Stream;
    AMatrix.SaveToStream(Stream);
    return Stream.Bytes() + LE<int64_t>(AMatrix.GetPoints(1)) + (AMatrix.IsFirstOpen() ? "F" : "-");
}

uint8_t ReferenceCell(std::mt19937 &AGenerator, int32_t ABombRatio) {
    const uint32_t U = uint32_t(AGenerator());
    const bool Bomb = ((int64_t(U) * ABombRatio) >> 32) == 0;
    return Bomb ? 0x11 : 0x10;
}

} // namespace MoxTest
