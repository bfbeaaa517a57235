// The shared fixture of the widget tests.
#include "UiFixture.h"

#include "CellIndex.h"
#include "SaveFormat.h"
#include "Scratch.h"
#include "TileSets.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QTest>

#include <filesystem>

// Red alone tells the twelve tiles apart, from 10 for index 0 to 230 for index 11, and green
// carries the size: index 2 at size 32 gives (50, 96, 236). qRgb sets alpha to 255.
QRgb TileColor(int AIndex, int ASize) {
    return qRgb(10 + 20 * AIndex, ASize * 3, 250 - 7 * AIndex);
}

// The void return is needed by the ASSERT macros, and a failure leaves only this function, so a
// caller carries on without the tile.
void WriteTile(const std::string &APath, int ASize, QRgb AColor) {
    QImage Image(ASize, ASize, QImage::Format_RGB888);
    Image.fill(AColor);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    ASSERT_TRUE(Buffer.open(QIODevice::WriteOnly) && Image.save(&Buffer, "BMP"));
    ASSERT_NO_THROW(MoxTest::WriteAll(MoxPlatform::PathFromUtf8(APath), Bytes.toStdString()))
        << APath;
}

void WriteTile(const QString &APath, int ASize, QRgb AColor) {
    WriteTile(APath.toStdString(), ASize, AColor);
}

std::string TilePathIn(const std::string &ADir, int AIndex, int ASize) {
    const std::string Size = std::to_string(ASize);
    // The index picks one character of the name, so 10 gives A.bmp. It must stay within 0 to 11.
    return ADir + "images" + MoxPlatform::PathSeparator + Size + 'x' + Size +
           MoxPlatform::PathSeparator + "0123456789AB"[AIndex] + ".bmp";
}

void WriteTileSets(const std::string &ADir) {
    for (int S : MoxTiles::Sizes) {
        // Tile 0 stands in for its whole set here, since the tiles of one size share a folder.
        std::filesystem::create_directories(
            MoxPlatform::PathFromUtf8(MoxPlatform::FolderOf(TilePathIn(ADir, 0, S))));
        for (int I = 0; I < 12; ++I)
            WriteTile(TilePathIn(ADir, I, S), S, TileColor(I, S));
    }
}

int TileIn(const QImage &AImage, const QRect &ARect, int ASize) {
    // Only the part of the rectangle inside the image is judged; one wholly outside gives -1.
    const QRect R = ARect & AImage.rect();
    if (R.isEmpty())
        return -1;
    // Alpha is forced to opaque because TileColor is opaque, and the comparisons below are on all
    // 32 bits.
    const QRgb First = AImage.pixel(R.topLeft()) | 0xFF000000u;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            if ((AImage.pixel(X, Y) | 0xFF000000u) != First)
                return -1;
    for (int I = 0; I < 12; ++I)
        if (TileColor(I, ASize) == First)
            return I;
    return -1;
}

void ChooseItem(QComboBox *ABox, int AIndex) {
    ABox->showPopup();
    QAbstractItemView *List = ABox->view();
    List->setCurrentIndex(List->model()->index(AIndex, 0));
    // Setting the current index only moves the highlight in the open list; the Return key is what
    // makes the box take it.
    QTest::keyClick(List, Qt::Key_Return);
    ASSERT_EQ(ABox->currentIndex(), AIndex);
}

void TWindowTest::SetUp() {
    ASSERT_TRUE(FDir.isValid());
    SetExecutableDirForTesting(FDir.path().toStdString());
    // The folder must be set first, because ExecutableDir() is read here to place the tiles.
    WriteTileSets(ExecutableDir());
    EventGuard::SetErrorSinkForTesting([this](const QString &AMessage, bool AWhileEnding) {
        FReports.push_back({AMessage, AWhileEnding});
    });
}

void TWindowTest::TearDown() {
    // The sink holds a pointer to this fixture, so it has to go before the fixture is destroyed.
    // Forms local to a test are closed by then, and their last reports are still collected.
    EventGuard::SetErrorSinkForTesting({});
    SetExecutableDirForTesting("");
}

