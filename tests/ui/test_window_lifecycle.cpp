// The window's layout, start with and without game files, restart, close order, the window
// without a model, and the error box.
#include "UiFixture.h"

#include "SaveFormat.h"
#include "StandardErrorPipe.h"
#include "Texts.h"

#include <QScreen>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

QRect In(QWidget *AWidget, QWidget *AAncestor) {
    return QRect(AWidget->mapTo(AAncestor, QPoint(0, 0)), AWidget->size());
}

QByteArray ReadAll(const QString &APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

TEST_F(TWindowTest, LayoutPlacesEveryControlInItsPlace) {
    auto F = NewForm();
    EXPECT_EQ(F->windowTitle(), MoxTexts::Title);
    EXPECT_EQ(F->size(), QSize(489, 409));
    // The usual place, moved left on a screen too narrow for it with a common frame of
    // 8 pixels a side (the offscreen screen is 800 pixels wide).
    const QRect Area = F->screen()->availableGeometry();
    EXPECT_EQ(F->pos(), QPoint(std::min(492, Area.right() + 1 - 489 - 16), 100));
    struct {
        QWidget *Control;
        QRect Place;
    } const Places[] = {
        {F->Panel1, {0, 0, 489, 48}},      {F->Panel3, {0, 48, 489, 295}},
        {F->Panel2, {0, 343, 489, 18}},    {F->Panel6, {0, 361, 489, 48}},
        {F->Label3, {8, 2, 0, 0}},         {F->ComboBox1, {8, 16, 104, 29}},
        {F->Label5, {120, 2, 0, 0}},       {F->ComboBox2, {120, 16, 104, 29}},
        {F->Button1, {232, 16, 67, 25}},   {F->Button2, {304, 16, 43, 25}},
        {F->Label4, {352, 5, 0, 0}},       {F->Label1, {352, 16, 0, 0}},
        {F->Label2, {352, 27, 0, 0}},      {F->Image1, {0, 361, 256, 48}},
        {F->Image2, {256, 361, 233, 48}},  {F->Panel5, {0, 48, 489, 295}},
        {F->PaintBox1, {2, 50, 485, 291}},
    };
    for (const auto &P : Places) {
        const QRect Got = In(P.Control, F.get());
        SCOPED_TRACE(P.Control->objectName().toStdString());
        EXPECT_EQ(Got.topLeft(), P.Place.topLeft());
        if (!P.Place.size().isNull()) {
            EXPECT_EQ(Got.size(), P.Place.size());
        }
    }
    EXPECT_EQ(F->ComboBox1->currentText(), "Standard");
    EXPECT_EQ(F->ComboBox1->count(), 5);
    EXPECT_EQ(F->ComboBox1->itemText(3), "Groß");
    EXPECT_EQ(F->ComboBox2->itemText(4), "Wenig");
    EXPECT_TRUE(F->ComboBox1->isEditable());
    EXPECT_EQ(F->Label3->text(), "Feldgröße:");
    EXPECT_EQ(F->Image1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(F->Image1->pixmap().isNull());
    EXPECT_FALSE(F->ScrollBar1->isVisible());
    EXPECT_FALSE(F->ScrollBar2->isVisible());
    EXPECT_FALSE(F->CheckBox1->isChecked());

    // The vertical bar takes its 13 pixels from the paint box; the horizontal one shares the
    // strip with the check box and changes nothing.
    F->CheckBox1->click();
    QApplication::processEvents();
    EXPECT_EQ(In(F->ScrollBar2, F.get()), QRect(476, 48, 13, 295));
    EXPECT_EQ(In(F->ScrollBar1, F.get()), QRect(0, 343, 471, 13));
    EXPECT_EQ(In(F->CheckBox1, F.get()), QRect(471, 343, 18, 18));
    EXPECT_EQ(In(F->PaintBox1, F.get()), QRect(2, 50, 472, 291));
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TWindowTest, FirstStartWithoutFilesShowsAFreshField) {
    auto F = NewForm(false);
    ASSERT_NE(F->Matrix(), nullptr);
    EXPECT_EQ(F->Matrix()->GetBombRatio(), 5);
    EXPECT_EQ(F->Matrix()->GetCellCount(), 1);
    EXPECT_EQ(F->Matrix()->CellAtIndex(0) & TBombMatrix::StateMask, TBombMatrix::CellCovered);
    EXPECT_EQ(F->Label1->text(), MoxTexts::Points(0));
    EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(0));
    EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(0));
    EXPECT_EQ(F->Label5->text(), MoxTexts::Bombs("Standard"));
    // Labels size themselves to their texts.
    EXPECT_EQ(F->Label2->size(), F->Label2->sizeHint());
    // The scroll bars reach ten cells either way, as after a restart.
    for (const TScrollBarAdapter *Bar : {&F->Bar1(), &F->Bar2()}) {
        EXPECT_EQ(Bar->Position(), 0);
        EXPECT_EQ(Bar->Min(), -10);
        EXPECT_EQ(Bar->Max(), 10);
    }
    EXPECT_EQ(F->CellSize(), 32);
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TWindowTest, StartShowsTheRestoredGamesCountsAndDensity) {
    // The density read-out names the saved game's density; one typed in at a restart (1/2) has
    // no name. The density box still offers "Standard" for the next game.
    struct {
        int32_t Ratio;
        QString Shown;
    } const Cases[] = {{3, "Viel"}, {5, "Standard"}, {7, "Wenig"}, {2, "1/2"}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Shown.toStdString());
        WriteHighScore(4321);
        WriteSave({{{0, 0}, TBombMatrix::CellOpen}}, 1234, 56, C.Ratio);
        auto F = NewForm();
        ASSERT_NE(F->Matrix(), nullptr);
        EXPECT_EQ(F->Matrix()->GetPoints(0), 1234);
        EXPECT_EQ(F->Matrix()->GetOpenCount(), 56);
        EXPECT_EQ(F->Matrix()->GetBombRatio(), C.Ratio);
        EXPECT_EQ(F->Matrix()->CellAtIndex(0), TBombMatrix::CellOpen);
        EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(4321));
        EXPECT_EQ(F->Label1->text(), MoxTexts::Points(1234));
        EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(56));
        EXPECT_EQ(F->Label5->text(), MoxTexts::Bombs(C.Shown));
        for (QLabel *Label : {F->Label1, F->Label4, F->Label5})
            EXPECT_EQ(Label->size(), Label->sizeHint()) << "sized to its text";
        EXPECT_EQ(F->ComboBox2->currentText(), "Standard");
        EXPECT_TRUE(FReports.empty());
        F.reset();
        ASSERT_TRUE(QFile::remove(Dir() + "save.sav"));
    }
}

