// The scratch folder, the generated tiles, saved games and pixel checks shared by the widget tests.
#pragma once

#include "EventGuard.h"
#include "GameFiles.h"
#include "Mox_Main.h"
#include "Platform.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The test tiles are plain colours, one per tile and size, so a drawn pixel names its tile.
QRgb TileColor(int AIndex, int ASize);

// Writes a tile file of the given size and colour as a 24-bit BMP. The path is the model's
// bytes, so that a folder whose name is no UTF-8 can be written to too.
void WriteTile(const std::string &APath, int ASize, QRgb AColor);
void WriteTile(const QString &APath, int ASize, QRgb AColor);

// The tile file AIndex of size ASize in the game folder ADir (ending in the separator).
std::string TilePathIn(const std::string &ADir, int AIndex, int ASize);

// The tile sets of the game's tile sizes in the game folder ADir, each tile in its TileColor.
void WriteTileSets(const std::string &ADir);

// The index of the tile of size ASize whose colour fills all of ARect in AImage, or -1.
int TileIn(const QImage &AImage, const QRect &ARect, int ASize);

// Chooses item AIndex of the box the way a player does: the list opens, the item is picked
// with the keys and Return takes it, also when it is the item already shown.
void ChooseItem(QComboBox *ABox, int AIndex);

struct TReport {
    QString Message;
    bool WhileEnding;
};

class TWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The folder as the game sees it, ending in the platform's separator.
    QString Dir() const { return QString::fromStdString(ExecutableDir()); }
    QString TilePath(int AIndex, int ASize) const;

    // A saved game: every cell within ARadius of the origin is covered and empty unless ACells
    // says otherwise, so the whole view near the origin is known.
    using TCells = std::map<std::pair<int, int>, uint8_t>;
    void WriteSave(const TCells &ACells, int64_t APoints = 0, int32_t AOpen = 0, int32_t ARatio = 5,
                   int ARadius = 14, uint8_t AFill = TBombMatrix::CellCovered);
    void WriteHighScore(int64_t AHighScore);

    std::unique_ptr<TForm1> NewForm(bool AShow = true);
    QImage Grab(TForm1 &AForm);

    // Counts the paints of the form's paint box from now on.
    void CountPaints(TForm1 &AForm);

    void Drag(TForm1 &AForm, QPoint AFrom, QPoint ATo, Qt::MouseButton AButton = Qt::LeftButton);
    void Click(TForm1 &AForm, QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton);

    QTemporaryDir FDir;
    std::vector<TReport> FReports;
    int FPaints = 0;
};