QString TWindowTest::TilePath(int AIndex, int ASize) const {
    return QString::fromStdString(TilePathIn(ExecutableDir(), AIndex, ASize));
}

void TWindowTest::WriteSave(const TCells &ACells, int64_t APoints, int32_t AOpen, int32_t ARatio,
                            int ARadius, uint8_t AFill) {
    int64_t Count = 0;
    // Finds the highest cell index in the square, 29 x 29 cells at the default radius 14, so that
    // the array reaches every one of them.
    for (int X = -ARadius; X <= ARadius; ++X)
        for (int Y = -ARadius; Y <= ARadius; ++Y)
            Count = std::max(Count, MoxTest::ReferenceCellIndex(X, Y) + 1);
    QByteArray Cells{qsizetype(Count), char(AFill)};
    int32_t Flags = (AFill & TBombMatrix::StateMask) == TBombMatrix::CellFlagged ? Count : 0;
    for (const auto &[Cell, Byte] : ACells) {
        // A cell listed in ACells needs an index below Count, so a distant one calls for a larger
        // ARadius.
        Cells[qsizetype(MoxTest::ReferenceCellIndex(Cell.first, Cell.second))] = char(Byte);
        Flags += (Byte & TBombMatrix::StateMask) == TBombMatrix::CellFlagged;
    }
    MoxTest::TSaveHeader Header;
    Header.Points = APoints;
    Header.FlagCount = Flags;
    // The open count is taken as given and not derived from the cells, so a test can store 56 with
    // a single open cell.
    Header.OpenCount = AOpen;
    Header.BombRatio = ARatio;
    const std::string Save = MoxTest::SaveBytes(Header, Cells.toStdString());
    const QByteArray Bytes(Save.data(), qsizetype(Save.size()));
    QFile File(Dir() + QStringLiteral("save.sav"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    ASSERT_EQ(File.write(Bytes), Bytes.size());
}

void TWindowTest::WriteHighScore(int64_t AHighScore) {
    const std::string HighScore = MoxTest::LE<int64_t>(AHighScore);
    const QByteArray Bytes(HighScore.data(), qsizetype(HighScore.size()));
    QFile File(Dir() + QStringLiteral("hscore.sav"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The score is eight little-endian bytes: 99 is stored as 63 hex followed by seven zeros.
    ASSERT_EQ(File.write(Bytes), 8);
}

std::unique_ptr<TForm1> TWindowTest::NewForm(bool AShow) {
    auto Form = std::make_unique<TForm1>();
    // The tests run the autosave when they choose, never in the middle of another check.
    Form->StopAutosaveTimerForTesting();
    if (AShow) {
        Form->show();
        // EXPECT is used because ASSERT cannot return from a function with a result; the form is
        // handed back even when exposure times out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    return Form;
}

QImage TWindowTest::Grab(TForm1 &AForm) {
    return AForm.PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TWindowTest::CountPaints(TForm1 &AForm) {
    // The old handler is copied before it is replaced, so the wrapper can still draw through it. A
    // second call on the same form would wrap the wrapper and count each paint twice.
    auto Paint = AForm.PaintBox1->OnPaint;
    AForm.PaintBox1->OnPaint = [this, Paint](QPainter &APainter) {
        ++FPaints;
        Paint(APainter);
    };
}

// Both points are in the paint box's own logical coordinates.
void TWindowTest::Drag(TForm1 &AForm, QPoint AFrom, QPoint ATo, Qt::MouseButton AButton) {
    QTest::mousePress(AForm.PaintBox1, AButton, Qt::NoModifier, AFrom);
    QTest::mouseMove(AForm.PaintBox1, ATo);
    QTest::mouseRelease(AForm.PaintBox1, AButton, Qt::NoModifier, ATo);
}

void TWindowTest::Click(TForm1 &AForm, QPoint AAt, Qt::MouseButton AButton) {
    QTest::mousePress(AForm.PaintBox1, AButton, Qt::NoModifier, AAt);
    QTest::mouseRelease(AForm.PaintBox1, AButton, Qt::NoModifier, AAt);
}
