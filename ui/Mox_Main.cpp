// The main window: the tiles, the life of a game, the field view, the scroll bars and the mouse.
#include "Mox_Main.h"

#include "EventGuard.h"
#include "FieldView.h"
#include "GameFiles.h"
#include "Platform.h"
#include "Texts.h"
#include "TileCanvas.h"
#include "TileSets.h"
#include "WindowPlace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

template <class F> auto Guarded(F AHandler) {
    return [AHandler](auto &&...) { EventGuard::Run(AHandler); };
}

// Where the window opens on a screen with room for it, as it always has.
constexpr QPoint UsualPlace(492, 100);
// A new game's scroll bars reach this many cells either way of the start.
constexpr int StartScrollCells = 10;
// The cells that the scroll bars' range keeps beyond the cell clicked, or the view's middle
// after a drag.
constexpr int32_t ScrollMargin = 5;

// The bomb ratio of the density box's first item ("Viel", one cell in three): one above the least
// ratio.
constexpr int32_t FirstItemBombRatio = TBombMatrix::MinBombRatio + 1;

// The bomb ratio chosen in the density box: each item below the first one more, and a text that
// names no item (index -1) the least.
int32_t ChosenBombRatio(const QComboBox *ADensityBox) {
    return FirstItemBombRatio + ItemIndex(ADensityBox);
}

// The window whose game the process's end saves when the window is never destroyed: Qt's X11
// and Wayland platforms call exit() when the connection to the display breaks.
TForm1 *GWindowLeftOpen = nullptr;

} // namespace

void TForm1::SaveWindowLeftOpen() noexcept {
    if (TForm1 *Window = std::exchange(GWindowLeftOpen, nullptr))
        Window->EndGame(TEndCause::Other);
}