TEST_F(TWindowTest, RestartUsesTheChosenDensityAndResetsTheView) {
    struct {
        QString Text;
        int32_t Ratio;
    } const Cases[] = {{"Viel", 3},    {"Mehr", 4},  {"Standard", 5},
                       {"Weniger", 6}, {"Wenig", 7}, {"viel!", 2}};
    WriteHighScore(77);
    auto F = NewForm();
    CountPaints(*F);
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        // Move the view and widen the ranges first; the restart puts all of it back.
        F->ExtendScrollRange(30, -40, 5);
        F->Bar1().SetPosition(20);
        F->Bar2().SetPosition(-30);
        Drag(*F, {100, 100}, {93, 104});
        const QString Before = F->Label5->text();
        F->ComboBox2->setCurrentText(C.Text);
        EXPECT_EQ(F->Label5->text(), Before) << "a density acts at the restart";
        FPaints = 0;
        F->Button1->click();
        ASSERT_NE(F->Matrix(), nullptr);
        EXPECT_EQ(F->Matrix()->GetBombRatio(), C.Ratio);
        EXPECT_EQ(F->Matrix()->GetCellCount() <= 1 + 3 * 40 * 40, true);
        EXPECT_EQ(F->Label5->text(), MoxTexts::Bombs(C.Text));
        EXPECT_EQ(F->Label1->text(), MoxTexts::Points(0));
        EXPECT_EQ(F->Label4->text(), MoxTexts::OpenCells(0));
        EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(77));
        EXPECT_EQ(F->OffsetX(), 0);
        EXPECT_EQ(F->OffsetY(), 0);
        for (TScrollBarAdapter *Bar : {&F->Bar1(), &F->Bar2()}) {
            EXPECT_EQ(Bar->Position(), 0);
            EXPECT_EQ(Bar->Min(), -10);
            EXPECT_EQ(Bar->Max(), 10);
        }
        // One paint for each bar that moved back to 0, one at the end.
        EXPECT_EQ(FPaints, 3);
    }
    EXPECT_FALSE(QFileInfo::exists(Dir() + "save.sav")) << "a restart does not save";
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TWindowTest, RestartWithBarsAtZeroPaintsOnce) {
    auto F = NewForm();
    CountPaints(*F);
    F->Button1->click();
    EXPECT_EQ(FPaints, 1);
}

