// Full repaints of a 3840 x 2160 field view with every cell open, each set against one
// QPainter::drawImage of a whole 3840 x 2160 frame measured alongside (counter x_frame). The
// sizes are device pixels: run with QT_SCALE_FACTOR=1.5 or 2, the window is 2560 x 1440 or
// 1920 x 1080 logical pixels and its tiles are the device-size ones.
#include "BombMatrix.h"
#include "FieldView.h"
#include "GameFiles.h"
#include "Headless.h"
#include "Mox_Main.h"
#include "SaveFormat.h"
#include "Stream.h"
#include "TileCanvas.h"
#include "TileSets.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int Width = 3840;
constexpr int Height = 2160;
constexpr auto &TileSizes = MoxTiles::Sizes;
// The far view: about 2 x 10,000^2 cells, 200 MB, lie below its index.
constexpr int32_t FarCell = 10000;

// The machine is shared: the thread's own CPU time is steadier than the wall clock.
double ThreadSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

// The reference frame: one QPainter::drawImage of a whole 3840 x 2160 RGB32 frame onto an
// image of that size.
struct TReference {
    QImage Source{Width, Height, QImage::Format_RGB32};
    QImage Target{Width, Height, QImage::Format_RGB32};

    TReference() {
        for (int Y = 0; Y < Height; ++Y)
            std::memset(Source.scanLine(Y), Y & 0xFF, size_t(Source.bytesPerLine()));
        Target.fill(0);
    }
    void Frame() {
        QPainter Painter(&Target);
        Painter.drawImage(0, 0, Source);
    }
};

TReference *Reference = nullptr;

// Every iteration times one reference frame and one frame of AFrame, so that both meet the same
// load on a shared machine; x_frame is the ratio of the two sums. The reported time is AFrame's.
template <class F> void Measure(benchmark::State &AState, F AFrame) {
    double Total = 0;
    double ReferenceTotal = 0;
    for (auto _ : AState) {
        const double Start = ThreadSeconds();
        Reference->Frame();
        const double Middle = ThreadSeconds();
        AFrame();
        const double End = ThreadSeconds();
        ReferenceTotal += Middle - Start;
        Total += End - Middle;
        AState.SetIterationTime(End - Middle);
    }
    AState.counters["x_frame"] = Total / ReferenceTotal;
}

// A saved game whose cells 0 .. ACount - 1 are all open; one in five is a bomb.
std::string OpenField(int64_t ACount) {
    std::string Cells(size_t(ACount), '\0');
    uint64_t State = 0x9E3779B97F4A7C15ULL;
    for (char &Cell : Cells) {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        Cell = char((State >> 32) % 5 == 0 ? TBombMatrix::CellBomb : 0);
    }
    return MoxTest::SaveBytes(MoxTest::TSaveHeader{}, Cells);
}

// Cells 0 .. the returned count - 1 cover the 16-pixel view at (AX, AY) and its neighbours.
int64_t CellsAround(int32_t AX, int32_t AY) {
    const int32_t HalfW = Width / 16 / 2 + 3;
    const int32_t HalfH = Height / 16 / 2 + 3;
    int64_t Highest = 0;
    for (int32_t X = AX - HalfW; X <= AX + HalfW; ++X)
        for (int32_t Y = AY - HalfH; Y <= AY + HalfH; ++Y)
            Highest = std::max(Highest, TBombMatrix::CellIndex(X, Y));
    return Highest + 1;
}

// Every tile set of the game's artwork, those for display scales too.
bool CopyTiles(const QString &ATarget) {
    const QStringList Sets =
        QDir(QStringLiteral(MOX_SOURCE_IMAGES)).entryList({QStringLiteral("*x*")}, QDir::Dirs);
    for (const QString &Set : Sets) {
        const QString Sub = QStringLiteral("/images/") + Set + QLatin1Char('/');
        if (!QDir().mkpath(ATarget + Sub))
            return false;
        for (const char *Name : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B"}) {
            const QString File = QString::fromLatin1(Name) + QStringLiteral(".bmp");
            if (!QFile::copy(QStringLiteral(MOX_SOURCE_IMAGES) + Sub.mid(7) + File,
                             ATarget + Sub + File))
                return false;
        }
    }
    return true;
}

// The game's window in a scratch folder, its paint box 3840 x 2160 device pixels, every cell of
// the view open.
struct TField {
    QTemporaryDir Dir;
    std::unique_ptr<TForm1> Form;
    // The same game for the loops below, which read the model as the paint handler does.
    std::unique_ptr<TBombMatrix> Model;
    int64_t Cells = 0;

