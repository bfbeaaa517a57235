// The window at its edges: the check box's place, tiles that failed to load, choosing the shown
// size again, the repaint after a failed size change, the initial focus and the smallest window.
#include "FieldView.h"
#include "UiFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The middle of cell (0, 0) as the form's view draws it.
QPoint MiddleOfCellZero(TForm1 &AForm) {
    const TFieldView View{AForm.CellSize(), AForm.PaintBox1->width(), AForm.PaintBox1->height(),
                          AForm.OffsetX(), AForm.OffsetY()};
    const TPixelPos P = View.PixelOf({0, 0});
    return QPoint(int(P.X), int(P.Y)) + QPoint(AForm.CellSize() / 2, AForm.CellSize() / 2);
}

QRgb PixelAt(const QImage &AImage, QPoint AAt) {
    return AImage.pixel(AAt) | 0xFF000000u;
}

} // namespace

TEST_F(TWindowTest, TheCheckBoxStaysAtTheRightEndOfTheBottomStrip) {
    auto F = NewForm();
    const auto ExpectAtTheRight = [&](const char *AState) {
        SCOPED_TRACE(AState);
        QApplication::processEvents();
        EXPECT_EQ(F->CheckBox1->geometry(), QRect(F->Panel2->width() - 18, 0, 18, 18));
    };
    ExpectAtTheRight("at the start, bars hidden");
    F->CheckBox1->click();
    ExpectAtTheRight("bars shown");
    EXPECT_EQ(F->ScrollBar1->geometry(), QRect(0, 0, F->Panel2->width() - 18, 13));
    F->CheckBox1->click();
    ExpectAtTheRight("bars hidden again");
    F->resize(700, 409);
    ExpectAtTheRight("wider");
    F->resize(1, 409);
    ExpectAtTheRight("as narrow as it goes");
    EXPECT_EQ(F->Panel2->width(), F->minimumWidth());
}

// A tile that failed to load at start is drawn as a placeholder of the pitch, also after a
// restart; choosing the size that is set, once the file is back, loads it.
TEST_F(TWindowTest, ATileMissingAtStartIsAPlaceholderUntilTheSizeIsChosenAgain) {
    ASSERT_TRUE(QFile::remove(TilePath(TileCovered, 32)));
    auto F = NewForm();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Unable to open file \"" + TilePath(TileCovered, 32) + "\"");
    const auto ExpectCellZero = [&](QRgb AFace, QRgb AEdge) {
        const QImage Shot = Grab(*F);
        const QPoint Middle = MiddleOfCellZero(*F);
        EXPECT_EQ(PixelAt(Shot, Middle), AFace);
        EXPECT_EQ(PixelAt(Shot, Middle + QPoint(15, 0)), AEdge);
        // Every pixel of the box is a tile's or the placeholder's, none left undrawn.
        for (int Y = 0; Y < Shot.height(); Y += 7)
            for (int X = 0; X < Shot.width(); X += 7) {
                const QRgb P = PixelAt(Shot, {X, Y});
                ASSERT_TRUE(P == AFace || P == AEdge) << X << ", " << Y;
            }
    };
    ExpectCellZero(TTileSet::PlaceholderColor, TTileSet::PlaceholderEdgeColor);
    F->Button1->click();
    ASSERT_NE(F->Matrix(), nullptr);
    ExpectCellZero(TTileSet::PlaceholderColor, TTileSet::PlaceholderEdgeColor);

    WriteTile(TilePath(TileCovered, 32), 32, TileColor(TileCovered, 32));
    CountPaints(*F);
    ChooseItem(F->ComboBox1, 2); // "Standard", the size already set
    EXPECT_EQ(FPaints, 1);
    ExpectCellZero(TileColor(TileCovered, 32), TileColor(TileCovered, 32));
    EXPECT_EQ(FReports.size(), 1u);
}

// The handler does not repaint, but the view is painted at the new pitch once the real error
// box has closed, so what is drawn is what a click hits.
TEST_F(TWindowTest, AfterAFailedSizeChangeTheViewIsPaintedWhenTheErrorBoxCloses) {
    EventGuard::SetErrorSinkForTesting({});
    auto F = NewForm();
    ASSERT_TRUE(QFile::remove(TilePath(5, 48)));
    std::vector<bool> PaintedUnderABox;
    auto Paint = F->PaintBox1->OnPaint;
    F->PaintBox1->OnPaint = [&, Paint](QPainter &APainter) {
        PaintedUnderABox.push_back(QApplication::activeModalWidget() != nullptr);
        Paint(APainter);
    };
    QString Seen;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            Seen = Box->text();
            Box->button(QMessageBox::Ok)->click();
        }
    });
    Watch.start(10);
    ChooseItem(F->ComboBox1, 3);
    EXPECT_TRUE(PaintedUnderABox.empty()) << "the handler itself does not repaint";
    QTRY_VERIFY_WITH_TIMEOUT(!Seen.isEmpty(), 5000);
    EXPECT_EQ(Seen, "Unable to open file \"" + TilePath(5, 48) + "\"");
    const auto PaintedAfterTheBox = [&] {
        return std::find(PaintedUnderABox.begin(), PaintedUnderABox.end(), false) !=
               PaintedUnderABox.end();
    };
    QTRY_VERIFY_WITH_TIMEOUT(PaintedAfterTheBox(), 5000);
    EXPECT_TRUE(PaintedAfterTheBox()) << "no paint after the error box closed";
    EXPECT_EQ(F->CellSize(), 48);
    // Tile 10 still holds its 32-pixel picture: the covered cell shows a 48-pixel placeholder.
    const QImage Shot = Grab(*F);
    EXPECT_EQ(PixelAt(Shot, MiddleOfCellZero(*F)), TTileSet::PlaceholderColor);
    EXPECT_EQ(PixelAt(Shot, MiddleOfCellZero(*F) + QPoint(23, 0)), TTileSet::PlaceholderEdgeColor);
}

// Panel1 holds the focus when the window opens, yet Tab never lands on it.
TEST_F(TWindowTest, Panel1TakesTheInitialFocusButIsNoTabStop) {
    auto F = NewForm();
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F.get()));
    EXPECT_EQ(QApplication::focusWidget(), F->Panel1);
    QList<QWidget *> Stops;
    for (int I = 0; I < 12; ++I) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Stops << QApplication::focusWidget();
    }
    EXPECT_FALSE(Stops.contains(F->Panel1));
    EXPECT_EQ(Stops.first(), F->Button1);
    EXPECT_TRUE(Stops.contains(F->CheckBox1));
}

// The window made as low as it goes keeps one whole row of cells of the largest size: the row
// starts at the paint box's top pixel and is drawn whole.
TEST_F(TWindowTest, AtTheLeastHeightThePaintBoxHoldsOneRowOfCells) {
    auto F = NewForm();
    ChooseItem(F->ComboBox1, 4);
    for (int Round = 0; Round < 8; ++Round)
        QApplication::processEvents();
    F->resize(40, 48 + 18 + 48 + 4 + 30);
    QApplication::processEvents();
    EXPECT_EQ(F->width(), F->minimumWidth());
    EXPECT_EQ(F->PaintBox1->height(), 64);
    const QImage Shot = Grab(*F);
    EXPECT_EQ(TileIn(Shot, Shot.rect(), 64), TileCovered);
    EXPECT_TRUE(FReports.empty());
}
