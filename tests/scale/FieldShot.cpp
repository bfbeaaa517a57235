// Reading the field off a screenshot, cell by cell, in device pixels.
#include "FieldShot.h"

#include "CellIndex.h"
#include "Hash.h"
#include "SaveFormat.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace MoxScale {

namespace {

// A cell's byte keeps its state in the high four bits and the bomb in bit 0, so masking with 0xF0
// gives the state whether or not a bomb lies there; 0x21 is a flagged bomb.
constexpr uint8_t Open = 0x00, Covered = 0x10, Flagged = 0x20, Bomb = 0x01;

// The block around the origin, rows y = -3 to 2, columns x = -4 to 4: C covered, O open,
// F flagged; * a bomb. Cells x = -3 to 3, y = -2 to 1 show all twelve tiles, so every tile is
// in view at every size and scale.
constexpr int BlockLeft = -4, BlockTop = -3, BlockWidth = 9, BlockHeight = 6;
// Each cell takes three characters: state, content, space. PatternCell depends on that width to
// find a column, and on row 0 being y = -3.
constexpr const char *Block[BlockHeight] = {
    "C* C* C* O* O. O* O* O* C.", //
    "C* O. C. O. O. C* O. O. O.", //
    "O* C* O* C* C* C* O. O. C.", //
    "O. O. O. O* O. F* O. O. O.", //
    "C* C. C. C* C* C* O. C* O.", //
    "O* O. O* O. O* C* O. C. O.", //
};

// The pixels are read as whole 32-bit words, so the image must have a 32-bit format. Both shots
// and tiles go through Normalised first; otherwise differing top bytes would make equal colours
// compare unequal.
const uint32_t *Line(const QImage &AImage, int Y) {
    return reinterpret_cast<const uint32_t *>(AImage.constScanLine(Y));
}

// Pixels of the tile's part APart that differ from the shot with the tile's top-left at
// (X, Y); counting stops at ALimit.
int64_t Differences(const QImage &AShot, int X, int Y, const QImage &ATile, const QRect &APart,
                    int64_t ALimit = std::numeric_limits<int64_t>::max()) {
    // There is no bounds check here: the caller must make sure that the part lies inside both
    // images. The limit is tested only after a row is finished, so the result can exceed it: with
    // a limit of 1, a first row with 5 wrong pixels returns 5. Callers therefore test for 0 or
    // take a minimum.
    int64_t Count = 0;
    for (int TY = APart.top(); TY <= APart.bottom(); ++TY) {
        // For a cell cut by the edge, X may lie left of the shot; adding the part's left offset
        // brings the first pixel read back inside.
        const uint32_t *S = Line(AShot, Y + TY) + X + APart.left();
        const uint32_t *T = Line(ATile, TY) + APart.left();
        const size_t Bytes = size_t(APart.width()) * 4;
        // Equal rows are passed over in one comparison; pixels are counted one by one only in rows
        // known to differ.
        if (std::memcmp(S, T, Bytes) == 0)
            continue;
        for (int I = 0; I < APart.width(); ++I)
            Count += S[I] != T[I];
        if (Count >= ALimit)
            return Count;
    }
    return Count;
}

// The top byte is dropped and the rest padded to six digits, so 0xFF000080 prints as #000080.
QString Hex(uint32_t ARgb) {
    return QStringLiteral("#%1").arg(ARgb & 0xFFFFFF, 6, 16, QChar('0'));
}

} // namespace

// The result depends on the coordinates alone. That is what lets the saved field and the tiles
// expected on screen be worked out separately and still agree.
uint8_t PatternCell(int32_t X, int32_t Y) {
    if (X >= BlockLeft && X < BlockLeft + BlockWidth && Y >= BlockTop &&
        Y < BlockTop + BlockHeight) {
        // Cell (1, 0) is row 3, column 5, so the text is read at character 15: "F*", a flagged
        // bomb, 0x21.
        const char *Cell = Block[Y - BlockTop] + 3 * (X - BlockLeft);
        const uint8_t State = Cell[0] == 'O' ? Open : Cell[0] == 'F' ? Flagged : Covered;
        return State | (Cell[1] == '*' ? Bomb : 0);
    }
    // The coordinates are made unsigned so that negative ones wrap in a defined way, and each has
    // its own multiplier so that swapping X and Y does not simply give the same input to the hash.
    const uint32_t H =
        MoxTest::Mix(uint32_t(X) * 0x9E3779B1U ^ (uint32_t(Y) * 0x85EBCA77U + 12345U));
    // Bits 0 and 1 choose the content, bits 2 to 4 the state, so the two are drawn from separate
    // bits. Low bits 10100 give a bomb (00) and state 5, covered: 0x11. Of the eight state values
    // four are open, one flagged and three covered.
    const uint8_t Content = (H & 3) == 0 ? Bomb : 0;
    const uint32_t State = (H >> 2) & 7;
    return (State < 4 ? Open : State == 4 ? Flagged : Covered) | Content;
}