    bool Open() {
        if (!Dir.isValid() || !CopyTiles(Dir.path()))
            return false;
        SetExecutableDirForTesting(QDir::toNativeSeparators(Dir.path() + "/").toStdString());
        Form = std::make_unique<TForm1>();
        // The autosave runs when BM_AutosavePause says, never in the middle of a repaint.
        Form->StopAutosaveTimerForTesting();
        Form->show();
        QApplication::processEvents();
        const QSize Border = Form->size() - Form->PaintBox1->size();
        const double Ratio = Form->PaintBox1->DeviceRatio();
        Form->resize(int(Width / Ratio) + Border.width(), int(Height / Ratio) + Border.height());
        QApplication::processEvents();
        if (Form->PaintBox1->DeviceSize() != QSize(Width, Height))
            return false;
        Cells = CellsAround(FarCell, 0);
        const std::string Game = OpenField(Cells);
        TMemoryStream Save(Game);
        Form->LoadGameForTesting(Save);
        TMemoryStream Again(Game);
        Model = std::make_unique<TBombMatrix>(5);
        Model->LoadFromStream(Again);
        return Form->Matrix()->GetCellCount() == Cells && Model->GetCellCount() == Cells;
    }

    // Tile size and view centre as the player sets them: the size box, then the scroll bar.
    bool Show(int ASize, int32_t ACentreX) {
        const int Item = int(std::find(std::begin(TileSizes), std::end(TileSizes), ASize) -
                             std::begin(TileSizes));
        Form->ComboBox1->setCurrentIndex(Item);
        emit Form->ComboBox1->activated(Item);
        Form->Bar1().SetMax(std::max(Form->Bar1().Max(), ACentreX));
        Form->Bar1().SetPosition(ACentreX);
        // The view lies within the open cells: painting it generates nothing.
        Form->PaintBox1->Repaint();
        return Form->Matrix()->GetCellCount() == Cells && Model->GetCellCount() == Cells &&
               Form->CellSize() == ASize && Form->OffsetX() == ACentreX * Form->Pitch() &&
               Form->OffsetY() == 0;
    }

    void Close() {
        if (Form) {
            // Leave a small game behind: the window saves it on closing.
            TMemoryStream Small(OpenField(1));
            Form->LoadGameForTesting(Small);
            Form.reset();
        }
        SetExecutableDirForTesting("");
    }
};

TField *Field = nullptr;

// The tile of one cell, as the window chooses it.
int TileOf(TBombMatrix &AMatrix, int32_t CellX, int32_t CellY) {
    return TileIndex(AMatrix.GetCell(CellX, CellY),
                     [&] { return AMatrix.CountBombs(CellX, CellY); });
}

// The window's paint loop, column by column, with ADraw in place of the tile drawing.
template <class FDraw> void PaintView(const TForm1 &AForm, FDraw ADraw) {
    const TFieldView View{AForm.Pitch(), Width, Height, AForm.OffsetX(), AForm.OffsetY()};
    View.ForEachDrawnCell(ADraw);
}

void BM_WholeFrameDrawImage(benchmark::State &AState) {
    TReference Other;
    Measure(AState, [&] { Other.Frame(); });
}

// Shows the field for a run at tile size ASize; false, and the run skipped, when it cannot.
bool ShowForRun(benchmark::State &AState, int ASize, int32_t ACentreX) {
    if (Field->Show(ASize, ACentreX))
        return true;
    AState.SkipWithError("the view could not be set");
    return false;
}

// The window's loop over the view drawn onto a 4K image: through TCanvas as the paint handler
// does it, or with a plain QPainter::drawImage per cell.
void MeasureLoopOnImage(benchmark::State &AState, int ASize, int32_t ACentreX,
                        bool AThroughCanvas) {
    if (!ShowForRun(AState, ASize, ACentreX))
        return;
    TForm1 &Form = *Field->Form;
    QImage Target(Width, Height, QImage::Format_RGB32);
    Target.fill(0);
    Measure(AState, [&] {
        QPainter Painter(&Target);
        std::optional<TCanvas> Canvas;
        if (AThroughCanvas)
            Canvas.emplace(Painter, Width, Height);
        PaintView(Form, [&](int X, int Y, int32_t CellX, int32_t CellY) {
            const QImage &Tile = Form.Tile(TileOf(*Field->Model, CellX, CellY));
            if (Canvas)
                Canvas->Draw(X, Y, Tile);
            else
                Painter.drawImage(X, Y, Tile);
        });
    });
}

// The real repaint: the window's paint handler through the paint box into its backing store.
void BM_WindowRepaint(benchmark::State &AState, int ASize, int32_t ACentreX) {
    if (ShowForRun(AState, ASize, ACentreX))
        Measure(AState, [] { Field->Form->PaintBox1->Repaint(); });
}

// The same loop drawn on an image through TCanvas, as the window's paint handler does it.
void BM_LoopCanvas(benchmark::State &AState, int ASize, int32_t ACentreX) {
    MeasureLoopOnImage(AState, ASize, ACentreX, true);
}

