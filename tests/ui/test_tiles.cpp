// Loading the tile sets, the tile-size box, bad tile files, the tile DrawCell picks, and game
// folders named with any bytes.
#include "UiFixture.h"

#include "Scratch.h"
#include "TileSets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

constexpr auto &SizeOfItem = MoxTiles::Sizes;
constexpr int Largest = MoxTiles::Sizes.back();

// Every tile of the form that holds the picture of size ASize (by its colour).
void ExpectTiles(const TForm1 &AForm, int AFrom, int ATo, int ASize) {
    for (int I = AFrom; I < ATo; ++I) {
        SCOPED_TRACE(I);
        const QImage &Tile = AForm.Tile(I);
        ASSERT_EQ(Tile.size(), QSize(ASize, ASize));
        EXPECT_EQ(Tile.format(), QImage::Format_RGB32);
        EXPECT_EQ(Tile.pixel(ASize / 2, ASize / 2), TileColor(I, ASize));
    }
}

} // namespace

TEST_F(TWindowTest, TileSizeBoxLoadsEveryItemsSetAndRepaints) {
    auto F = NewForm();
    // One text in the box for each tile size.
    ASSERT_EQ(F->ComboBox1->count(), int(SizeOfItem.size()));
    ExpectTiles(*F, 0, 12, 32);
    CountPaints(*F);
    // Each item, the item already shown again, then a typed text that is no item: the size
    // stays, the files are read again.
    std::vector<int> Items;
    for (size_t I = 0; I < SizeOfItem.size(); ++I)
        Items.push_back(int(I));
    Items.push_back(Items.back());
    Items.push_back(-1);
    for (int Item : Items) {
        SCOPED_TRACE(Item);
        const int Before = FPaints;
        const int Expected = Item < 0 ? Largest : SizeOfItem[size_t(Item)];
        if (Item >= 0) {
            ChooseItem(F->ComboBox1, Item);
        } else {
            // The files change on disk: a reload must pick the new pictures up.
            WriteTile(TilePath(7, Largest), Largest, TileColor(2, Largest));
            F->ComboBox1->lineEdit()->selectAll();
            QTest::keyClicks(F->ComboBox1->lineEdit(), "M");
        }
        EXPECT_EQ(F->CellSize(), Expected);
        EXPECT_EQ(FPaints, Before + 1);
        if (Item < 0) {
            EXPECT_EQ(F->Tile(7).pixel(0, 0), TileColor(2, Largest));
            ExpectTiles(*F, 0, 7, Largest);
        } else {
            ExpectTiles(*F, 0, 12, Expected);
        }
        EXPECT_EQ(F->OffsetX(), 0);
    }
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TWindowTest, AMissingTileStopsTheLoadWhereItFailed) {
    auto F = NewForm();
    CountPaints(*F);
    ASSERT_TRUE(QFile::remove(TilePath(5, 48)));
    ChooseItem(F->ComboBox1, 3);
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Unable to open file \"" + TilePath(5, 48) + "\"");
    EXPECT_FALSE(FReports[0].WhileEnding);
    EXPECT_EQ(F->CellSize(), 48);
    ExpectTiles(*F, 0, 5, 48);
    ExpectTiles(*F, 5, 12, 32);
    EXPECT_EQ(FPaints, 0);
}