TEST_F(TWindowTest, CloseSavesTheGameAndTheNextStartRestoresIt) {
    {
        auto F = NewForm();
        Click(*F, F->PaintBox1->rect().center());
        ASSERT_GT(F->Matrix()->GetOpenCount(), 0);
    }
    const QByteArray Saved = ReadAll(Dir() + "save.sav");
    ASSERT_GT(size_t(Saved.size()), MoxSave::HeaderSize);
    ASSERT_EQ(ReadAll(Dir() + "hscore.sav").size(), 8);
    auto F = NewForm();
    EXPECT_GT(F->Matrix()->GetOpenCount(), 0);
    EXPECT_EQ(F->Matrix()->CellAtIndex(0) & TBombMatrix::StateMask, TBombMatrix::CellOpen);
    EXPECT_EQ(F->Label2->text(), MoxTexts::HighScore(F->Matrix()->GetPoints(1)));
    EXPECT_TRUE(FReports.empty());
}

TEST_F(TWindowTest, CloseWritesSaveBeforeHighScoreAndReportsBothFailuresOnStderr) {
    auto F = NewForm();
    // Both names taken by folders: the order of the two failures is the order of the writes.
    ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
    ASSERT_TRUE(QDir(Dir()).mkdir("hscore.sav"));
    F.reset();
    ASSERT_EQ(FReports.size(), 2u);
    EXPECT_TRUE(FReports[0].Message.contains("save.sav"));
    EXPECT_TRUE(FReports[1].Message.contains("hscore.sav"));
    EXPECT_TRUE(FReports[0].WhileEnding);
    EXPECT_TRUE(FReports[1].WhileEnding);
}

TEST_F(TWindowTest, AFailedSaveAtCloseStillWritesTheHighScore) {
    WriteHighScore(5);
    auto F = NewForm();
    ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
    F.reset();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Unable to create file \"" + Dir() + "save.sav\"");
    EXPECT_TRUE(FReports[0].WhileEnding);
    EXPECT_EQ(ReadAll(Dir() + "hscore.sav"), QByteArray("\x05\0\0\0\0\0\0\0", 8));
}

// The process ends without destroying the window (Qt's exit() when the display is gone): the
// game and the high score are saved as the close saves them, and not written again unchanged.
TEST_F(TWindowTest, AProcessEndWithoutTheCloseSavesTheGameOnce) {
    auto F = NewForm();
    Click(*F, F->PaintBox1->rect().center());
    const int32_t Opened = F->Matrix()->GetOpenCount();
    const int64_t High = F->Matrix()->GetPoints(1);
    ASSERT_GT(Opened, 0);
    TForm1::SaveWindowLeftOpen();
    const QByteArray Saved = ReadAll(Dir() + "save.sav");
    ASSERT_GT(size_t(Saved.size()), MoxSave::HeaderSize);
    EXPECT_EQ(MoxTest::GetField(Saved.toStdString(), MoxSave::OpenCountField), Opened);
    EXPECT_EQ(ReadAll(Dir() + "hscore.sav").toStdString(), MoxTest::LE<int64_t>(High));
    EXPECT_TRUE(FReports.empty());
    // Neither a second end nor the window's destruction writes again: the files hold the game.
    const auto Identities = [&] {
        return std::pair(MoxPlatform::FileIdentity((Dir() + "save.sav").toStdString()),
                         MoxPlatform::FileIdentity((Dir() + "hscore.sav").toStdString()));
    };
    const auto Written = Identities();
    TForm1::SaveWindowLeftOpen();
    F.reset();
    EXPECT_EQ(Identities(), Written);
}