// For comparison: a plain QPainter::drawImage per cell.
void BM_LoopDrawImage(benchmark::State &AState, int ASize, int32_t ACentreX) {
    MeasureLoopOnImage(AState, ASize, ACentreX, false);
}

// The model's share: the same reads with nothing drawn.
void BM_LoopModelOnly(benchmark::State &AState, int ASize, int32_t ACentreX) {
    if (!ShowForRun(AState, ASize, ACentreX))
        return;
    TForm1 &Form = *Field->Form;
    Measure(AState, [&] {
        int Sum = 0;
        PaintView(Form, [&](int, int, int32_t CellX, int32_t CellY) {
            Sum += TileOf(*Field->Model, CellX, CellY);
        });
        benchmark::DoNotOptimize(Sum);
    });
}

// The window's pause for one autosave of a field of ACells cells: the snapshot, the start of the
// writing thread, and a right click while that thread still writes (the first change after a
// snapshot copies the chunk it touches). The write itself goes on beside, untimed. Wall time,
// for the pause and its reference frame alike: a pause that waits would not show in CPU time.
void BM_AutosavePause(benchmark::State &AState, int64_t ACells) {
    TForm1 &Form = *Field->Form;
    TMemoryStream Game(OpenField(ACells));
    Form.LoadGameForTesting(Game);
    if (Form.Matrix()->GetCellCount() != ACells) {
        AState.SkipWithError("the field could not be loaded");
        return;
    }
    using TClock = std::chrono::steady_clock;
    const QPoint Cell = Form.PaintBox1->rect().center();
    const auto Seconds = [](TClock::duration ADuration) {
        return std::chrono::duration<double>(ADuration).count();
    };
    double Total = 0;
    double SnapshotTotal = 0;
    double ReferenceTotal = 0;
    for (auto _ : AState) {
        while (Form.IsAutosaving())
            QThread::msleep(1);
        const TClock::time_point Start = TClock::now();
        Reference->Frame();
        const TClock::time_point Middle = TClock::now();
        Form.AutosaveTimer();
        const TClock::time_point Offered = TClock::now();
        // The click repaints the view too: the pause measured is the autosave's and a whole
        // click's, both at 3840 x 2160.
        Form.PaintBox1MouseDown(Qt::RightButton, Cell.x(), Cell.y());
        Form.PaintBox1MouseUp(Qt::RightButton, Cell.x(), Cell.y());
        const TClock::time_point End = TClock::now();
        ReferenceTotal += Seconds(Middle - Start);
        SnapshotTotal += Seconds(Offered - Middle);
        Total += Seconds(End - Middle);
        AState.SetIterationTime(Seconds(End - Middle));
    }
    while (Form.IsAutosaving())
        QThread::msleep(1);
    // x_frame: the autosave and the click with its repaint; x_frame_offer: the autosave alone.
    AState.counters["x_frame"] = Total / ReferenceTotal;
    AState.counters["x_frame_offer"] = SnapshotTotal / ReferenceTotal;
}

} // namespace

int main(int argc, char **argv) {
    MoxTest::UseOffscreenUnlessNamed();
    QApplication Application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    TReference TheReference;
    Reference = &TheReference;
    TField TheField;
    Field = &TheField;
    if (!TheField.Open()) {
        std::fprintf(stderr, "bench_paint: could not set up the window\n");
        TheField.Close();
        return 1;
    }

    // The reference against itself: its time, and how steady the ratios are.
    benchmark::RegisterBenchmark("WholeFrameDrawImage", BM_WholeFrameDrawImage)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    const auto Add = [](const std::string &AName, auto AFunction, int ASize, int32_t ACentreX) {
        benchmark::RegisterBenchmark(
            (AName + "/" + std::to_string(ASize) + (ACentreX ? "/far" : "/origin")).c_str(),
            AFunction, ASize, ACentreX)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    };
    for (int Size : TileSizes) {
        Add("WindowRepaint", BM_WindowRepaint, Size, 0);
        Add("LoopCanvas", BM_LoopCanvas, Size, 0);
        Add("LoopDrawImage", BM_LoopDrawImage, Size, 0);
        Add("LoopModelOnly", BM_LoopModelOnly, Size, 0);
    }
    Add("WindowRepaint", BM_WindowRepaint, 16, FarCell);
    Add("LoopCanvas", BM_LoopCanvas, 16, FarCell);
    Add("LoopDrawImage", BM_LoopDrawImage, 16, FarCell);
    Add("LoopModelOnly", BM_LoopModelOnly, 16, FarCell);
    // Field sizes up to 2 x 10^8 cells: the pause must stay within one reference frame.
    for (const int64_t Cells :
         {int64_t(1) << 20, int64_t(10000000), int64_t(100000000), int64_t(200000000)})
        benchmark::RegisterBenchmark(("AutosavePause/" + std::to_string(Cells)).c_str(),
                                     BM_AutosavePause, Cells)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(8);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheField.Close();
    return 0;
}