// The cell's own state is ignored, so this also tells what a covered or flagged cell would show;
// PlanClicks uses it for that. A count of neighbours ends at 8, which leaves 9 free for a bomb.
int PatternTileOpened(int32_t X, int32_t Y) {
    if (PatternCell(X, Y) & Bomb)
        return 9;
    int Bombs = 0;
    // The && turns each neighbour into 0 or 1 and leaves out the cell itself. Cell (0, 0) has
    // bombs in all eight neighbours of the block and gives 8.
    for (int DX = -1; DX <= 1; ++DX)
        for (int DY = -1; DY <= 1; ++DY)
            Bombs += (DX || DY) && (PatternCell(X + DX, Y + DY) & Bomb);
    return Bombs;
}

// Only an open cell lets its content through. A bomb under a cover or a flag does not alter the
// tile: (1, 0) is a flagged bomb and gives 11.
int PatternTile(int32_t X, int32_t Y) {
    switch (PatternCell(X, Y) & 0xF0) {
    case Open:
        return PatternTileOpened(X, Y);
    case Flagged:
        return 11;
    default:
        return 10;
    }
}

std::string PatternSave(int ARadius) {
    // The first pass finds the highest cell index in the square, since the string must reach that
    // far before the second pass can write by index.
    int64_t Count = 0;
    for (int X = -ARadius; X <= ARadius; ++X)
        for (int Y = -ARadius; Y <= ARadius; ++Y)
            Count = std::max(Count, MoxTest::ReferenceCellIndex(X, Y) + 1);
    // Indexes below the highest that belong to no cell of the square keep this filler: covered,
    // without a bomb.
    std::string Cells(static_cast<size_t>(Count), static_cast<char>(Covered));
    MoxTest::TSaveHeader Header;
    for (int X = -ARadius; X <= ARadius; ++X)
        for (int Y = -ARadius; Y <= ARadius; ++Y) {
            const uint8_t Cell = PatternCell(X, Y);
            Cells[size_t(MoxTest::ReferenceCellIndex(X, Y))] = char(Cell);
            // The header's totals are taken from the same bytes that are stored, so they cannot
            // drift apart. An open bomb counts as open, because the mask removes the bomb bit.
            Header.FlagCount += (Cell & 0xF0) == Flagged;
            Header.OpenCount += (Cell & 0xF0) == Open;
        }
    return MoxTest::SaveBytes(Header, Cells);
}

// Loading stops at the first tile that fails, with Size already set and the earlier tiles in
// place, so the object may be used only when the returned text is empty.
QString TTileRefs::Load(const QString &AImagesDir, int ASize) {
    Size = ASize;
    for (int I = 0; I < 12; ++I) {
        // Tiles 10 and 11 are named by the digits A and B: tile 10 of size 24 is 24x24/A.bmp.
        const QString Path = QStringLiteral("%1/%2x%2/%3.bmp")
                                 .arg(AImagesDir)
                                 .arg(ASize)
                                 .arg(QLatin1Char("0123456789AB"[I]));
        QImage Tile(Path);
        if (Tile.isNull())
            return QStringLiteral("no reference tile %1").arg(QDir::toNativeSeparators(Path));
        // Differences reads Size pixels in each of Size rows without checking, so a tile of
        // another size must not get past this point.
        if (Tile.size() != QSize(ASize, ASize))
            return QStringLiteral("%1 is %2 x %3 pixels, not %4")
                .arg(Path)
                .arg(Tile.width())
                .arg(Tile.height())
                .arg(ASize);
        Tiles[size_t(I)] = Normalised(Tile);
    }
    return {};
}