// Every end of the game meets in one place and writes the files once: after the player's close,
// the process's end and the window's destruction write nothing more, even where the files went
// meanwhile. An end that comes while the box of a failed close asks writes at once, and the
// box's answer changes nothing after it.
TEST_F(TWindowTest, EveryEndOfTheGameWritesTheFilesOnce) {
    {
        auto F = NewForm();
        Click(*F, F->PaintBox1->rect().center());
        F->close();
        ASSERT_TRUE(QFileInfo::exists(Dir() + "save.sav"));
        ASSERT_TRUE(QFile::remove(Dir() + "save.sav"));
        TForm1::SaveWindowLeftOpen();
        F.reset();
        EXPECT_FALSE(QFileInfo::exists(Dir() + "save.sav")) << "written a second time";
    }
    QStringList Asked;
    EventGuard::SetErrorBoxForTesting([&](const QString &AMessage) {
        Asked << AMessage;
        // The session ends while the box asks: the game is written now, the cause gone.
        EXPECT_TRUE(QDir(Dir()).rmdir("save.sav"));
        TForm1::SaveWindowLeftOpen();
        EXPECT_TRUE(QFileInfo(Dir() + "save.sav").isFile());
        return false;
    });
    auto F = NewForm();
    Click(*F, F->PaintBox1->rect().center());
    ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
    F->close();
    EventGuard::SetErrorBoxForTesting({});
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_FALSE(F->isVisible()) << "OK after the end does not keep the window";
    const auto Written = MoxPlatform::FileIdentity((Dir() + "save.sav").toStdString());
    F.reset();
    EXPECT_EQ(MoxPlatform::FileIdentity((Dir() + "save.sav").toStdString()), Written);
}

TEST_F(TWindowTest, AFailedSaveAtTheProcessEndIsReportedAndTheHighScoreStillWritten) {
    WriteHighScore(5);
    auto F = NewForm();
    ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
    TForm1::SaveWindowLeftOpen();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Unable to create file \"" + Dir() + "save.sav\"");
    EXPECT_TRUE(FReports[0].WhileEnding);
    EXPECT_EQ(ReadAll(Dir() + "hscore.sav"), QByteArray("\x05\0\0\0\0\0\0\0", 8));
}

// What fails at the start besides save.sav costs nothing of the field: a hscore.sav that cannot
// be read or a tile that cannot be loaded is told, the saved field is in play, and the close
// saves it. A hscore.sav that was not read is kept aside at its next write, not written over.
TEST_F(TWindowTest, TheFieldIsInPlayWhateverElseFailsAtTheStart) {
    struct TCase {
        const char *Name;
        std::function<void()> Prepare;
        const char *Reported;
        bool HighScoreKept;
    };
    const TCase Cases[] = {
        {"a short hscore.sav",
         [&] {
             QFile Short(Dir() + "hscore.sav");
             ASSERT_TRUE(Short.open(QIODevice::WriteOnly));
             Short.write("12345");
         },
         "Stream read error", true},
        {"a missing tile", [&] { QFile::remove(TilePath(0, 32)); }, "Unable to open file", false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteSave({{{0, 0}, TBombMatrix::CellOpen}}, 1234, 56, 7);
        C.Prepare();
        const QByteArray HighScoreBefore = ReadAll(Dir() + "hscore.sav");
        FReports.clear();
        auto F = NewForm();
        ASSERT_EQ(FReports.size(), 1u);
        EXPECT_TRUE(FReports[0].Message.startsWith(C.Reported))
            << FReports[0].Message.toStdString();
        ASSERT_NE(F->Matrix(), nullptr);
        EXPECT_EQ(F->Matrix()->GetPoints(0), 1234);
        EXPECT_EQ(F->Matrix()->GetOpenCount(), 56);
        Click(*F, F->PaintBox1->rect().center() + QPoint(64, 64));
        MoxTest::StandardErrorOf([&] { F.reset(); });
        EXPECT_EQ(FReports.size(), 1u);
        const QByteArray Saved = ReadAll(Dir() + "save.sav");
        EXPECT_GT(MoxTest::GetField(Saved.toStdString(), MoxSave::OpenCountField), 56)
            << "the click is saved";
        EXPECT_EQ(ReadAll(Dir() + "hscore.sav").size(), 8);
        if (C.HighScoreKept) {
            EXPECT_EQ(ReadAll(Dir() + "hscore.sav.bak"), HighScoreBefore);
        }
        for (const char *Name : {"save.sav", "hscore.sav", "hscore.sav.bak"})
            QFile::remove(Dir() + Name);
        WriteTile(TilePath(0, 32), 32, TileColor(0, 32));
    }
}

TEST_F(TWindowTest, ARestartThatCannotWriteTheHighScoreKeepsTheOldGame) {
    auto F = NewForm();
    Click(*F, F->PaintBox1->rect().center());
    const TBombMatrix *Old = F->Matrix();
    const int32_t Open = Old->GetOpenCount();
    Drag(*F, {100, 100}, {80, 100});
    ASSERT_TRUE(QDir(Dir()).mkdir("hscore.sav"));
    F->Button1->click();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_TRUE(FReports[0].Message.contains("hscore.sav"));
    EXPECT_EQ(F->Matrix(), Old);
    EXPECT_EQ(F->Matrix()->GetOpenCount(), Open);
    EXPECT_EQ(F->OffsetX(), 0);
    ASSERT_TRUE(QDir(Dir()).rmdir("hscore.sav"));
}

// The real box: shown after the failing handler has returned, captioned with the title;
// OK goes on, Cancel closes the window the normal way.
TEST_F(TWindowTest, ErrorBoxShowsOnceAfterTheHandlerAndCancelClosesTheWindow) {
    EventGuard::SetErrorSinkForTesting({});
    auto F = NewForm();
    QFile::remove(TilePath(3, 16));
    for (QMessageBox::StandardButton Answer : {QMessageBox::Ok, QMessageBox::Cancel}) {
        QStringList Seen;
        bool InHandler = true;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!Box)
                return;
            Seen << Box->windowTitle() << Box->text() << (InHandler ? "in" : "out");
            EXPECT_EQ(Box->icon(), QMessageBox::NoIcon);
            Box->button(Answer)->click();
        });
        Watch.start(10);
        ChooseItem(F->ComboBox1, 0);
        InHandler = false;
        QTRY_COMPARE(Seen.size(), 3);
        // QTRY only waits here: a failure inside it would not reach GoogleTest.
        ASSERT_EQ(Seen.size(), 3) << "no error box was seen";
        EXPECT_EQ(Seen[0], MoxTexts::Title);
        EXPECT_EQ(Seen[1], "Unable to open file \"" + TilePath(3, 16) + "\"");
        EXPECT_EQ(Seen[2], "out");
        QTest::qWait(50);
        EXPECT_EQ(Seen.size(), 3) << "one box per error";
        EXPECT_EQ(F->isVisible(), Answer == QMessageBox::Ok);
        ChooseItem(F->ComboBox1, 2);
        QTest::qWait(50);
    }
    // After Cancel the game was saved like at any close.
    F.reset();
    EXPECT_TRUE(QFileInfo::exists(Dir() + "save.sav"));
}