TForm1::TForm1(QWidget *AParent) : QWidget(AParent) {
    // The banner pictures live in this static library: the linker keeps them only if asked.
    Q_INIT_RESOURCE(images);
    setupUi(this);
    setWindowTitle(QLatin1String(MoxTexts::Title));
    // Until the game in play writes its own: the read-outs of a game not begun.
    WriteStartReadouts(0);
    Label3->adjustSize();
    ComboBox1->setCurrentIndex(MoxTiles::StartItem);
    // The least size is known before the window is placed on its screen.
    KeepMinimumSize();
    PlaceOnScreen();
    // Typing in a box changes nothing but its text: no completion jumps to an item.
    ComboBox1->setCompleter(nullptr);
    ComboBox2->setCompleter(nullptr);

    FBar1 = std::make_unique<TScrollBarAdapter>(ScrollBar1, [this] { ScrollBarChange(); });
    FBar2 = std::make_unique<TScrollBarAdapter>(ScrollBar2, [this] { ScrollBarChange(); });
    ResetScrollBars();

    PaintBox1->OnPaint = [this](QPainter &APainter) { PaintBox1Paint(APainter); };
    PaintBox1->OnMouseDown = [this](Qt::MouseButton AButton, int X, int Y) {
        PaintBox1MouseDown(AButton, X, Y);
    };
    PaintBox1->OnMouseMove = [this](int X, int Y) { PaintBox1MouseMove(X, Y); };
    PaintBox1->OnMouseUp = [this](Qt::MouseButton AButton, int X, int Y) {
        PaintBox1MouseUp(AButton, X, Y);
    };
    Image1->OnClick = [this] { Image1Click(); };
    // The banner and its strip at twice their size, for display scales above 1.
    for (const auto &[Image, Name] :
         {std::pair{Image1, "banner"}, std::pair{Image2, "banner_strip"}})
        if (const QImage Double(QStringLiteral(":/images/%1@2x.png").arg(QLatin1String(Name)));
            !Double.isNull())
            Image->SetDoublePicture(Double);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    // A choice from the list raises the change every time, also of the item already shown (so a
    // failed tile size can be chosen again); typed text raises it at every edit. Setting a box
    // from code raises nothing.
    connect(ComboBox1, &QComboBox::activated, this, [this] { RunComboBox1Change(); });
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { RunComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, Guarded([this] { ComboBox2Change(); }));
    connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this,
            Guarded([this] { ComboBox2Change(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, Guarded([this] { CheckBox1Click(); }));
    connect(&FAutosave, &QTimer::timeout, this, Guarded([this] { AutosaveTimer(); }));
    // The end of the session (Windows: WM_QUERYENDSESSION and WM_ENDSESSION; X11: the session
    // manager) may end the process right after these handlers return, before any window is
    // closed or destroyed: both files are complete before they return.
#ifndef QT_NO_SESSIONMANAGER
    connect(
        qApp, &QGuiApplication::commitDataRequest, this, [this] { EndGame(TEndCause::SessionEnd); },
        Qt::DirectConnection);
#endif
    connect(
        qApp, &QCoreApplication::aboutToQuit, this, [this] { EndGame(TEndCause::Other); },
        Qt::DirectConnection);

    Panel1->setFocus();
    EventGuard::SetMainWindow(this);
    EventGuard::Run([this] { FormCreate(); });
    // Registered after FormCreate: what the save uses was made before, so exit() destroys it
    // only after the handler has run.
    static const bool AtExit = std::atexit([] { SaveWindowLeftOpen(); }) == 0;
    if (AtExit)
        GWindowLeftOpen = this;
}

TForm1::~TForm1() {
    if (GWindowLeftOpen == this)
        GWindowLeftOpen = nullptr;
    FAutosave.stop();
    const EventGuard::TEndingScope Ending;
    EventGuard::Run([this] { FormDestroy(); });
    // Qt destroys the controls after this body: nothing they do then may reach the handlers.
    for (QObject *Control : std::initializer_list<QObject *>{Button1, Button2, CheckBox1, ComboBox1,
                                                             ComboBox2, ScrollBar1, ScrollBar2})
        Control->blockSignals(true);
    PaintBox1->OnPaint = nullptr;
    PaintBox1->OnMouseDown = nullptr;
    PaintBox1->OnMouseMove = nullptr;
    PaintBox1->OnMouseUp = nullptr;
    Image1->OnClick = nullptr;
}

void TForm1::PlaceOnScreen() {
    StartOnScreen(*this, UsualPlace);
}

void TForm1::showEvent(QShowEvent *AEvent) {
    QWidget::showEvent(AEvent);
    EventGuard::Run([this] { FollowDeviceRatio(); });
    EventGuard::Run([this] { FormShow(); });
}

bool TForm1::event(QEvent *AEvent) {
    const bool Done = QWidget::event(AEvent);
    if (AEvent->type() == QEvent::ScreenChangeInternal
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        || AEvent->type() == QEvent::DevicePixelRatioChange
#endif
    )
        EventGuard::Run([this] { FollowDeviceRatio(); });
    return Done;
}

void TForm1::FollowDeviceRatio() {
    const double Ratio = PaintBox1->DeviceRatio();
    if (Ratio == FTiles.Ratio())
        return;
    // The view keeps its place in whole cells and its part of a cell in proportion.
    // The offsets move first: a failed load leaves the new pitch in place all the same.
    const TFieldView Old = FieldView();
    const TCellPos Whole = Old.WholeCells();
    const TCellPos Part = Old.PartCell();
    const int64_t P = TFieldView::DevicePitch(FCellSize, Ratio);
    FOffsetX = Saturate(Whole.X * P + Part.X * P / Old.CellSize);
    FOffsetY = Saturate(Whole.Y * P + Part.Y * P / Old.CellSize);
    PaintBox1->update();
    LoadTiles(FCellSize);
}

void TForm1::LoadGameForTesting(TStream &AStream) {
    if (!FMatrix)
        throw std::logic_error("No game in play to load into");
    FMatrix->LoadFromStream(AStream);
}

void TForm1::SetHomepageFactoriesForTesting(TLookupFactory ALookup, TLauncherFactory ALauncher) {
    FLookupFactory = std::move(ALookup);
    FLauncherFactory = std::move(ALauncher);
}

void TForm1::FormCreate() {
    FOffsetX = 0;
    FOffsetY = 0;
    FCellSize = MoxTiles::StartSize;
    // The field comes first: whatever fails after it (the tiles), the player's game is in play
    // and is saved as usual.
    TGameSaver::TReport Report;
    FMatrix = FSaver.Start(ChosenBombRatio(ComboBox2), Report);
    // A restored game shows its own counts and density from the start; the density box keeps
    // offering its choice for the next game.
    WriteReadouts();
    WriteDensityReadout();
    Tell(Report);
    FAutosave.start(TGameSaver::IntervalMs);
    FTiles = {};
    LoadTiles(FCellSize);
}

// Kept empty on purpose: showing the window starts nothing; its first paint draws the field.
void TForm1::FormShow() {}

void TForm1::FormDestroy() {
    FTiles = {};
    EndGame(TEndCause::Other);
    FMatrix.reset();
}

void TForm1::AutosaveTimer() {
    if (!FMatrix || FLife != TLife::Playing)
        return;
    TGameSaver::TReport Report;
    Report.Errors.push_back(FSaver.Autosave(*FMatrix, &Report.Notes));
    Tell(Report);
}

bool TForm1::SaveGame(bool AEnding, TGameSaver::TEnd AEnd, TGameSaver::TReport &AReport) noexcept {
    if (!FMatrix)
        return true;
    const bool Saved = FSaver.SaveNow(*FMatrix, AReport, AEnd);
    if (AEnding) {
        const EventGuard::TEndingScope Ending;
        Tell(AReport);
    } else {
        // Only the notes: the errors go into the box that asks whether to stay.
        Tell({{}, AReport.Notes});
    }
    return Saved;
}

bool TForm1::EndGame(TEndCause ACause) noexcept {
    if (FLife == TLife::Ending && FEndDone)
        return true;
    // No autosave from here on: after Cancel nothing may be written, even if the cause went
    // away meanwhile, and an end writes the files itself.
    FAutosave.stop();
    const TGameSaver::TEnd End =
        ACause == TEndCause::SessionEnd ? TGameSaver::TEnd::SessionEnd : TGameSaver::TEnd::Close;
    // Only the player's own close asks, and only while nothing else ends the game: a quit
    // request, the session's end or the error box's Cancel end it, as the process may be
    // ending already. An end that comes while the box asks writes at once and ends.
    // An end whose write failed with nobody to ask is tried again by the next end.
    if (ACause != TEndCause::PlayersClose || EventGuard::IsEnding() || FLife != TLife::Playing) {
        FLife = TLife::Ending;
        TGameSaver::TReport Report;
        FEndDone = SaveGame(true, End, Report);
        return true;
    }
    TGameSaver::TReport Report;
    if (SaveGame(false, End, Report)) {
        FLife = TLife::Ending;
        FEndDone = true;
        return true;
    }
    QString Message;
    for (const std::exception_ptr &Error : Report.Errors)
        if (Error)
            Message += (Message.isEmpty() ? QString() : QStringLiteral("\n")) +
                       EventGuard::MessageOf(Error);
    FLife = TLife::Asking;
    const bool Declined = EventGuard::AskAfterFailedSave(Message);
    if (FLife == TLife::Ending)
        return true;
    if (Declined) {
        FLife = TLife::Ending;
        FEndDone = true;
        return true;
    }
    FLife = TLife::Playing;
    FAutosave.start();
    return false;
}

void TForm1::closeEvent(QCloseEvent *AEvent) {
    if (!EndGame(TEndCause::PlayersClose)) {
        AEvent->ignore();
        return;
    }
    AEvent->accept();
}

void TForm1::Tell(const TGameSaver::TReport &AReport) noexcept {
    for (const std::exception_ptr &Error : AReport.Errors)
        if (Error)
            EventGuard::Report(Error);
    for (const std::string &Note : AReport.Notes) {
        try {
            EventGuard::WriteNote(QString::fromStdString(Note));
        } catch (...) {
            EventGuard::WriteNote(QStringLiteral("a file that was not loaded is kept aside"));
        }
    }
}

void TForm1::Button1Click() {
    FOffsetX = 0;
    FOffsetY = 0;
    TGameSaver::TReport Report;
    // The old game stays in play when its high score cannot be written.
    FMatrix = FMatrix ? FSaver.Restart(*FMatrix, ChosenBombRatio(ComboBox2), Report)
                      : FSaver.Start(ChosenBombRatio(ComboBox2), Report);
    Tell(Report);
    ResetScrollBars();
    WriteStartReadouts(FMatrix->GetPoints(1));
    PaintBox1->Repaint();
}

void TForm1::Button2Click() {
    if (FMessageBox) {
        FMessageBox(MoxTexts::Info());
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QLatin1String(MoxTexts::Title), MoxTexts::Info(),
                    QMessageBox::Ok, this);
    Box.exec();
}

void TForm1::Image1Click() {
    // The lookup is made first and freed last, as the launcher depends on what it found.
    const std::unique_ptr<IBrowserLookup> Lookup =
        FLookupFactory ? FLookupFactory() : CreateSystemBrowserLookup();
    const std::unique_ptr<IProcessLauncher> Launcher =
        FLauncherFactory ? FLauncherFactory() : CreateSystemProcessLauncher();
    OpenHomepage(*Lookup, *Launcher);
}

void TForm1::ComboBox1Change() {
    const int Index = ItemIndex(ComboBox1);
    if (Index >= 0 && size_t(Index) < MoxTiles::Sizes.size())
        FCellSize = MoxTiles::Sizes[size_t(Index)];
    LoadTiles(FCellSize);
    PaintBox1->Repaint();
}

void TForm1::RunComboBox1Change() {
    bool Done = false;
    EventGuard::Run([&] {
        ComboBox1Change();
        Done = true;
    });
    if (!Done)
        RepaintAfterErrorBox();
}

void TForm1::RepaintAfterErrorBox() {
    // The failed handler leaves the view at the old pitch while FCellSize has the new one. A
    // player expects the window to show the new pitch once the error box is gone, but Qt's
    // backing store shows the old pixels under it, so the paint box asks for a paint once the
    // box has closed.
    // The box itself is opened from the event loop, before this call runs.
    QTimer::singleShot(0, PaintBox1, [this] {
        if (QWidget *Box = QApplication::activeModalWidget())
            connect(Box, &QObject::destroyed, PaintBox1, [this] { PaintBox1->update(); });
        else
            PaintBox1->update();
    });
}

// Kept empty on purpose: a density reaches the game and Label5 only at the next restart.
void TForm1::ComboBox2Change() {}

void TForm1::LoadTiles(int32_t Size) {
    KeepMinimumSize();
    FTiles.Load(ExecutableDir(), Size, PaintBox1->DeviceRatio());
}

void TForm1::KeepMinimumSize() {
    // The tool strip's controls stand at fixed places: it is whole up to the right edge of the
    // rightmost, with the margin of the left one on the right too. The read-outs grow with
    // their numbers.
    int Right = 0;
    for (const QWidget *Control : Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        Right = std::max(Right, Control->geometry().right() + 1);
    Panel1->setMinimumWidth(Right + Label3->x());
    // One whole cell of the tile size in play, in logical pixels at the window's scale.
    const double Ratio = PaintBox1->DeviceRatio();
    const int Cell = int(std::ceil(TFieldView::DevicePitch(FCellSize, Ratio) / Ratio));
    PaintBox1->setMinimumSize(Cell, Cell);
}

int32_t TForm1::Pitch() const {
    return FTiles.Pitch() ? FTiles.Pitch()
                          : TFieldView::DevicePitch(FCellSize, PaintBox1->DeviceRatio());
}

TFieldView TForm1::FieldView() const {
    const QSize Device = PaintBox1->DeviceSize();
    return {Pitch(), Device.width(), Device.height(), FOffsetX, FOffsetY};
}

void TForm1::PaintBox1Paint(QPainter &APainter) {
    TCanvas Canvas(APainter, PaintBox1->width(), PaintBox1->height());
    // A ratio that changed without telling the window: new tiles once this paint is done.
    if (Canvas.Ratio() != FTiles.Ratio())
        QTimer::singleShot(0, this, [this] { EventGuard::Run([this] { FollowDeviceRatio(); }); });
    const int32_t P = Pitch();
    const auto Draw = [&](int32_t X, int32_t Y, int Tile) {
        Canvas.Draw(X, Y, FTiles.ForPitch(Tile, P));
    };
    // Without a model every cell shows covered.
    if (FMatrix)
        ForEachDrawnTile(FieldView(), *FMatrix, Draw);
    else
        FieldView().ForEachDrawnCell(
            [&](int32_t X, int32_t Y, int32_t, int32_t) { Draw(X, Y, TileCovered); });
}

void TForm1::ScrollBarChange() {
    FOffsetX = Saturate(int64_t(FBar1->Position()) * Pitch());
    FOffsetY = Saturate(int64_t(FBar2->Position()) * Pitch());
    PaintBox1->Repaint();
}

void TForm1::ResetScrollBars() {
    for (TScrollBarAdapter *Bar : {FBar1.get(), FBar2.get()}) {
        Bar->SetPosition(0);
        Bar->SetMax(StartScrollCells);
        Bar->SetMin(-StartScrollCells);
    }
}

void TForm1::ExtendScrollRange(int32_t CellX, int32_t CellY, int32_t Margin) {
    // Moving each bound outward one step at a time ends at the same place as this.
    const auto Extend = [Margin](TScrollBarAdapter &ABar, int32_t ACell) {
        const int64_t Low = int64_t(ACell) - Margin;
        const int64_t High = int64_t(ACell) + Margin;
        if (Low < ABar.Min())
            ABar.SetMin(Saturate(Low));
        if (High > ABar.Max())
            ABar.SetMax(Saturate(High));
    };
    Extend(*FBar1, CellX);
    Extend(*FBar2, CellY);
}

void TForm1::CheckBox1Click() {
    const bool Shown = CheckBox1->isChecked();
    ScrollBar1->setVisible(Shown);
    ScrollBar2->setVisible(Shown);
}

void TForm1::PaintBox1MouseDown(Qt::MouseButton, int32_t X, int32_t Y) {
    FPointer.Press(X, Y);
}

void TForm1::PaintBox1MouseMove(int32_t X, int32_t Y) {
    const std::optional<TPixelPos> Shift = FPointer.Move(X, Y);
    if (!Shift)
        return;
    FOffsetX = Saturate(FOffsetX + Shift->X);
    FOffsetY = Saturate(FOffsetY + Shift->Y);
    PaintBox1->Repaint();
}

void TForm1::WriteReadouts() {
    SetCaption(Label4, MoxTexts::OpenCells(FMatrix->GetOpenCount()));
    SetCaption(Label1, MoxTexts::Points(FMatrix->GetPoints(0)));
    SetCaption(Label2, MoxTexts::HighScore(FMatrix->GetPoints(1)));
    KeepMinimumSize();
}

void TForm1::WriteDensityReadout() {
    // The box's items are the densities 1/3 to 1/7 in order; a density typed into the box at a
    // restart may be another, which has no name.
    const int32_t Ratio = FMatrix->GetBombRatio();
    const QString Name = ComboBox2->itemText(Ratio - FirstItemBombRatio);
    SetCaption(Label5, MoxTexts::Bombs(Name.isEmpty() ? QStringLiteral("1/%1").arg(Ratio) : Name));
}

void TForm1::WriteStartReadouts(int64_t AHighScore) {
    SetCaption(Label4, MoxTexts::OpenCells(0));
    SetCaption(Label5, MoxTexts::Bombs(ComboBox2->currentText()));
    SetCaption(Label1, MoxTexts::Points(0));
    SetCaption(Label2, MoxTexts::HighScore(AHighScore));
    KeepMinimumSize();
}

void TForm1::PaintBox1MouseUp(Qt::MouseButton AButton, int32_t X, int32_t Y) {
    const bool IsClick = FPointer.Release();
    const TFieldView View = FieldView();
    if (IsClick) {
        const TCellPos Cell = View.CellAt(X, Y);
        // Without a model a click changes nothing of the game.
        if (FMatrix) {
            if (AButton == Qt::LeftButton) {
                // The read-outs follow the game also when the flood ran out of memory: they are
                // what the player sees of the counts that are saved.
                try {
                    FMatrix->OpenCell(Cell.X, Cell.Y);
                } catch (...) {
                    WriteReadouts();
                    throw;
                }
                WriteReadouts();
            } else if (AButton == Qt::RightButton) {
                FMatrix->ToggleFlag(Cell.X, Cell.Y);
            }
        }
        ExtendScrollRange(Cell.X, Cell.Y, ScrollMargin);
        PaintBox1->Repaint();
        return;
    }
    const TCellPos Whole = View.WholeCells();
    const TCellPos Part = View.PartCell();
    ExtendScrollRange(Whole.X, Whole.Y, ScrollMargin);
    FBar1->SetPosition(Whole.X);
    FBar2->SetPosition(Whole.Y);
    // The bars' change handler snapped the view to whole cells; the drag leaves it where the
    // pointer let go.
    FOffsetX = Saturate(int64_t(Whole.X) * View.CellSize + Part.X);
    FOffsetY = Saturate(int64_t(Whole.Y) * View.CellSize + Part.Y);
    PaintBox1->Repaint();
}