QImage Normalised(const QImage &AShot) {
    // When the format already fits, the result may share its pixels with AShot; scanLine below
    // detaches it before anything is written, so the caller's image stays as it was.
    QImage Image = AShot.convertToFormat(QImage::Format_RGB32);
    Image.setDevicePixelRatio(1.0);
    // Some grabs leave the unused top byte at 0; RGB32 promises 0xff there.
    for (int Y = 0; Y < Image.height(); ++Y) {
        uint32_t *Row = reinterpret_cast<uint32_t *>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            Row[X] |= 0xFF000000U;
    }
    return Image;
}

bool ShowsTile(const QImage &AShot, const QRect &ARect, const TTileRefs &ARefs, int AIndex) {
    // The order matters: the size and the position are tested before Differences reads any pixel.
    // The limit of 1 ends the comparison after the first row that differs.
    return ARect.size() == QSize(ARefs.Size, ARefs.Size) && AShot.rect().contains(ARect) &&
           Differences(AShot, ARect.left(), ARect.top(), ARefs.Tiles[size_t(AIndex)],
                       QRect(0, 0, ARefs.Size, ARefs.Size), 1) == 0;
}

QPoint TFieldShot::CellAt(QPoint APixel, int ASize) const {
    // Plain division rounds towards zero and would put pixels just left of or above Origin into
    // the first cell. With cells of 24, this gives -1 for -1 and for -24, and -2 for -25.
    const auto Floor = [](int A, int B) { return A >= 0 ? A / B : -((-A + B - 1) / B); };
    return FirstCell +
           QPoint(Floor(APixel.x() - Origin.x(), ASize), Floor(APixel.y() - Origin.y(), ASize));
}

QRect TFieldShot::CellRect(QPoint ACell, int ASize) const {
    // The inverse of CellAt: with Origin (90, 40), FirstCell (-10, -8) and size 24, cell (-9, -8)
    // is one column in, at (114, 40). The rectangle may lie outside the shot, so callers check it
    // before reading.
    const QPoint Grid = ACell - FirstCell;
    return {Origin.x() + Grid.x() * ASize, Origin.y() + Grid.y() * ASize, ASize, ASize};
}

TChange Changed(const QImage &ABefore, const QImage &AAfter, const QRect &AArea) {
    TChange Change;
    // Both shots must contain the whole area, as the rows are read without a check.
    for (int Y = AArea.top(); Y <= AArea.bottom(); ++Y) {
        const uint32_t *B = Line(ABefore, Y);
        const uint32_t *A = Line(AAfter, Y);
        for (int X = AArea.left(); X <= AArea.right(); ++X)
            if (B[X] != A[X]) {
                ++Change.Pixels;
                // Bounds starts as a null rectangle, and uniting that with a pixel gives just the
                // pixel. If nothing differs it stays null.
                Change.Bounds |= QRect(X, Y, 1, 1);
            }
    }
    return Change;
}

std::vector<TClick> PlanClicks(const TFieldShot &AShot, const QRect &AArea, int ASize,
                               const TExpectedTile &AExpected) {
    std::vector<QPoint> Covered, Openable;
    // CellAt gives field cells only when FirstCell has been established, so the shot must have
    // CellsKnown set.
    const QPoint Middle = AShot.CellAt(AArea.center(), ASize);
    for (int R = 0; R < 6; ++R)
        for (int DY = -R; DY <= R; ++DY)
            for (int DX = -R; DX <= R; ++DX) {
                const QPoint Cell = Middle + QPoint(DX, DY);
                // Only the ring at distance R is taken in each round, so cells are visited once,
                // the nearest to the middle first. A cell needs its whole rectangle in view
                // because its first and last pixels are clicked, and tile 10 leaves out cells
                // already flagged or open.
                if (std::max(std::abs(DX), std::abs(DY)) != R ||
                    !AArea.contains(AShot.CellRect(Cell, ASize)) ||
                    AExpected(Cell.x(), Cell.y()) != 10)
                    continue;
                // Cells that would show 1 to 8 are kept for the left clicks. Bombs (9) and cells
                // with no bomb around (0) go to the list that is only flagged.
                const int Opened = PatternTileOpened(Cell.x(), Cell.y());
                (Opened >= 1 && Opened <= 8 ? Openable : Covered).push_back(Cell);
            }
    if (Covered.size() < 2 || Openable.size() < 2)
        return {};
    // QRect's bottomRight is the last pixel inside: a cell of 24 at (114, 40) ends at (137, 63).
    const auto First = [&](QPoint C) { return AShot.CellRect(C, ASize).topLeft(); };
    const auto Last = [&](QPoint C) { return AShot.CellRect(C, ASize).bottomRight(); };
    const auto Opened = [](QPoint C) { return PatternTileOpened(C.x(), C.y()); };
    // The four cells are all different, since each was put into just one list; the result of one
    // click is not another click's starting point.
    return {{Covered[0], First(Covered[0]), 3, 11},
            {Covered[1], Last(Covered[1]), 3, 11},
            {Openable[0], Last(Openable[0]), 1, Opened(Openable[0])},
            {Openable[1], First(Openable[1]), 1, Opened(Openable[1])}};
}