TEST_F(TWindowTest, InfoAndBannerUseTheirReplaceableParts) {
    auto F = NewForm();
    QStringList Shown;
    F->SetMessageBoxForTesting([&](const QString &AText) { Shown << AText; });
    F->Button2->click();
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0], MoxTexts::Info());

    struct TFakeLookup : IBrowserLookup {
        TBrowserCommand FindDefaultBrowser() override { return {"/usr/bin/browser", "--new %s"}; }
    };
    struct TFakeLauncher : IProcessLauncher {
        QStringList *Starts;
        explicit TFakeLauncher(QStringList *AStarts) : Starts(AStarts) {}
        void StartDetached(const QString &AProgram, const QStringList &AArguments) override {
            *Starts << AProgram + " " + AArguments.join(' ');
        }
    };
    QStringList Starts;
    F->SetHomepageFactoriesForTesting([] { return std::make_unique<TFakeLookup>(); },
                                      [&] { return std::make_unique<TFakeLauncher>(&Starts); });
    QTest::mouseClick(F->Image1, Qt::LeftButton, Qt::NoModifier, {20, 20});
    QTest::mouseClick(F->Image1, Qt::RightButton, Qt::NoModifier, {20, 20});
    QTest::mousePress(F->Image1, Qt::LeftButton, Qt::NoModifier, {20, 20});
    QTest::mouseRelease(F->Image1, Qt::LeftButton, Qt::NoModifier, {300, 20});
    ASSERT_EQ(Starts.size(), 1);
    EXPECT_EQ(Starts[0], "/usr/bin/browser --new " + HomepageAddress());
    QTest::mouseDClick(F->Image1, Qt::LeftButton, Qt::NoModifier, {20, 20});
    EXPECT_EQ(Starts.size(), 2) << "a double click starts one browser";
    EXPECT_TRUE(FReports.empty());
}

// The game is offered to the autosave at the saver's interval from the start.
TEST_F(TWindowTest, TheWindowOffersTheGameToTheAutosaveEveryFewSeconds) {
    TForm1 Form;
    EXPECT_EQ(Form.AutosaveInterval(), TGameSaver::IntervalMs);
}