// A tile that cannot be used is refused whole: it keeps its old picture, later tiles too.
TEST_F(TWindowTest, BadTileFilesAreReportedByNameAndTheGameGoesOn) {
    const auto Truncate = [](const QString &APath) {
        QFile File(APath);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.resize(File.size() - 40));
    };
    const auto NotABmp = [](const QString &APath) {
        QFile File(APath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("GIF89a this is not a bitmap at all, but long enough to look at it");
    };
    const auto WrongSize = [](const QString &APath) { WriteTile(APath, 23, qRgb(1, 2, 3)); };
    // Width, height and bits per pixel at their largest: rows times height pass 2^63.
    const auto HugeSizes = [](const QString &APath) {
        QFile File(APath);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.seek(18));
        File.write(QByteArray::fromHex("ffffff7f"
                                       "ffffff7f"
                                       "0100"
                                       "ffff"));
    };
    const auto Missing = [](const QString &APath) { ASSERT_TRUE(QFile::remove(APath)); };
    const auto Folder = [](const QString &APath) {
        ASSERT_TRUE(QFile::remove(APath));
        ASSERT_TRUE(QDir().mkdir(APath));
    };
    // A whole tile at the start of a file far larger than any tile: refused before it is read.
    const auto Huge = [](const QString &APath) {
        ASSERT_TRUE(QFile::resize(APath, qint64(64) << 20));
    };
#ifndef _WIN32
    // Would block the game in open() for good, or be read until memory runs out.
    const auto Fifo = [](const QString &APath) {
        ASSERT_TRUE(QFile::remove(APath));
        ASSERT_EQ(mkfifo(QFile::encodeName(APath).constData(), 0644), 0);
    };
    const auto LinkToZero = [](const QString &APath) {
        ASSERT_TRUE(QFile::remove(APath));
        ASSERT_TRUE(QFile::link("/dev/zero", APath));
    };
#endif
    struct {
        const char *Name;
        std::function<void(const QString &)> Spoil;
        QString Message;
    } const Cases[] = {
        {"truncated", Truncate, "Invalid bitmap file \"%1\""},
        {"not a bmp", NotABmp, "Invalid bitmap file \"%1\""},
        {"huge sizes", HugeSizes, "Invalid bitmap file \"%1\""},
        {"wrong size", WrongSize,
         "Wrong bitmap size in file \"%1\": 23 x 23 pixels instead of 24 x 24"},
        {"missing", Missing, "Unable to open file \"%1\""},
        {"folder", Folder, "Unable to open file \"%1\""},
        {"64 MiB", Huge, "Invalid bitmap file \"%1\""},
#ifndef _WIN32
        {"a FIFO", Fifo, "Unable to open file \"%1\""},
        {"a link to /dev/zero", LinkToZero, "Unable to open file \"%1\""},
#endif
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        FReports.clear();
        auto F = NewForm();
        const QString Path = TilePath(9, 24);
        C.Spoil(Path);
        ChooseItem(F->ComboBox1, 1);
        ASSERT_EQ(FReports.size(), 1u);
        EXPECT_EQ(FReports[0].Message, C.Message.arg(Path));
        ExpectTiles(*F, 0, 9, 24);
        ExpectTiles(*F, 9, 12, 32);
        // Still playable: a click opens a cell and paints without a new error.
        Click(*F, F->PaintBox1->rect().center());
        EXPECT_GT(F->Matrix()->GetOpenCount(), 0);
        EXPECT_EQ(FReports.size(), 1u);
        F.reset();
        ASSERT_TRUE(QFile::remove(Dir() + "save.sav"));
        QDir().rmdir(Path);
        QFile::remove(Path);
        WriteTile(Path, 24, TileColor(9, 24));
    }
}

TEST_F(TWindowTest, TheGamesOwnArtworkLoadsInEverySize) {
    const QString Images = QStringLiteral(MOX_SOURCE_IMAGES);
    if (!QFileInfo::exists(Images + QStringLiteral("/%1x%1/B.bmp").arg(Largest)))
        GTEST_SKIP() << "the artwork is not in the source tree";
    for (int S : SizeOfItem)
        for (int I = 0; I < 12; ++I) {
            const QString Name = QStringLiteral("/%1x%1/").arg(S) + "0123456789AB"[I] + ".bmp";
            ASSERT_TRUE(QFile::remove(Dir() + "images" + Name));
            ASSERT_TRUE(QFile::copy(Images + Name, Dir() + "images" + Name));
        }
    auto F = NewForm();
    for (size_t Item = 0; Item < SizeOfItem.size(); ++Item) {
        ChooseItem(F->ComboBox1, int(Item));
        for (int I = 0; I < 12; ++I)
            EXPECT_EQ(F->Tile(I).size(), QSize(SizeOfItem[Item], SizeOfItem[Item]));
    }
    EXPECT_TRUE(FReports.empty()) << FReports[0].Message.toStdString();
}

