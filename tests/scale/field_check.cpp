// Checks screenshots of the game that a script took, for the tests that drive the real
// executable (the Windows game under wine): the known field it loads, its cells in device
// pixels, and what clicks on cells did.
//
//   field_check save FILE
//       writes the known field as a saved game.
//   field_check field IMAGES SIZE AREA BACKGROUND SHOT...
//       checks every shot; then prints the clicks to make on the last one, one a line:
//       "X Y BUTTON TILE CELL-X CELL-Y" (device pixels of the shot).
//   field_check clicks IMAGES SIZE AREA BEFORE CLICKS-FILE AFTER...
//       checks that each click (a line of the file) changed only its cell, to its tile; the
//       shot before each click is the one after the previous click.
//
// AREA is X,Y,W,H: the device pixels wholly inside the paint box. BACKGROUND is the window's
// background as RRGGBB, or @X,Y for the colour of that pixel of the first shot.
// Exit code 0 when every check held, 1 when one failed, 2 on wrong use.
#include "FieldShot.h"
#include "Scratch.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace {

using namespace MoxScale;

int Usage() {
    std::fprintf(stderr, "usage: field_check save FILE | field IMAGES SIZE AREA BACKGROUND "
                         "SHOT... | clicks IMAGES SIZE AREA BEFORE CLICKS-FILE AFTER...\n");
    return 2;
}

bool ParseArea(const QString &AText, QRect &AArea) {
    const QStringList Parts = AText.split(',');
    if (Parts.size() != 4)
        return false;
    int V[4];
    for (int I = 0; I < 4; ++I) {
        bool Ok = false;
        V[I] = Parts[I].toInt(&Ok);
        if (!Ok)
            return false;
    }
    AArea = QRect(V[0], V[1], V[2], V[3]);
    return true;
}

QImage Load(const QString &APath) {
    const QImage Image(APath);
    if (Image.isNull())
        std::fprintf(stderr, "cannot read %s\n", qPrintable(APath));
    return Image.isNull() ? Image : Normalised(Image);
}

void Report(const QString &AShot, const QStringList &AFaults) {
    for (const QString &Fault : AFaults)
        std::fprintf(stderr, "FAIL %s: %s\n", qPrintable(AShot), qPrintable(Fault));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication Application(argc, argv);
    const QStringList Args = QCoreApplication::arguments().mid(1);
    if (Args.size() == 2 && Args[0] == QLatin1String("save")) {
        MoxTest::WriteAll(MoxTest::PathFromUtf8(Args[1].toStdString()), PatternSave());
        return 0;
    }
    const bool Field = !Args.isEmpty() && Args[0] == QLatin1String("field");
    const bool Clicks = !Args.isEmpty() && Args[0] == QLatin1String("clicks");
    QRect Area;
    bool SizeOk = false;
    if ((!Field && !Clicks) || Args.size() < 6 || !ParseArea(Args[3], Area))
        return Usage();
    const int Size = Args[2].toInt(&SizeOk);
    if (!SizeOk)
        return Usage();
    TTileRefs Refs;
    const QString Loaded = Refs.Load(Args[1], Size);
    if (!Loaded.isEmpty()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(Loaded));
        return 1;
    }

    if (Field) {
        const QString Background = Args[4];
        int Failed = 0;
        TFieldShot Last;
        QImage First;
        QRgb Colour = 0;
        for (int I = 5; I < Args.size(); ++I) {
            const QImage Shot = Load(Args[I]);
            if (Shot.isNull())
                return 1;
            if (I == 5) {
                First = Shot;
                if (Background.startsWith('@')) {
                    const QStringList At = Background.mid(1).split(',');
                    if (At.size() != 2)
                        return Usage();
                    Colour = First.pixel(At[0].toInt(), At[1].toInt());
                } else {
                    Colour = 0xFF000000U | Background.toUInt(nullptr, 16);
                }
            }
            Last = CheckField(Shot, Area, Refs, PatternTile, Colour);
            Report(Args[I], Last.Faults);
            Failed += !Last.Faults.isEmpty();
        }
        if (!Last.CellsKnown)
            return 1;
        const std::vector<TClick> Planned = PlanClicks(Last, Area, Size, PatternTile);
        if (Planned.empty()) {
            std::fprintf(stderr, "FAIL: too few covered cells in view to click\n");
            return 1;
        }
        for (const TClick &Click : Planned)
            std::printf("%d %d %d %d %d %d\n", Click.Pixel.x(), Click.Pixel.y(), Click.Button,
                        Click.Shows, Click.Cell.x(), Click.Cell.y());
        return Failed ? 1 : 0;
    }

    // Clicks: the grid of the shot before them tells where each cell lies.
    QImage Before = Load(Args[4]);
    if (Before.isNull())
        return 1;
    const TFieldShot Start = CheckField(Before, Area, Refs, PatternTile, 0);
    if (!Start.CellsKnown) {
        Report(Args[4], Start.Faults);
        return 1;
    }
    QFile File(Args[5]);
    if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
        return Usage();
    std::vector<TClick> Planned;
    QTextStream In(&File);
    while (!In.atEnd()) {
        const QStringList Words = In.readLine().split(' ', Qt::SkipEmptyParts);
        if (Words.size() != 6)
            continue;
        Planned.push_back({{Words[4].toInt(), Words[5].toInt()},
                           {Words[0].toInt(), Words[1].toInt()},
                           Words[2].toInt(),
                           Words[3].toInt()});
    }
    if (Planned.size() != size_t(Args.size() - 6)) {
        std::fprintf(stderr, "FAIL: %zu clicks but %lld shots after them\n", Planned.size(),
                     static_cast<long long>(Args.size() - 6));
        return 1;
    }
    int Failed = 0;
    for (size_t I = 0; I < Planned.size(); ++I) {
        const QImage After = Load(Args[int(I) + 6]);
        if (After.isNull())
            return 1;
        const QString Fault = CheckClick(Before, After, Area, Start, Refs, Planned[I]);
        if (!Fault.isEmpty()) {
            Report(Args[int(I) + 6], {Fault});
            ++Failed;
        }
        Before = After;
    }
    return Failed ? 1 : 0;
}