// The player closes the window and the save fails: the error box comes while the window is
// still there. OK keeps it open, and once the cause is gone the next close saves; Cancel ends
// without saving. A close the system asked for asks nothing and ends.
TEST_F(TWindowTest, AFailedSaveAtThePlayersCloseAsksWhetherToStay) {
    struct TCase {
        const char *Name;
        bool Cancel;
        bool SystemQuit;
    };
    for (const TCase C : {TCase{"OK", false, false}, TCase{"Cancel", true, false},
                          TCase{"quit request", false, true}}) {
        SCOPED_TRACE(C.Name);
        QStringList Asked;
        EventGuard::SetErrorBoxForTesting([&](const QString &AMessage) {
            Asked << AMessage;
            return C.Cancel;
        });
        auto F = NewForm();
        Click(*F, F->PaintBox1->rect().center());
        // A folder where save.sav goes: the save cannot replace it.
        ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
        if (C.SystemQuit)
            EventGuard::MarkEnding();
        F->close();
        if (C.SystemQuit) {
            EXPECT_TRUE(Asked.isEmpty());
            EXPECT_FALSE(F->isVisible());
            ASSERT_EQ(FReports.size(), 1u);
            EXPECT_TRUE(FReports[0].WhileEnding);
        } else {
            ASSERT_EQ(Asked.size(), 1);
            EXPECT_EQ(Asked[0], "Unable to create file \"" + Dir() + "save.sav\"");
            EXPECT_EQ(F->isVisible(), !C.Cancel);
            EXPECT_TRUE(FReports.empty()) << "the box was the report";
        }
        ASSERT_TRUE(QDir(Dir()).rmdir("save.sav"));
        if (!C.Cancel && !C.SystemQuit) {
            F->close();
            EXPECT_FALSE(F->isVisible());
            EXPECT_EQ(Asked.size(), 1);
            EXPECT_TRUE(QFileInfo(Dir() + "save.sav").isFile());
        }
        F.reset();
        EXPECT_EQ(QFileInfo::exists(Dir() + "save.sav"), !C.Cancel) << "Cancel saves nothing";
        EventGuard::SetErrorBoxForTesting({});
        QFile::remove(Dir() + "save.sav");
        FReports.clear();
    }
}

// While the close's box asks, nothing is saved behind the player's back: the cause gone
// meanwhile, Cancel still ends without a save.sav, and OK lets the autosave go on.
TEST_F(TWindowTest, NoAutosaveWhileTheBoxOfAFailedCloseAsks) {
    for (const bool Cancel : {true, false}) {
        SCOPED_TRACE(Cancel ? "Cancel" : "OK");
        bool Written = true;
        EventGuard::SetErrorBoxForTesting([&](const QString &) {
            EXPECT_TRUE(QDir(Dir()).rmdir("save.sav"));
            QTest::qWait(TGameSaver::IntervalMs + 700);
            Written = QFileInfo::exists(Dir() + "save.sav");
            return Cancel;
        });
        // With its autosave timer running, as a player's window has it.
        auto F = std::make_unique<TForm1>();
        F->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(F.get()));
        Click(*F, F->PaintBox1->rect().center());
        ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
        F->close();
        EXPECT_FALSE(Written) << "an autosave wrote while the box asked";
        if (!Cancel) {
            EXPECT_TRUE(F->isVisible());
            EXPECT_EQ(F->AutosaveInterval(), TGameSaver::IntervalMs) << "no autosave after OK";
        }
        F.reset();
        EXPECT_EQ(QFileInfo::exists(Dir() + "save.sav"), !Cancel);
        EventGuard::SetErrorBoxForTesting({});
        QFile::remove(Dir() + "save.sav");
        QFile::remove(Dir() + "hscore.sav");
        FReports.clear();
    }
}

// A failed autosave is told once, however many rounds fail; the game plays on.
TEST_F(TWindowTest, AFailedAutosaveIsToldOnce) {
    auto F = NewForm();
    ASSERT_TRUE(QDir(Dir()).mkdir("save.sav"));
    for (int Round = 0; Round < 4; ++Round) {
        Click(*F, F->PaintBox1->rect().center() + QPoint(Round * 40, 0));
        F->AutosaveTimer();
        QTRY_VERIFY(!F->IsAutosaving());
    }
    F->AutosaveTimer();
    QApplication::processEvents();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Message, "Unable to create file \"" + Dir() + "save.sav\"");
    EXPECT_FALSE(FReports[0].WhileEnding);
    ASSERT_TRUE(QDir(Dir()).rmdir("save.sav"));
}