// Every cell byte that can occur, and two that cannot, each drawn with its tile.
TEST_F(TWindowTest, DrawCellChoosesEachOfTheTwelveTiles) {
    constexpr uint8_t Covered = TBombMatrix::CellCovered, Bomb = TBombMatrix::CellBomb;
    TCells Cells;
    std::map<std::pair<int, int>, int> Expected;
    // Open empty cells with 0 to 8 bombs around, far enough apart that no two share a neighbour.
    const std::pair<int, int> Around[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                          {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    for (int K = 0; K <= 8; ++K) {
        const int CX = -6 + 3 * (K % 5), CY = K < 5 ? -2 : 2;
        Cells[{CX, CY}] = TBombMatrix::CellOpen;
        Expected[{CX, CY}] = K;
        for (int N = 0; N < K; ++N)
            Cells[{CX + Around[N].first, CY + Around[N].second}] = Covered | Bomb;
    }
    const std::pair<uint8_t, int> Specials[] = {
        {0x01, 9},  {0x02, 9},  {0x10, 10}, {0x11, 10},
        {0x20, 11}, {0x21, 11}, {0x30, 10}, {0x40, 10},
    };
    for (int I = 0; I < 8; ++I) {
        Cells[{-6 + I, 5}] = Specials[I].first;
        Expected[{-6 + I, 5}] = Specials[I].second;
    }
    WriteSave(Cells);
    auto F = NewForm();
    F->resize(489, 409 + 64); // rows -5 to 5 in full
    QApplication::processEvents();
    const int S = 32, NC = F->PaintBox1->width() / S, NR = F->PaintBox1->height() / S;
    ASSERT_GE(NR / 2, 5);
    const QImage Shot = Grab(*F);
    for (int CX = -NC / 2; CX < NC - NC / 2; ++CX)
        for (int CY = -NR / 2; CY < NR - NR / 2; ++CY) {
            const auto It = Expected.find({CX, CY});
            const int Tile = It == Expected.end() ? 10 : It->second;
            EXPECT_EQ(TileIn(Shot, {S * (CX + NC / 2), S * (CY + NR / 2), S, S}, S), Tile)
                << "cell " << CX << ", " << CY;
        }
    EXPECT_TRUE(FReports.empty());
}

// Typing acts like choosing: a text that is no item keeps the size, and nothing completes it.
TEST_F(TWindowTest, TypingInTheTileSizeBoxActsOnWholeItemTextsOnly) {
    auto F = NewForm();
    QLineEdit *Edit = F->ComboBox1->lineEdit();
    Edit->selectAll();
    QTest::keyClicks(Edit, "Rie");
    EXPECT_EQ(F->ComboBox1->currentText(), "Rie");
    EXPECT_EQ(ItemIndex(F->ComboBox1), -1);
    EXPECT_EQ(F->CellSize(), 32);
    QTest::keyClicks(Edit, "sig");
    EXPECT_EQ(ItemIndex(F->ComboBox1), 4);
    EXPECT_EQ(F->CellSize(), 64);
    ExpectTiles(*F, 0, 12, 64);
    EXPECT_TRUE(FReports.empty());
}

// The set a tile size is read from at a display scale: the folder of the device size when there
// is one, else the nearest larger set made smaller once, else the set of the size itself made
// larger. The scratch folder holds the sets of the game's tile sizes.
TEST_F(TWindowTest, EachDisplayScaleReadsTheSetOfItsDeviceSize) {
    // The 40-pixel set exists only from the third row on.
    struct {
        int32_t Size;
        double Ratio;
        int32_t Pitch, Source;
        bool With40 = false;
    } const Cases[] = {
        {32, 1, 32, 32},          {16, 1.5, 24, 24},       {32, 1.5, 48, 48},
        {24, 2, 48, 48},          {16, 3, 48, 48},         {32, 1.25, 40, 48},
        {16, 1.75, 28, 32},       {48, 1.25, 60, 64},      {64, 1.5, 96, 64},
        {32, 1.25, 40, 40, true}, {24, 1.5, 36, 40, true}, {16, 2.25, 36, 40, true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Size << " at " << C.Ratio);
        if (C.With40 && !QFileInfo::exists(TilePath(0, 40))) {
            ASSERT_TRUE(QDir(Dir()).mkpath(QStringLiteral("images/40x40")));
            for (int I = 0; I < 12; ++I)
                WriteTile(TilePath(I, 40), 40, TileColor(I, 40));
        }
        TTileSet Tiles;
        Tiles.Load(ExecutableDir(), C.Size, C.Ratio);
        EXPECT_EQ(Tiles.Pitch(), C.Pitch);
        EXPECT_EQ(Tiles.SourceSize(), C.Source);
        for (int I = 0; I < 12; ++I) {
            ASSERT_EQ(Tiles[I].size(), QSize(C.Pitch, C.Pitch));
            EXPECT_EQ(Tiles[I].format(), QImage::Format_RGB32);
            EXPECT_EQ(Tiles[I].pixel(C.Pitch / 2, C.Pitch / 2), TileColor(I, C.Source));
            // Drawn at the pitch, so the view shows it.
            EXPECT_EQ(&Tiles.ForPitch(I, C.Pitch), &Tiles[I]);
        }
    }
}

// A made set is resampled with a filter that mixes neighbouring pixels, not by dropping every
// fifth one: a one-pixel checkerboard turns into grey. A missing file of the chosen set is named.
TEST_F(TWindowTest, ASetMadeForADisplayScaleIsFilteredAndMissingFilesAreNamed) {
    for (int I = 0; I < 12; ++I) {
        QImage Board(48, 48, QImage::Format_RGB888);
        for (int Y = 0; Y < 48; ++Y)
            for (int X = 0; X < 48; ++X)
                Board.setPixel(X, Y, (X + Y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        ASSERT_TRUE(Board.save(TilePath(I, 48), "BMP"));
    }
    TTileSet Tiles;
    Tiles.Load(ExecutableDir(), 32, 1.25);
    ASSERT_EQ(Tiles.SourceSize(), 48);
    const QImage &Tile = Tiles[TileCovered];
    ASSERT_EQ(Tile.size(), QSize(40, 40));
    int Mixed = 0;
    for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 40; ++X)
            Mixed += qRed(Tile.pixel(X, Y)) > 60 && qRed(Tile.pixel(X, Y)) < 195;
    EXPECT_GT(Mixed, 40 * 40 / 2);

    // The message of the load's error, or "" without one.
    const auto LoadError = [&] {
        try {
            Tiles.Load(ExecutableDir(), 32, 1.25);
        } catch (const std::exception &AError) {
            return QString::fromUtf8(AError.what());
        }
        return QString();
    };
    ASSERT_TRUE(QFile::remove(TilePath(3, 48)));
    EXPECT_EQ(LoadError(), "Unable to open file \"" + TilePath(3, 48) + "\"");
    // The pitch is the new one all the same.
    EXPECT_EQ(Tiles.Pitch(), 40);
    // A folder of the device size is the player's art for it: its files are looked for there.
    ASSERT_TRUE(QDir(Dir()).mkpath(QStringLiteral("images/40x40")));
    EXPECT_EQ(LoadError(), "Unable to open file \"" + TilePath(0, 40) + "\"");
}

// Only a folder named <S>x<S> is a set that a display scale's tiles are made from: any other
// name beside the sets, larger than all of them, is passed over, and so is a file.
TEST_F(TWindowTest, OnlyFoldersNamedAsASetAreMadeIntoADisplayScalesTiles) {
    const std::string Images = ExecutableDir() + "images" + MoxPlatform::PathSeparator;
    std::vector<const char *> Names = {"0100x0100", "100x101",       "100x100.alt", "100x",
                                       "x100",      "123456x123456", "1e2x1e2"};
#ifndef _WIN32
    // Windows folds the letter case of names: there this folder would be the set made below.
    Names.push_back("100X100");
#endif
    for (const char *Name : Names)
        ASSERT_TRUE(std::filesystem::create_directory(MoxPlatform::PathFromUtf8(Images + Name)));
    ASSERT_NO_THROW(MoxTest::WriteAll(MoxPlatform::PathFromUtf8(Images + "200x200"), "no set"));
    // At 64 and 1.5 the pitch is 96, and no set is larger: the set of 64 is enlarged.
    TTileSet Tiles;
    ASSERT_NO_THROW(Tiles.Load(ExecutableDir(), 64, 1.5));
    EXPECT_EQ(Tiles.SourceSize(), 64);
    // A set of 100 is the nearest larger one.
    ASSERT_TRUE(std::filesystem::create_directory(MoxPlatform::PathFromUtf8(Images + "100x100")));
    for (int I = 0; I < 12; ++I)
        WriteTile(TilePath(I, 100), 100, TileColor(I, 100));
    ASSERT_NO_THROW(Tiles.Load(ExecutableDir(), 64, 1.5));
    EXPECT_EQ(Tiles.SourceSize(), 100);
    EXPECT_EQ(Tiles[TileFlagged].pixel(48, 48), TileColor(TileFlagged, 100));
}

// A game folder's name is bytes: Linux allows any but the slash, also bytes that are no UTF-8.
// The window finds its tiles there, a display scale's set is made from the sets there, the
// close saves the field there and the next start loads it; a missing tile is named as well as
// the error box can show the name.
TEST_F(TWindowTest, AGameFolderWhoseNameIsNoUtf8PlaysAndSaves) {
    const std::string Names[] = {
        "Spielst\xC3\xA4nde",
    // Windows names folders in UTF-16: there, only UTF-8 bytes can stand for a name.
#ifndef _WIN32
        "Spiel \xFF",
        "Latin-1 \xE4\xF6 and a cut sequence \xC3(",
#endif
    };
    for (const std::string &Name : Names) {
        SCOPED_TRACE(Name);
        FReports.clear();
        const std::string Game = MoxPlatform::WithSeparator(
            MoxPlatform::WithSeparator(FDir.path().toStdString()) + Name);
        WriteTileSets(Game);
        SetExecutableDirForTesting(Game);
        auto F = NewForm();
        ExpectTiles(*F, 0, 12, 32);
        ASSERT_NE(F->Matrix(), nullptr);
        Click(*F, F->PaintBox1->rect().center());
        const int32_t Opened = F->Matrix()->GetOpenCount();
        EXPECT_GT(Opened, 0);
        F.reset();
        EXPECT_TRUE(MoxPlatform::IsExistingFile(Game + "save.sav"));
        EXPECT_TRUE(MoxPlatform::IsExistingFile(Game + "hscore.sav"));
        F = NewForm();
        ASSERT_NE(F->Matrix(), nullptr);
        EXPECT_EQ(F->Matrix()->GetOpenCount(), Opened);
        EXPECT_TRUE(FReports.empty()) << FReports[0].Message.toStdString();

        TTileSet Tiles;
        ASSERT_NO_THROW(Tiles.Load(Game, 32, 1.25));
        EXPECT_EQ(Tiles.SourceSize(), 48);

        const std::string Missing = TilePathIn(Game, 5, 48);
        ASSERT_TRUE(std::filesystem::remove(MoxPlatform::PathFromUtf8(Missing)));
        ChooseItem(F->ComboBox1, 3);
        ASSERT_EQ(FReports.size(), 1u);
        EXPECT_EQ(FReports[0].Message,
                  QString::fromUtf8("Unable to open file \"" + Missing + "\""));
        F.reset();
    }
}