QString CheckClick(const QImage &ABefore, const QImage &AAfter, const QRect &AArea,
                   const TFieldShot &AShot, const TTileRefs &ARefs, const TClick &AClick) {
    // The grid comes from the shot that AShot describes and is applied to both images, so the view
    // must not have moved or scaled since.
    const QRect Rect = AShot.CellRect(AClick.Cell, ARefs.Size);
    const bool Last = AClick.Pixel == Rect.bottomRight();
    const QString What = QStringLiteral("a %1 click on the %2 device pixel (%3, %4) of cell (%5, "
                                        "%6) at device (%7, %8): ")
                             .arg(AClick.Button == 3 ? "right" : "left", Last ? "last" : "first")
                             .arg(AClick.Pixel.x())
                             .arg(AClick.Pixel.y())
                             .arg(AClick.Cell.x())
                             .arg(AClick.Cell.y())
                             .arg(Rect.x())
                             .arg(Rect.y());
    // The tile and the extent of the change are judged separately, so one click can report both a
    // wrong tile and changes outside its cell.
    const TChange Change = Changed(ABefore, AAfter, AArea);
    QStringList Faults;
    if (!ShowsTile(AAfter, Rect, ARefs, AClick.Shows))
        Faults << QStringLiteral("the cell does not show tile %1").arg(AClick.Shows);
    // This case must come before the test of the bounds: without changed pixels they are null, and
    // a rectangle does not contain a null one. It also catches a cell that showed the wanted tile
    // before the click.
    if (!Change.Pixels) {
        Faults << QStringLiteral("nothing changed");
    } else if (!Rect.contains(Change.Bounds)) {
        // The cell that did change, for the message: the one holding the middle of the change.
        const QPoint Other = AShot.CellAt(Change.Bounds.center(), ARefs.Size);
        Faults << QStringLiteral("%1 pixels changed within (%2, %3) %4 x %5, around cell (%6, %7)")
                      .arg(Change.Pixels)
                      .arg(Change.Bounds.x())
                      .arg(Change.Bounds.y())
                      .arg(Change.Bounds.width())
                      .arg(Change.Bounds.height())
                      .arg(Other.x())
                      .arg(Other.y());
    }
    return Faults.isEmpty() ? QString() : What + Faults.join(QStringLiteral("; "));
}

