// Unit Mox_Main: the main window TForm1 with its handlers.
#pragma once

#include "BombMatrix.h"
#include "Controls.h"
#include "GameFiles.h"
#include "GameSaver.h"
#include "Homepage.h"
#include "Platform.h"
#include "TileSet.h"
#include "TileSets.h"
#include "ui_Mox_Main.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class TStream;

class TForm1 : public QWidget, private Ui::TForm1 {
    Q_OBJECT
  public:
    explicit TForm1(QWidget *AParent = nullptr);
    ~TForm1() override;

    // The controls, as the layout names them.
    using Ui::TForm1::Button1;
    using Ui::TForm1::Button2;
    using Ui::TForm1::CheckBox1;
    using Ui::TForm1::ComboBox1;
    using Ui::TForm1::ComboBox2;
    using Ui::TForm1::Image1;
    using Ui::TForm1::Image2;
    using Ui::TForm1::Label1;
    using Ui::TForm1::Label2;
    using Ui::TForm1::Label3;
    using Ui::TForm1::Label4;
    using Ui::TForm1::Label5;
    using Ui::TForm1::PaintBox1;
    using Ui::TForm1::Panel1;
    using Ui::TForm1::Panel2;
    using Ui::TForm1::Panel3;
    using Ui::TForm1::Panel5;
    using Ui::TForm1::Panel6;
    using Ui::TForm1::ScrollBar1;
    using Ui::TForm1::ScrollBar2;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void CheckBox1Click();
    void Image1Click();
    void ScrollBarChange();
    void PaintBox1Paint(QPainter &APainter);
    void PaintBox1MouseDown(Qt::MouseButton AButton, int32_t X, int32_t Y);
    void PaintBox1MouseMove(int32_t X, int32_t Y);
    void PaintBox1MouseUp(Qt::MouseButton AButton, int32_t X, int32_t Y);

    void LoadTiles(int32_t Size);
    void ExtendScrollRange(int32_t CellX, int32_t CellY, int32_t Margin);

    // The scroll bars with the game's Position/Min/Max behaviour.
    TScrollBarAdapter &Bar1() { return *FBar1; }
    TScrollBarAdapter &Bar2() { return *FBar2; }

    // Read-only views of the state, for tests and benchmarks.
    const TBombMatrix *Matrix() const { return FMatrix.get(); }
    const QImage &Tile(int AIndex) const { return FTiles[AIndex]; }
    int32_t CellSize() const { return FCellSize; }
    int32_t OffsetX() const { return FOffsetX; }
    int32_t OffsetY() const { return FOffsetY; }
    bool IsMouseDown() const { return FPointer.MouseDown; }
    bool IsClick() const { return FPointer.IsClick; }
    // The grid pitch in device pixels, the unit of the offsets: FCellSize at ratio 1.
    int32_t Pitch() const;
    const TTileSet &Tiles() const { return FTiles; }

    // Puts a game in play without a save file (the paint benchmark's large field): loads it into
    // the model that is in play, as FormCreate loads save.sav.
    void LoadGameForTesting(TStream &AStream);

    // Test hooks: the info box, and the browser lookup and launcher made for each banner click.
    using TMessageBox = std::function<void(const QString &AText)>;
    using TLookupFactory = std::function<std::unique_ptr<IBrowserLookup>()>;
    using TLauncherFactory = std::function<std::unique_ptr<IProcessLauncher>()>;
    void SetMessageBoxForTesting(TMessageBox ABox) { FMessageBox = std::move(ABox); }
    void SetHomepageFactoriesForTesting(TLookupFactory ALookup, TLauncherFactory ALauncher);

    // What the process's end runs (registered with atexit): saves the game of the window made
    // last if it was never destroyed, as its close would have; public for tests.
    static void SaveWindowLeftOpen() noexcept;

    // The autosave, as its timer runs it; public for tests, which do not wait for the timer.
    void AutosaveTimer();
    // The timer's interval in milliseconds, 0 while it is stopped; tests and benchmarks stop
    // it and run AutosaveTimer themselves, when they choose.
    int AutosaveInterval() const { return FAutosave.isActive() ? FAutosave.interval() : 0; }
    void StopAutosaveTimerForTesting() { FAutosave.stop(); }
    // True while an autosave writes in the background.
    bool IsAutosaving() const { return FSaver.IsWriting(); }

  protected:
    bool event(QEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    // The close saves while the window is still there; when the player closed it and the save
    // fails, the error box asks whether to stay (OK) or to end without saving (Cancel).
    void closeEvent(QCloseEvent *AEvent) override;

  private:
    // Every end of the game meets here: the player's close, a quit request (SIGTERM, SIGHUP),
    // the end of the desktop session, the process ending with the window still open (a lost
    // display) and the window's destruction. The files are written once, by the first of them;
    // only the player's own close asks after a failed save, and false then means the player
    // chose to stay.
    enum class TEndCause { PlayersClose, SessionEnd, Other };
    bool EndGame(TEndCause ACause) noexcept;
    // Both files written now; false when that failed. Errors and notes go out after both
    // files: with AEnding on standard error, else the notes only (the errors go into the box).
    bool SaveGame(bool AEnding, TGameSaver::TEnd AEnd, TGameSaver::TReport &AReport) noexcept;
    // Tells the player what the writer reported.
    static void Tell(const TGameSaver::TReport &AReport) noexcept;
    void WriteReadouts();
    // Label5: the density of the game in play.
    void WriteDensityReadout();
    // The read-outs of a game just begun, whose density is the one in the box.
    void WriteStartReadouts(int64_t AHighScore);
    // ComboBox1Change from the box's events; after a failure, a repaint once the box has closed.
    void RunComboBox1Change();
    void RepaintAfterErrorBox();
    // The scroll bars at the start of a game: at 0, reaching StartScrollCells either way.
    void ResetScrollBars();
    // The view as it stands, in device pixels: pitch, paint-box size and offsets.
    TFieldView FieldView() const;
    // Tiles for the window's device pixel ratio, after it moved to a screen of another one.
    void FollowDeviceRatio();
    // Puts the window inside the available area of its screen, near its usual place.
    void PlaceOnScreen();
    // The window's least size: the whole tool strip and one cell of the tile size in play.
    void KeepMinimumSize();

    TPointer FPointer;
    // Declared before the model: the model goes first, then the writer waits for its thread.
    TGameSaver FSaver;
    std::unique_ptr<TBombMatrix> FMatrix;
    QTimer FAutosave;
    // Where the game is in its life: played, asking after a failed close, or ending (written,
    // or the player chose to end without saving).
    enum class TLife { Playing, Asking, Ending };
    TLife FLife = TLife::Playing;
    // Ending with the files written, or without saving as the player chose.
    bool FEndDone = false;
    TTileSet FTiles;
    int32_t FCellSize = MoxTiles::StartSize;
    int32_t FOffsetX = 0;
    int32_t FOffsetY = 0;

    std::unique_ptr<TScrollBarAdapter> FBar1;
    std::unique_ptr<TScrollBarAdapter> FBar2;
    TMessageBox FMessageBox;
    TLookupFactory FLookupFactory;
    TLauncherFactory FLauncherFactory;
};
