// The main window: the tiles, the life of a game, the field view, the scroll bars and the mouse.
#include "Mox_Main.h"

#include "EventGuard.h"
#include "TileCanvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// View sums are done in 64 bits; the 32-bit offsets and positions saturate at their limits.
int32_t Saturate(int64_t AValue) {
    return static_cast<int32_t>(std::clamp<int64_t>(AValue, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int64_t FloorDiv(int64_t A, int64_t B) {
    const int64_t Q = A / B;
    return (A % B != 0 && (A < 0) != (B < 0)) ? Q - 1 : Q;
}

uint32_t ReadU32(const QByteArray &AData, int AAt) {
    const auto *P = reinterpret_cast<const unsigned char *>(AData.constData()) + AAt;
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

uint16_t ReadU16(const QByteArray &AData, int AAt) {
    const auto *P = reinterpret_cast<const unsigned char *>(AData.constData()) + AAt;
    return uint16_t(P[0] | P[1] << 8);
}

[[noreturn]] void Fail(const char *AWhat, const QString &APath, const QString &ATail = {}) {
    throw std::runtime_error(
        (QString::fromUtf8(AWhat) + QStringLiteral(" \"") + APath + QStringLiteral("\"") + ATail)
            .toStdString());
}

// Qt's reader accepts a truncated BMP and fills the missing rows, so the header's sizes are
// checked against the file's length first.
bool IsWholeBmp(const QByteArray &AData) {
    constexpr int FileHeader = 14;
    if (AData.size() < FileHeader + 12 || AData[0] != 'B' || AData[1] != 'M')
        return false;
    const int64_t OffBits = ReadU32(AData, 10);
    const int64_t InfoSize = ReadU32(AData, 14);
    if (InfoSize < 12 || FileHeader + InfoSize > AData.size())
        return false;
    int64_t Width, Height, BitCount, Compression = 0, SizeImage = 0;
    if (InfoSize == 12) {
        Width = ReadU16(AData, 18);
        Height = ReadU16(AData, 20);
        BitCount = ReadU16(AData, 24);
    } else {
        if (InfoSize < 40)
            return false;
        Width = int32_t(ReadU32(AData, 18));
        Height = int32_t(ReadU32(AData, 22));
        BitCount = ReadU16(AData, 28);
        Compression = ReadU32(AData, 30);
        SizeImage = ReadU32(AData, 34);
    }
    if (Width <= 0 || Height == 0 || BitCount == 0)
        return false;
    // Uncompressed rows are padded to four bytes; compressed data says its own size.
    const bool Plain = Compression == 0 || Compression == 3 || Compression == 6;
    const int64_t Pixels =
        Plain ? (Width * BitCount + 31) / 32 * 4 * (Height < 0 ? -Height : Height) : SizeImage;
    return OffBits + Pixels <= AData.size();
}

QImage ReadTile(const QString &APath, int32_t ASize) {
    QFile File(APath);
    if (!File.open(QIODevice::ReadOnly))
        Fail("Unable to open file", APath);
    const QByteArray Data = File.readAll();
    if (File.error() != QFileDevice::NoError)
        Fail("Unable to read file", APath);
    QImage Image;
    if (!IsWholeBmp(Data) || !Image.loadFromData(Data, "BMP"))
        Fail("Invalid bitmap file", APath);
    // Tiles are drawn unscaled at the grid pitch: a tile of another size would break the grid.
    if (Image.width() != ASize || Image.height() != ASize)
        Fail("Wrong bitmap size in file", APath,
             QStringLiteral(": %1 x %2 pixels instead of %3 x %3")
                 .arg(Image.width())
                 .arg(Image.height())
                 .arg(ASize));
    // Opaque 32-bit pixels copy straight into the window's backing store.
    return Image.convertToFormat(QImage::Format_RGB32);
}

template <class F> auto Guarded(F AHandler) {
    return [AHandler](auto &&...) { EventGuard::Run(AHandler); };
}

} // namespace

TForm1::TForm1(QWidget *AParent) : QWidget(AParent) {
    // The banner pictures live in this static library: the linker keeps them only if asked.
    Q_INIT_RESOURCE(images);
    setupUi(this);
    move(492, 100);
    for (QLabel *Label : {Label1, Label2, Label3, Label4, Label5})
        Label->adjustSize();
    // Typing in a box changes nothing but its text: no completion jumps to an item.
    ComboBox1->setCompleter(nullptr);
    ComboBox2->setCompleter(nullptr);

    FBar1 = std::make_unique<TScrollBarAdapter>(ScrollBar1, [this] { ScrollBarChange(); });
    FBar2 = std::make_unique<TScrollBarAdapter>(ScrollBar2, [this] { ScrollBarChange(); });

    PaintBox1->OnPaint = [this](QPainter &APainter) { PaintBox1Paint(APainter); };
    PaintBox1->OnMouseDown = [this](Qt::MouseButton AButton, int X, int Y) {
        PaintBox1MouseDown(AButton, X, Y);
    };
    PaintBox1->OnMouseMove = [this](int X, int Y) { PaintBox1MouseMove(X, Y); };
    PaintBox1->OnMouseUp = [this](Qt::MouseButton AButton, int X, int Y) {
        PaintBox1MouseUp(AButton, X, Y);
    };
    Image1->OnClick = [this] { Image1Click(); };

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(ComboBox1, &QComboBox::currentTextChanged, this,
            Guarded([this] { ComboBox1Change(); }));
    connect(ComboBox2, &QComboBox::currentTextChanged, this,
            Guarded([this] { ComboBox2Change(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, Guarded([this] { CheckBox1Click(); }));

    Panel1->setFocus();
    EventGuard::SetMainWindow(this);
    EventGuard::Run([this] { FormCreate(); });
}

TForm1::~TForm1() {
    const EventGuard::TEndingScope Ending;
    EventGuard::Run([this] { FormDestroy(); });
    // Qt destroys the controls after this body: nothing they do then may reach the handlers.
    for (QObject *Control : std::initializer_list<QObject *>{
             Button1, Button2, CheckBox1, ComboBox1, ComboBox2, ScrollBar1, ScrollBar2})
        Control->blockSignals(true);
    PaintBox1->OnPaint = nullptr;
    PaintBox1->OnMouseDown = nullptr;
    PaintBox1->OnMouseMove = nullptr;
    PaintBox1->OnMouseUp = nullptr;
    Image1->OnClick = nullptr;
}

void TForm1::showEvent(QShowEvent *AEvent) {
    QWidget::showEvent(AEvent);
    EventGuard::Run([this] { FormShow(); });
}

std::string TForm1::SavePath() const { return ExecutableDir() + "save.sav"; }

void TForm1::SetHomepageFactoriesForTesting(TLookupFactory ALookup, TLauncherFactory ALauncher) {
    FLookupFactory = std::move(ALookup);
    FLauncherFactory = std::move(ALauncher);
}

void TForm1::FormCreate() {
    // Panel5 needs no double buffer of its own: Qt paints every widget into its backing store.
    FOffsetX = 0;
    FOffsetY = 0;
    FCellSize = 32;
    FTiles = {};
    LoadTiles(FCellSize);
    FMatrix = std::make_unique<TBombMatrix>(ItemIndex(ComboBox2) + 3);
    FMatrix->LoadFromFile(SavePath());
    SetCaption(Label2, QStringLiteral("HScore: ") + QString::number(FMatrix->GetPoints(1)));
}

void TForm1::FormShow() {}

void TForm1::FormDestroy() {
    FTiles = {};
    if (!FMatrix)
        return;
    // A game that cannot be saved must not cost the high score too.
    try {
        FMatrix->SaveToFile(SavePath());
    } catch (...) {
        EventGuard::Report(std::current_exception());
    }
    FMatrix->Destroy();
    FMatrix.reset();
}

void TForm1::Button1Click() {
    FOffsetX = 0;
    FOffsetY = 0;
    if (FMatrix) {
        FMatrix->Destroy();
        FMatrix.reset();
    }
    FMatrix = std::make_unique<TBombMatrix>(ItemIndex(ComboBox2) + 3);
    for (TScrollBarAdapter *Bar : {FBar1.get(), FBar2.get()}) {
        Bar->SetPosition(0);
        Bar->SetMax(10);
        Bar->SetMin(-10);
    }
    SetCaption(Label4, QStringLiteral("Offen: 0"));
    SetCaption(Label5, QStringLiteral("Bomben: ") + ComboBox2->currentText());
    SetCaption(Label1, QStringLiteral("Punkte: 0"));
    SetCaption(Label2, QStringLiteral("HScore: ") + QString::number(FMatrix->GetPoints(1)));
    PaintBox1->Repaint();
}

void TForm1::Button2Click() {
    if (FMessageBox) {
        FMessageBox(AboutText());
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QStringLiteral("Mox - Sprengflur"), AboutText(),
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
    static constexpr int32_t Sizes[] = {16, 24, 32, 48, 64};
    const int Index = ItemIndex(ComboBox1);
    if (Index >= 0 && Index < 5)
        FCellSize = Sizes[Index];
    LoadTiles(FCellSize);
    PaintBox1->Repaint();
}

void TForm1::ComboBox2Change() {}

void TForm1::LoadTiles(int32_t Size) {
    static constexpr char FileChars[] = "0123456789ABCDEF";
    const QString Sep = QDir::separator();
    const QString Dir = QString::fromStdString(ExecutableDir()) + QStringLiteral("images") + Sep +
                        QString::number(Size) + QLatin1Char('x') + QString::number(Size) + Sep;
    for (int I = 0; I < 12; ++I)
        FTiles[I] = ReadTile(Dir + QLatin1Char(FileChars[I]) + QStringLiteral(".bmp"), Size);
}

void TForm1::DrawCell(TCanvas &Canvas, int32_t X, int32_t Y, int32_t CellX, int32_t CellY) {
    // Without a model every cell shows covered.
    int Tile = 10;
    if (FMatrix) {
        const uint8_t Cell = FMatrix->GetCell(CellX, CellY);
        const uint8_t State = Cell & TBombMatrix::StateMask;
        if (State == TBombMatrix::CellOpen)
            Tile = (Cell & TBombMatrix::ContentMask) == TBombMatrix::CellEmpty
                       ? FMatrix->CountBombs(CellX, CellY)
                       : 9;
        else if (State == TBombMatrix::CellFlagged)
            Tile = 11;
    }
    Canvas.Draw(X, Y, FTiles[Tile]);
}

void TForm1::PaintBox1Paint(QPainter &APainter) {
    const int64_t S = FCellSize;
    const int64_t NC = PaintBox1->width() / S;
    const int64_t NR = PaintBox1->height() / S;
    const int64_t BX = NC / 2 - FOffsetX / S;
    const int64_t BY = NR / 2 - FOffsetY / S;
    const int64_t RX = FOffsetX % S;
    const int64_t RY = FOffsetY % S;
    TCanvas Canvas(APainter, PaintBox1->width(), PaintBox1->height());
    for (int64_t I = -1; I <= NC + 1; ++I)
        for (int64_t J = -1; J <= NR + 1; ++J)
            DrawCell(Canvas, int32_t(S * I - RX), int32_t(S * J - RY), int32_t(I - BX),
                     int32_t(J - BY));
}

void TForm1::ScrollBarChange() {
    FOffsetX = Saturate(int64_t(FBar1->Position()) * FCellSize);
    FOffsetY = Saturate(int64_t(FBar2->Position()) * FCellSize);
    PaintBox1->Repaint();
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
    FLastX = X;
    FLastY = Y;
    FIsClick = true;
    FMouseDown = true;
}

void TForm1::PaintBox1MouseMove(int32_t X, int32_t Y) {
    if (!FMouseDown)
        return;
    FIsClick = false;
    FOffsetX = Saturate(int64_t(FOffsetX) + (int64_t(FLastX) - X));
    FOffsetY = Saturate(int64_t(FOffsetY) + (int64_t(FLastY) - Y));
    FLastX = X;
    FLastY = Y;
    PaintBox1->Repaint();
}

void TForm1::WriteReadouts() {
    SetCaption(Label4, QStringLiteral("Offen: ") + QString::number(FMatrix->GetOpenCount()));
    SetCaption(Label1, QStringLiteral("Punkte: ") + QString::number(FMatrix->GetPoints(0)));
    SetCaption(Label2, QStringLiteral("HScore: ") + QString::number(FMatrix->GetPoints(1)));
}

void TForm1::PaintBox1MouseUp(Qt::MouseButton AButton, int32_t X, int32_t Y) {
    FMouseDown = false;
    const int64_t S = FCellSize;
    if (FIsClick) {
        const int64_t NC = PaintBox1->width() / S;
        const int64_t NR = PaintBox1->height() / S;
        const int32_t CellX = Saturate(FloorDiv(int64_t(X) + FOffsetX, S) - NC / 2);
        const int32_t CellY = Saturate(FloorDiv(int64_t(Y) + FOffsetY, S) - NR / 2);
        // Without a model a click changes nothing of the game.
        if (FMatrix) {
            if (AButton == Qt::LeftButton) {
                FMatrix->OpenCell(CellX, CellY);
                WriteReadouts();
            } else if (AButton == Qt::RightButton) {
                FMatrix->ToggleFlag(CellX, CellY);
            }
        }
        ExtendScrollRange(CellX, CellY, 5);
        PaintBox1->Repaint();
        return;
    }
    const int32_t QX = int32_t(FOffsetX / S);
    const int32_t RX = int32_t(FOffsetX % S);
    const int32_t QY = int32_t(FOffsetY / S);
    const int32_t RY = int32_t(FOffsetY % S);
    ExtendScrollRange(QX, QY, 5);
    FBar1->SetPosition(QX);
    FBar2->SetPosition(QY);
    // The bars' change handler snapped the view to whole cells; the drag leaves it where the
    // pointer let go.
    FOffsetX = int32_t(int64_t(QX) * S + RX);
    FOffsetY = int32_t(int64_t(QY) * S + RY);
    PaintBox1->Repaint();
}
