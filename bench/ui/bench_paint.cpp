// Full repaints of a 3840 x 2160 field view with every cell open, each set against one
// QPainter::drawImage of a whole frame of the same device size measured alongside (counter
// x_frame). The sizes are device pixels. Run without --scale, the program runs itself once for
// every display scale that the game ships tiles for; with --scale=P (per cent) it benchmarks
// that one: the window is then about 3840 x 2160 / (P / 100) logical pixels, whole ones, and its
// tiles are the device-size ones. At 175 % no whole number of logical pixels gives 3840 device
// pixels: the frame is the device size that the window's whole logical pixels give there.
//
// Every benchmark sets up the field, tile size and view it needs itself, so that none depends on
// what the one before left, and checks that its timed loop made no cell: a figure whose set-up
// was disturbed is refused (SkipWithError), and the program exits with 1.
#include "BombMatrix.h"
#include "FieldView.h"
#include "GameFiles.h"
#include "GoalReporter.h"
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
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace {

// The frame the benchmarks aim at, in device pixels.
constexpr int Width = 3840;
constexpr int Height = 2160;
constexpr auto &TileSizes = MoxTiles::Sizes;
// The display scales the game ships tiles for, in per cent.
constexpr int ScalePercents[] = {MOX_DISPLAY_SCALES};
// The far view: about 2 x 10,000^2 cells, 200 MB, lie below its index.
constexpr int32_t FarCell = 10000;

// The machine is shared: the thread's own CPU time is steadier than the wall clock.
double ThreadSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

// A 32-bit image on pages of its own. The copy of a frame runs four times slower when its target
// lies 16 bytes past its source modulo 4096 (the processor takes the store for one to the address
// being read, 4K aliasing), and where the allocator puts two large images depends on what was
// freed before: the reference frame is kept out of that lottery.
struct TPageImage {
    std::unique_ptr<uchar, decltype(&std::free)> Bits;
    QImage Image;
    explicit TPageImage(QSize ASize)
        : Bits(static_cast<uchar *>(std::aligned_alloc(
                   4096,
                   (size_t(ASize.width()) * 4 * size_t(ASize.height()) + 4095) & ~size_t(4095))),
               &std::free),
          Image(Bits.get(), ASize.width(), ASize.height(), ASize.width() * 4,
                QImage::Format_RGB32) {}
};

// The reference frame: one QPainter::drawImage of a whole RGB32 frame of the paint box's device
// size onto an image of that size.
struct TReference {
    TPageImage Source;
    TPageImage Target;

    explicit TReference(QSize ASize) : Source(ASize), Target(ASize) {
        for (int Y = 0; Y < ASize.height(); ++Y)
            std::memset(Source.Image.scanLine(Y), Y & 0xFF, size_t(Source.Image.bytesPerLine()));
        Target.Image.fill(0);
    }
    void Frame() {
        QPainter Painter(&Target.Image);
        Painter.drawImage(0, 0, Source.Image);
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

// The game's window in a scratch folder, its paint box about 3840 x 2160 device pixels. Which
// field it holds, at which tile size and where, each benchmark sets with Prepare.
struct TField {
    QTemporaryDir Dir;
    std::unique_ptr<TForm1> Form;
    // The paint box in device pixels, the size of the reference frame too.
    QSize Frame;
    // The open field of the views: cells 0 .. BigCells - 1 cover the far view and its neighbours.
    int64_t BigCells = 0;
    // The same game for the loops below, which read the model as the paint handler does.
    std::unique_ptr<TBombMatrix> Model;

    // A display scale other than the one asked for, or a window that cannot be made: why.
    std::string Open(double AScale) {
        if (!Dir.isValid() || !CopyTiles(Dir.path()))
            return "could not copy the tiles to a scratch folder";
        SetExecutableDirForTesting(QDir::toNativeSeparators(Dir.path() + "/").toStdString());
        Form = std::make_unique<TForm1>();
        // The autosave runs when BM_AutosavePause says, never in the middle of a repaint.
        Form->StopAutosaveTimerForTesting();
        Form->show();
        QApplication::processEvents();
        const double Ratio = Form->PaintBox1->DeviceRatio();
        if (std::abs(Ratio - AScale) > 1e-9)
            return "the paint box has " + std::to_string(Ratio) + " device pixels per pixel";
        const QSize Border = Form->size() - Form->PaintBox1->size();
        const QSize Logical(int(std::lround(Width / Ratio)), int(std::lround(Height / Ratio)));
        Form->resize(Logical + Border);
        QApplication::processEvents();
        Frame = Form->PaintBox1->DeviceSize();
        if (Form->PaintBox1->size() != Logical || std::abs(Frame.width() - Width) > 1 ||
            std::abs(Frame.height() - Height) > 1)
            return "the paint box could not be made about 3840 x 2160 device pixels";
        BigCells = CellsAround(FarCell, 0);
        TMemoryStream Game(OpenField(BigCells));
        Model = std::make_unique<TBombMatrix>(5);
        Model->LoadFromStream(Game);
        if (Model->GetCellCount() != BigCells)
            return "the open field could not be made";
        return {};
    }

    // The form's field as a benchmark needs it: cells 0 .. ACells - 1 all open, as loaded (a
    // benchmark that changes them says so with Changed). Loaded again only when it is not.
    bool UseField(int64_t ACells) {
        if (FLoaded != ACells) {
            FLoaded = 0;
            TMemoryStream Game(OpenField(ACells));
            Form->LoadGameForTesting(Game);
            if (Form->Matrix()->GetCellCount() != ACells)
                return false;
            FLoaded = ACells;
        }
        return Form->Matrix()->GetCellCount() == ACells;
    }
    void Changed() { FLoaded = 0; }

    // The field of ACells open cells, tile size ASize and the view centred on (ACentreX, 0) as the
    // player sets them: the size box, then the scroll bar. The view must lie within the open
    // cells: a paint of it then makes no cell. False, and the run refused, when it cannot.
    bool Prepare(benchmark::State &AState, int64_t ACells, int ASize, int32_t ACentreX) {
        // The view goes to the origin first, which every field here covers at every tile size:
        // the new field is then never painted where the last benchmark left the view.
        Form->Bar1().SetPosition(0);
        Form->Bar2().SetPosition(0);
        if (!UseField(ACells)) {
            AState.SkipWithError("the field could not be loaded");
            return false;
        }
        const int Item = int(std::find(std::begin(TileSizes), std::end(TileSizes), ASize) -
                             std::begin(TileSizes));
        Form->ComboBox1->setCurrentIndex(Item);
        emit Form->ComboBox1->activated(Item);
        Form->Bar1().SetMax(std::max(Form->Bar1().Max(), ACentreX));
        Form->Bar1().SetPosition(ACentreX);
        Form->PaintBox1->Repaint();
        if (Form->Matrix()->GetCellCount() != ACells || Model->GetCellCount() != BigCells) {
            AState.SkipWithError("a paint of the view made cells: it lies outside the field");
            return false;
        }
        if (Form->CellSize() != ASize || Form->OffsetX() != ACentreX * Form->Pitch() ||
            Form->OffsetY() != 0 || Form->PaintBox1->DeviceSize() != Frame) {
            AState.SkipWithError("the view could not be set");
            return false;
        }
        FBefore = ACells;
        return true;
    }

    // After the timed loop: refuses the run if it made cells, which would have timed growth.
    void CheckNoGrowth(benchmark::State &AState) {
        const int64_t Made = Form->Matrix()->GetCellCount() - FBefore;
        if (Made != 0 || Model->GetCellCount() != BigCells) {
            Changed();
            AState.SkipWithError(
                ("the timed loop made " + std::to_string(Made) + " cells of the window's field")
                    .c_str());
        }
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

  private:
    int64_t FLoaded = 0;
    int64_t FBefore = 0;
};

TField *Field = nullptr;

// The window's paint loop with ADraw(X, Y, Tile) in place of the tile drawing, reading the
// benchmark's own copy of the field.
template <class FDraw> void PaintView(const TForm1 &AForm, FDraw ADraw) {
    const TFieldView View{AForm.Pitch(), Field->Frame.width(), Field->Frame.height(),
                          AForm.OffsetX(), AForm.OffsetY()};
    ForEachDrawnTile(View, *Field->Model, ADraw);
}

// The reference against itself: how steady the ratios are (about 1).
void BM_WholeFrameDrawImage(benchmark::State &AState) {
    TReference Other(Field->Frame);
    Measure(AState, [&] { Other.Frame(); });
}

// The window's loop over the view drawn onto an image of the frame's size: through TCanvas as the
// paint handler does it, or with a plain QPainter::drawImage per cell.
void MeasureLoopOnImage(benchmark::State &AState, int ASize, int32_t ACentreX,
                        bool AThroughCanvas) {
    if (!Field->Prepare(AState, Field->BigCells, ASize, ACentreX))
        return;
    TForm1 &Form = *Field->Form;
    QImage Target(Field->Frame, QImage::Format_RGB32);
    Target.fill(0);
    Measure(AState, [&] {
        QPainter Painter(&Target);
        std::optional<TCanvas> Canvas;
        if (AThroughCanvas)
            Canvas.emplace(Painter, Target.width(), Target.height());
        PaintView(Form, [&](int X, int Y, int TileIndex) {
            const QImage &Tile = Form.Tile(TileIndex);
            if (Canvas)
                Canvas->Draw(X, Y, Tile);
            else
                Painter.drawImage(X, Y, Tile);
        });
    });
    Field->CheckNoGrowth(AState);
}

// The real repaint: the window's paint handler through the paint box into its backing store.
void BM_WindowRepaint(benchmark::State &AState, int ASize, int32_t ACentreX) {
    if (!Field->Prepare(AState, Field->BigCells, ASize, ACentreX))
        return;
    Measure(AState, [] { Field->Form->PaintBox1->Repaint(); });
    Field->CheckNoGrowth(AState);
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
    if (!Field->Prepare(AState, Field->BigCells, ASize, ACentreX))
        return;
    TForm1 &Form = *Field->Form;
    Measure(AState, [&] {
        int Sum = 0;
        PaintView(Form, [&](int, int, int Tile) { Sum += Tile; });
        benchmark::DoNotOptimize(Sum);
    });
    Field->CheckNoGrowth(AState);
}

// The window's pause for one autosave of a field of ACells open cells, viewed at 16 px from the
// origin: the snapshot, the start of the writing thread, and a right click while that thread
// still writes (the first change after a snapshot copies the chunk it touches). The write itself
// goes on beside, untimed. Wall time, for the pause and its reference frame alike: a pause that
// waits would not show in CPU time. The saver is reached through the window only (AutosaveTimer,
// IsAutosaving).
void BM_AutosavePause(benchmark::State &AState, int64_t ACells) {
    if (!Field->Prepare(AState, ACells, 16, 0))
        return;
    TForm1 &Form = *Field->Form;
    // The clicks flag and unflag a cell: the next benchmark loads its field afresh.
    Field->Changed();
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
    Field->CheckNoGrowth(AState);
    // x_frame: the autosave and the click with its repaint; x_frame_offer: the autosave alone.
    AState.counters["x_frame"] = Total / ReferenceTotal;
    AState.counters["x_frame_offer"] = SnapshotTotal / ReferenceTotal;
}

void Register(double AScale) {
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
    // The saver's pause does not depend on the display scale (the click's repaint is timed at
    // every scale above), and each run writes fields of up to 200 MB: at 100 % only.
    if (AScale != 1)
        return;
    // Field sizes up to 2 x 10^8 cells: the pause must stay within two reference frames.
    for (const int64_t Cells :
         {int64_t(1) << 20, int64_t(10000000), int64_t(100000000), int64_t(200000000)})
        benchmark::RegisterBenchmark(("AutosavePause/" + std::to_string(Cells)).c_str(),
                                     BM_AutosavePause, Cells)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(8);
}

// Without --scale: this program once per display scale, with the same arguments; 1 when a run
// failed.
int RunEveryScale(int argc, char **argv) {
    QCoreApplication Application(argc, argv);
    QStringList Arguments;
    for (int I = 1; I < argc; ++I)
        Arguments << QString::fromLocal8Bit(argv[I]);
    int Status = 0;
    for (const int Scale : ScalePercents) {
        std::printf("\n== bench_paint at %d %%\n", Scale);
        std::fflush(stdout);
        QProcess Run;
        Run.setProcessChannelMode(QProcess::ForwardedChannels);
        Run.start(QCoreApplication::applicationFilePath(),
                  QStringList(QStringLiteral("--scale=%1").arg(Scale)) + Arguments);
        if (!Run.waitForFinished(-1) || Run.exitStatus() != QProcess::NormalExit ||
            Run.exitCode() != 0) {
            std::fprintf(stderr, "bench_paint: the run at %d %% failed\n", Scale);
            Status = 1;
        }
    }
    return Status;
}

} // namespace

int main(int argc, char **argv) {
    const std::string ScaleText = MoxBench::TakeFlag(argc, argv, "scale");
    if (ScaleText.empty())
        return RunEveryScale(argc, argv);
    const std::string RowsFile = MoxBench::TakeFlag(argc, argv, "goal_rows");
    const int Percent = std::atoi(ScaleText.c_str());
    if (std::find(std::begin(ScalePercents), std::end(ScalePercents), Percent) ==
        std::end(ScalePercents)) {
        std::fprintf(stderr, "bench_paint: --scale=%s is no display scale of the game\n",
                     ScaleText.c_str());
        return 1;
    }
    const double Scale = Percent / 100.0;
    MoxTest::UseOffscreenUnlessNamed();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(Scale));
    QApplication Application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    TField TheField;
    Field = &TheField;
    const std::string Failure = TheField.Open(Scale);
    if (!Failure.empty()) {
        std::fprintf(stderr, "bench_paint at %d %%: %s\n", Percent, Failure.c_str());
        TheField.Close();
        return 1;
    }
    std::printf("bench_paint at %d %%: frame %d x %d device pixels, paint box %d x %d\n", Percent,
                TheField.Frame.width(), TheField.Frame.height(), TheField.Form->PaintBox1->width(),
                TheField.Form->PaintBox1->height());
    TReference TheReference(TheField.Frame);
    Reference = &TheReference;
    Register(Scale);

    MoxBench::TGoalReporter Reporter("bench_paint", std::to_string(Percent) + "%");
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    TheField.Close();
    return Reporter.Finish(RowsFile);
}