TFieldShot CheckField(const QImage &AShot, const QRect &AArea, const TTileRefs &ARefs,
                      const TExpectedTile &AExpected, QRgb ABackground) {
    TFieldShot Shot;
    const int P = ARefs.Size;
    const QRect Tile(0, 0, P, P);
    // Two tile lengths each way keep every block tried below inside the area: with P = 24 the last
    // offset is 23, and its block ends at pixel 46 of at least 48.
    if (!AShot.rect().contains(AArea) || AArea.width() < 2 * P || AArea.height() < 2 * P) {
        Shot.Faults << QStringLiteral("the paint box (%1 x %2 device pixels) does not hold two "
                                      "cells of %3 pixels in the screenshot")
                           .arg(AArea.width())
                           .arg(AArea.height())
                           .arg(P);
        return Shot;
    }

    // 1. The grid's phase: the first place in the area where a whole block equals a tile.
    for (int OY = 0; OY < P && !Shot.GridFound; ++OY)
        for (int OX = 0; OX < P && !Shot.GridFound; ++OX)
            for (const QImage &Ref : ARefs.Tiles)
                if (Differences(AShot, AArea.left() + OX, AArea.top() + OY, Ref, Tile, 1) == 0) {
                    Shot.GridFound = true;
                    // A grid that starts inside the area is moved back by one tile, so that the
                    // cell cut by the left or top edge becomes column or row 0. With P = 24, the
                    // area at 100 and OX = 10, Origin is 86, and column 0 shows only pixels 100 to
                    // 109.
                    Shot.Origin = {AArea.left() + OX - (OX ? P : 0),
                                   AArea.top() + OY - (OY ? P : 0)};
                    break;
                }
    if (!Shot.GridFound) {
        // How near the drawing comes: the fewest differing pixels of any block against any tile,
        // over the blocks whose corners agree with the tile's.
        int64_t Best = int64_t(P) * P;
        for (int OY = 0; OY < P; ++OY)
            for (int OX = 0; OX < P; ++OX)
                for (const QImage &Ref : ARefs.Tiles) {
                    const int X = AArea.left() + OX, Y = AArea.top() + OY;
                    if (Line(AShot, Y)[X] != Line(Ref, 0)[0] ||
                        Line(AShot, Y + P - 1)[X + P - 1] != Line(Ref, P - 1)[P - 1])
                        continue;
                    // Passing the best count so far lets a worse block stop early, and the minimum
                    // discards any overshoot. If no block's corners agree with a tile, Best stays
                    // at P * P.
                    Best = std::min(Best, Differences(AShot, X, Y, Ref, Tile, Best));
                }
        Shot.Faults << QStringLiteral("no %1 x %1 block of the field equals a tile of that size; "
                                      "the nearest differs in %2 of %3 pixels")
                           .arg(P)
                           .arg(Best)
                           .arg(P * P);
        return Shot;
    }
    // The division rounds up so that a cell cut by the right edge still counts. With Origin 86, P
    // = 24 and the area's last pixel at 199, (200 - 86 + 23) / 24 gives 5 columns, the last from
    // 182 to 205.
    Shot.Columns = (AArea.right() + 1 - Shot.Origin.x() + P - 1) / P;
    Shot.Rows = (AArea.bottom() + 1 - Shot.Origin.y() + P - 1) / P;
    const auto GridRect = [&](int I, int J) {
        return QRect(Shot.Origin.x() + I * P, Shot.Origin.y() + J * P, P, P);
    };

    // 2. Every whole cell is one of the tiles.
    std::vector<int> Seen(size_t(Shot.Columns * Shot.Rows), -2); // -2: cut by the edge
    int Unknown = 0;
    QString FirstUnknown;
    for (int J = 0; J < Shot.Rows; ++J)
        for (int I = 0; I < Shot.Columns; ++I) {
            const QRect R = GridRect(I, J);
            // A cell that sticks out keeps -2 in Seen and is left to step 4.
            if (!AArea.contains(R))
                continue;
            ++Shot.FullCells;
            int &Index = Seen[size_t(J * Shot.Columns + I)];
            // From here -1 means whole but equal to no tile; a match replaces it by the tile's
            // number.
            Index = -1;
            for (int T = 0; T < 12 && Index < 0; ++T)
                if (Differences(AShot, R.left(), R.top(), ARefs.Tiles[size_t(T)], Tile, 1) == 0)
                    Index = T;
            // Unknown is raised only for a cell without a match, and the costly search for the
            // nearest tile runs only for the first of them.
            if (Index < 0 && Unknown++ == 0) {
                int64_t Nearest = int64_t(P) * P;
                for (const QImage &Ref : ARefs.Tiles)
                    Nearest = std::min(Nearest, Differences(AShot, R.left(), R.top(), Ref, Tile));
                FirstUnknown = QStringLiteral("the first at device (%1, %2) differs from the "
                                              "nearest tile in %3 of %4 pixels")
                                   .arg(R.left())
                                   .arg(R.top())
                                   .arg(Nearest)
                                   .arg(P * P);
            }
        }
    if (Unknown)
        Shot.Faults << QStringLiteral("%1 of %2 whole cells equal no tile of %3 pixels; %4")
                           .arg(Unknown)
                           .arg(Shot.FullCells)
                           .arg(P)
                           .arg(FirstUnknown);

    // 3. The cells are the field's, in order: one shift of the pattern explains them all.
    if (AExpected) {
        // The shift where every cell fits is looked for first, each try ending at its first
        // wrong cell; only when there is none is the best one counted out.
        const auto Wrong = [&](int TX, int TY, int ALimit) {
            // A result equal to ALimit means no better than the limit, not an exact count.
            int Count = 0;
            for (int J = 0; J < Shot.Rows && Count < ALimit; ++J)
                for (int I = 0; I < Shot.Columns && Count < ALimit; ++I) {
                    const int Index = Seen[size_t(J * Shot.Columns + I)];
                    // Cut cells are left out, while an unrecognised whole cell (-1) equals no tile
                    // number and counts as wrong at any shift. One such cell is enough to keep
                    // CellsKnown false.
                    Count += Index != -2 && Index != AExpected(TX + I, TY + J);
                }
            return Count;
        };
        // The first grid cell lies left of and above the middle, where cell (0, 0) is drawn
        // until the view moves by more than a few cells.
        int BestWrong = std::numeric_limits<int>::max();
        // With limit 1 only a shift with no wrong cell is accepted, and BestWrong at 0 then ends
        // all the loops. Otherwise the second round has a limit above any possible count (21 for
        // 20 whole cells), so its first try is always accepted and later ones must beat it.
        for (const int Limit : {1, Shot.FullCells + 1})
            for (int TY = -40; TY <= 8 && BestWrong; ++TY)
                for (int TX = -40; TX <= 8 && BestWrong; ++TX) {
                    const int Count = Wrong(TX, TY, std::min(Limit, BestWrong));
                    if (Count < std::min(Limit, BestWrong)) {
                        BestWrong = Count;
                        Shot.FirstCell = {TX, TY};
                    }
                }
        // FirstCell holds the best shift even when that shift is not perfect, so it may be relied
        // on only together with CellsKnown.
        Shot.CellsKnown = BestWrong == 0;
        if (!Shot.CellsKnown)
            Shot.Faults << QStringLiteral("the whole cells are not the field's cells in order: "
                                          "at best %1 of %2 show another cell's tile")
                               .arg(BestWrong)
                               .arg(Shot.FullCells);
    }

    // 4. Cells cut by the area's edge show their part of the same grid.
    int64_t CutWrong = 0;
    for (int J = 0; J < Shot.Rows; ++J)
        for (int I = 0; I < Shot.Columns; ++I) {
            if (Seen[size_t(J * Shot.Columns + I)] != -2)
                continue;
            const QRect R = GridRect(I, J);
            // The visible part is expressed in the tile's own coordinates: a cell at 86 in an area
            // from 100 leaves columns 14 to 23. It is never empty, as the grid holds only cells
            // that touch the area.
            const QRect Part = (R & AArea).translated(-R.topLeft());
            if (Shot.CellsKnown) {
                const int Want = AExpected(Shot.FirstCell.x() + I, Shot.FirstCell.y() + J);
                CutWrong += Differences(AShot, R.left(), R.top(), ARefs.Tiles[size_t(Want)], Part);
            } else {
                // Without known cells the part is compared with every tile and the smallest
                // difference taken, so this shows only that it fits some tile, not the right one.
                int64_t Nearest = int64_t(Part.width()) * Part.height();
                for (const QImage &Ref : ARefs.Tiles)
                    Nearest = std::min(Nearest, Differences(AShot, R.left(), R.top(), Ref, Part));
                CutWrong += Nearest;
            }
        }
    if (CutWrong)
        Shot.Faults << QStringLiteral("%1 device pixels of the cells cut by the paint box's edge "
                                      "differ from their tiles")
                           .arg(CutWrong);

    // 5. Only the tiles' own colours: a smoothed or blended tile shows others. Where every
    // pixel matched its tile above, this holds already.
    if (Unknown || CutWrong || !Shot.CellsKnown) {
        // Colours are compared as exact 32-bit values, so a pixel one step off in a single channel
        // already counts as foreign. Without AExpected this step is always run, because CellsKnown
        // is then false.
        std::unordered_set<uint32_t> Colours;
        for (const QImage &Ref : ARefs.Tiles)
            for (int Y = 0; Y < P; ++Y)
                Colours.insert(Line(Ref, Y), Line(Ref, Y) + P);
        int64_t Foreign = 0;
        uint32_t FirstForeign = 0;
        for (int Y = AArea.top(); Y <= AArea.bottom(); ++Y)
            for (int X = AArea.left(); X <= AArea.right(); ++X)
                if (!Colours.count(Line(AShot, Y)[X]) && Foreign++ == 0)
                    FirstForeign = Line(AShot, Y)[X];
        if (Foreign)
            Shot.Faults << QStringLiteral(
                               "%1 of %2 pixels of the paint box have colours that no tile "
                               "has (the first %3)")
                               .arg(Foreign)
                               .arg(int64_t(AArea.width()) * AArea.height())
                               .arg(Hex(FirstForeign));
    }

    // 6. Around the tiles: they may reach one device pixel beyond the area (a paint box edge
    // inside a device pixel), and the next line out is the frame, never the window's background.
    if (Shot.CellsKnown) {
        // The shot's pixels have 0xFF in the top byte, so the background needs it too or it would
        // never be found.
        const uint32_t Background = ABackground | 0xFF000000U;
        // The pixel that the grid puts at (X, Y), from the tile of its cell.
        const auto GridPixel = [&](int X, int Y) {
            // CellAt rounds down, so this also works for pixels left of or above the grid; the
            // tiles are continued outwards with the cells the field has there.
            const QPoint Cell = Shot.CellAt({X, Y}, P);
            const QRect R = Shot.CellRect(Cell, P);
            return Line(ARefs.Tiles[size_t(AExpected(Cell.x(), Cell.y()))],
                        Y - R.top())[X - R.left()];
        };
        struct TSide {
            const char *Name;
            QPoint Step; // outward
        };
        for (const TSide &Side : {TSide{"left", {-1, 0}}, TSide{"right", {1, 0}},
                                  TSide{"top", {0, -1}}, TSide{"bottom", {0, 1}}}) {
            // The line D pixels beyond the area's edge, along the edge's inner part.
            const auto LinePixels = [&](int D) {
                std::vector<QPoint> Pixels;
                const bool Vertical = Side.Step.x() != 0;
                // D = 1 is the first line outside the area: left() - 1 on one side, right() + 1 on
                // the other, as right() is still inside.
                const int Fixed = Side.Step.x() < 0   ? AArea.left() - D
                                  : Side.Step.x() > 0 ? AArea.right() + D
                                  : Side.Step.y() < 0 ? AArea.top() - D
                                                      : AArea.bottom() + D;
                const int From = Vertical ? AArea.top() : AArea.left();
                const int To = Vertical ? AArea.bottom() : AArea.right();
                for (int V = From; V <= To; ++V)
                    Pixels.push_back(Vertical ? QPoint(Fixed, V) : QPoint(V, Fixed));
                return Pixels;
            };
            // Reach counts the lines outside the area that continue the grid exactly. The count
            // ends at 3, so a reported 3 means three or more.
            int Reach = 0;
            while (Reach < 3) {
                const std::vector<QPoint> Pixels = LinePixels(Reach + 1);
                // The line is straight and the shot a rectangle, so both ends being inside means
                // that all of it is.
                if (!AShot.rect().contains(Pixels.front()) || !AShot.rect().contains(Pixels.back()))
                    break;
                // A single pixel that differs ends the reach, so a line that only partly resembles
                // the tiles is not taken for one.
                bool AllTile = true;
                for (const QPoint &Px : Pixels)
                    AllTile = AllTile && Line(AShot, Px.y())[Px.x()] == GridPixel(Px.x(), Px.y());
                if (!AllTile)
                    break;
                ++Reach;
            }
            if (Reach > 1)
                Shot.Faults << QStringLiteral("the tiles reach %1 device pixels beyond the paint "
                                              "box at the %2")
                                   .arg(Reach)
                                   .arg(Side.Name);
            // The line tested is the first that did not continue the tiles, or the fourth when
            // Reach is 3. Single background pixels count, so a gap along part of the edge is
            // reported too; pixels beyond the shot are not read and add nothing.
            int Gap = 0;
            for (const QPoint &Px : LinePixels(Reach + 1))
                Gap += AShot.rect().contains(Px) && Line(AShot, Px.y())[Px.x()] == Background;
            if (Gap)
                Shot.Faults << QStringLiteral("%1 pixels of the window's background %2 lie "
                                              "between the tiles and the frame at the %3")
                                   .arg(Gap)
                                   .arg(Hex(Background))
                                   .arg(Side.Name);
        }
    }
    return Shot;
}

} // namespace MoxScale
