// The view arithmetic, the tile choice and the pointer's state on their own, without a widget:
// the worked examples of the field view as one table.
#include "FieldView.h"
#include "ModelBytes.h"
#include "Platform.h"
#include "SaveFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct TDrawn {
    int32_t X, Y, CellX, CellY;
    bool operator==(const TDrawn &) const = default;
};

std::vector<TDrawn> DrawnCells(const TFieldView &AView) {
    std::vector<TDrawn> Drawn;
    AView.ForEachDrawnCell([&](int32_t X, int32_t Y, int32_t CX, int32_t CY) {
        Drawn.push_back({X, Y, CX, CY});
    });
    return Drawn;
}

void PrintTo(const TDrawn &A, std::ostream *AOut) {
    *AOut << "(" << A.X << ", " << A.Y << ") cell (" << A.CellX << ", " << A.CellY << ")";
}

struct TExample {
    const char *Name;
    TFieldView View;
    int64_t Columns, Rows;
    TDrawn First, Last;   // the first and the last cell a paint draws
    int64_t PixelX;       // a pixel column of the box ...
    int32_t CellAtX;      // ... and the cell drawn there
    TCellPos Whole, Part; // the offsets split as a drag end splits them
};

// clang-format off
const TExample Examples[] = {
    {"layout's box, offsets 0: cell (0, 0) at (224, 128), cells -8 to 8 by -5 to 6",
     {32, 472, 291, 0, 0}, 14, 9, {-32, -32, -8, -5}, {480, 320, 8, 6}, 224, 0, {0, 0}, {0, 0}},
    {"OX -10: column -1 shows its right 10 pixels; x 5 lies in floor(-5 / 32) - 7",
     {32, 472, 291, -10, 0}, 14, 9, {-22, -32, -8, -5}, {490, 320, 8, 6}, 5, -8, {0, 0}, {-10, 0}},
    {"OX 40: column -1 (cell -7) wholly left at -40, column 0 (cell -6) from -8",
     {32, 472, 291, 40, 0}, 14, 9, {-40, -32, -7, -5}, {472, 320, 9, 6}, 0, -6, {1, 0}, {8, 0}},
    {"OX -40: -40 div 32 = -1 and -40 mod 32 = -8",
     {32, 472, 291, -40, -40}, 14, 9, {-24, -24, -9, -6}, {488, 328, 7, 5}, 0, -9, {-1, -1}, {-8, -8}},
    {"a box narrower and lower than one cell still draws columns and rows -1 to 1",
     {64, 50, 0, 0, 0}, 0, 0, {-64, -64, -1, -1}, {64, 64, 1, 1}, 49, 0, {0, 0}, {0, 0}},
    {"a box of width 0",
     {16, 0, 16, 0, 0}, 0, 1, {-16, -16, -1, -1}, {16, 32, 1, 2}, 0, 0, {0, 0}, {0, 0}},
    {"OX 320 at 64: the view keeps its pixels, cell 5 in the centre column",
     {64, 472, 291, 320, 0}, 7, 4, {-64, -64, 1, -3}, {512, 320, 10, 3}, 3 * 64, 5, {5, 0}, {0, 0}},
    {"both remainders at 48",
     {48, 485, 291, 37, -45}, 10, 6, {-85, -3, -6, -4}, {491, 381, 6, 4}, 0, -5, {0, 0}, {37, -45}},
};
// clang-format on

} // namespace

TEST(TFieldView, WorkedExamples) {
    for (const TExample &C : Examples) {
        SCOPED_TRACE(C.Name);
        const TFieldView &V = C.View;
        EXPECT_EQ(V.Columns(), C.Columns);
        EXPECT_EQ(V.Rows(), C.Rows);
        const std::vector<TDrawn> Drawn = DrawnCells(V);
        ASSERT_EQ(Drawn.size(), size_t((C.Columns + 3) * (C.Rows + 3)));
        EXPECT_EQ(Drawn.front(), C.First);
        EXPECT_EQ(Drawn.back(), C.Last);
        EXPECT_EQ(V.CellAt(C.PixelX, 0).X, C.CellAtX);
        EXPECT_EQ(V.WholeCells(), C.Whole);
        EXPECT_EQ(V.PartCell(), C.Part);
        // The centre column holds the whole-cell position.
        EXPECT_EQ(V.CellAt(V.PixelOf(C.Whole).X, 0).X, C.Whole.X);
        // Column by column, each from top to bottom; every drawn cell lies where PixelOf puts it
        // and covers exactly its S x S pixels.
        for (size_t I = 0; I < Drawn.size(); ++I) {
            const TDrawn &D = Drawn[I];
            const size_t Down = size_t(C.Rows + 3);
            EXPECT_EQ(D.CellX, C.First.CellX + int32_t(I / Down));
            EXPECT_EQ(D.CellY, C.First.CellY + int32_t(I % Down));
            EXPECT_EQ(V.PixelOf({D.CellX, D.CellY}), (TPixelPos{D.X, D.Y}));
            EXPECT_EQ(V.CellAt(D.X, D.Y), (TCellPos{D.CellX, D.CellY}));
            EXPECT_EQ(V.CellAt(D.X + V.CellSize - 1, D.Y + V.CellSize - 1),
                      (TCellPos{D.CellX, D.CellY}));
        }
    }
}

// Offsets at the 32-bit limits: no sum overflows (the sanitizer build checks), and a pixel far
// beyond the field saturates.
TEST(TFieldView, OffsetsAtTheLimitsStayWithinRange) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    for (int32_t Offset : {Max, Min}) {
        SCOPED_TRACE(Offset);
        const TFieldView View{16, 3840, 2160, Offset, Offset};
        const std::vector<TDrawn> Drawn = DrawnCells(View);
        EXPECT_EQ(Drawn.front().CellX, int32_t(Offset / 16 - 120 - 1));
        EXPECT_EQ(View.CellAt(0, 0).X, int32_t(FloorDiv(Offset, 16) - 120));
        EXPECT_EQ(View.CellAt(Offset, Offset).X, int32_t(FloorDiv(2 * int64_t(Offset), 16) - 120));
    }
    const TFieldView Edge{16, 32, 32, Max, Min};
    EXPECT_EQ(Edge.CellAt(Max, Min), (TCellPos{Max / 8 - 1, Min / 8 - 1}));
    EXPECT_EQ(Edge.CellAt(int64_t(1) << 40, -(int64_t(1) << 40)), (TCellPos{Max, Min}));
    EXPECT_EQ(Saturate(int64_t(Max) * 64), Max);
    EXPECT_EQ(Saturate(int64_t(Min) * 64), Min);
    EXPECT_EQ(FloorDiv(-1, 32), -1);
    EXPECT_EQ(FloorDiv(-32, 32), -1);
    EXPECT_EQ(FloorDiv(-33, 32), -2);
    EXPECT_EQ(FloorDiv(31, 32), 0);
}

TEST(TileIndex, EachCellByteShowsItsTileAndOnlyOpenEmptyCellsAreCounted) {
    struct {
        uint8_t Cell;
        int Tile;
    } const Cases[] = {
        {0x00, 5}, // open, no bomb: the count
        {0x01, TileOpenedBomb},
        {0x02, TileOpenedBomb},
        {0x0F, TileOpenedBomb},
        {0x10, TileCovered},
        {0x11, TileCovered},
        {0x30, TileCovered},
        {0x40, TileCovered},
        {0xF1, TileCovered},
        {0x20, TileFlagged},
        {0x21, TileFlagged},
        {0x2F, TileFlagged},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(int(C.Cell));
        int Counted = 0;
        EXPECT_EQ(TileIndex(C.Cell, [&] { return ++Counted, 5; }), C.Tile);
        EXPECT_EQ(Counted, C.Cell == 0x00 ? 1 : 0);
    }
    for (int Bombs = 0; Bombs <= 8; ++Bombs)
        EXPECT_EQ(TileIndex(TBombMatrix::CellOpen, [&] { return Bombs; }), Bombs);
    EXPECT_EQ(int(TileCount), 12);
}

// The device pixel under the pointer at a display scale: Qt reports a device pixel p as the
// logical position p / ratio inside the window, less the box's own logical place. The first
// and the last device pixel of a cell both lie in that cell, whatever the scale and wherever
// the box stands; rounding instead of the floor moves the last ones into the next cell.
TEST(TFieldView, ThePointersDevicePixelIsTheFloorAtEveryScale) {
    struct {
        double Ratio;
        int32_t Size, Pitch;
    } const Scales[] = {{1, 32, 32},    {1.25, 16, 20}, {1.25, 24, 30}, {1.5, 32, 48},
                        {1.75, 48, 84}, {2, 24, 48},    {2.5, 64, 160}, {3, 16, 48}};
    for (const auto &C : Scales) {
        SCOPED_TRACE(C.Ratio);
        EXPECT_EQ(TFieldView::DevicePitch(C.Size, C.Ratio), C.Pitch);
        for (int64_t Origin : {0, 2, 3, 50, 51}) {
            const int64_t Edge = TFieldView::DeviceEdge(Origin, C.Ratio);
            for (int64_t Cell = -3; Cell <= 40; ++Cell)
                for (int64_t Pixel : {Cell * C.Pitch, Cell * C.Pitch + C.Pitch - 1}) {
                    const double Local = double(Edge + Pixel) / C.Ratio - double(Origin);
                    const int64_t Found = TFieldView::PointerPixel(Local, Origin, C.Ratio);
                    ASSERT_EQ(Found, Pixel) << "origin " << Origin << " cell " << Cell;
                    ASSERT_EQ(FloorDiv(Found, C.Pitch), Cell);
                }
        }
    }
    // Part of a device pixel stays in that pixel; the edges round as Qt rounds them.
    EXPECT_EQ(TFieldView::PointerPixel(10.9, 0, 1), 10);
    EXPECT_EQ(TFieldView::PointerPixel(-0.2, 0, 1), -1);
    EXPECT_EQ(TFieldView::PointerPixel(0.7, 0, 1.5), 1); // 1.05 device pixels
    EXPECT_EQ(TFieldView::DeviceEdge(2, 1.25), 3);       // 2.5
    EXPECT_EQ(TFieldView::DeviceEdge(50, 1.25), 63);     // 62.5
    EXPECT_EQ(TFieldView::DeviceEdge(3, 1.5), 5);        // 4.5
}

// Press, move and release on their own: each row is a sequence of events from a fresh pointer,
// with the state after it and the shift of the view that its last move reported.
TEST(TPointer, PressMoveAndReleaseCases) {
    enum TKind { Press, Move, Release };
    struct TEvent {
        TKind Kind;
        int32_t X = 0, Y = 0;
    };
    struct {
        const char *Name;
        std::vector<TEvent> Events;
        bool MouseDown, IsClick;
        std::optional<TPixelPos> LastShift; // of the last move, if any moved
        std::optional<bool> Released;       // what the last release said: click or drag end
        int32_t LastX, LastY;
    } const Cases[] = {
        // A case to a row or two: clang-format would give every field a line of its own.
        // clang-format off
        {"a press and a release is a click", {{Press, 5, 6}, {Release, 5, 6}}, false, true,
         std::nullopt, true, 5, 6},
        {"one move at the same pixel makes it a drag",
         {{Press, 5, 6}, {Move, 5, 6}, {Release, 5, 6}}, false, false, TPixelPos{0, 0}, false,
         5, 6},
        {"the view follows the pointer: right by 10 lowers the offset by 10",
         {{Press, 100, 100}, {Move, 110, 97}}, true, false, TPixelPos{-10, 3}, std::nullopt,
         110, 97},
        {"each move counts from the last one", {{Press, 0, 0}, {Move, -7, 4}, {Move, -9, 9}},
         true, false, TPixelPos{2, -5}, std::nullopt, -9, 9},
        {"moves without a press do nothing", {{Move, 3, 4}}, false, false, std::nullopt,
         std::nullopt, 0, 0},
        {"moves after a release do nothing", {{Press, 1, 1}, {Release, 1, 1}, {Move, 9, 9}},
         false, true, std::nullopt, true, 1, 1},
        {"a second press starts afresh", {{Press, 1, 1}, {Move, 4, 4}, {Press, 8, 8}}, true,
         true, TPixelPos{-3, -3}, std::nullopt, 8, 8},
        {"a release without a press ends a drag when the last one was a drag",
         {{Press, 1, 1}, {Move, 2, 2}, {Release, 2, 2}, {Release, 5, 5}}, false, false,
         TPixelPos{-1, -1}, false, 2, 2},
        {"and clicks again after a click", {{Press, 1, 1}, {Release, 1, 1}, {Release, 5, 5}},
         false, true, std::nullopt, true, 1, 1},
        {"a move across the whole 32-bit range: the shift is 64-bit",
         {{Press, std::numeric_limits<int32_t>::max(), 0},
          {Move, std::numeric_limits<int32_t>::min(), 0}},
         true, false, TPixelPos{int64_t(0xFFFFFFFF), 0}, std::nullopt,
         std::numeric_limits<int32_t>::min(), 0},
    };
    // clang-format on
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TPointer Pointer;
        std::optional<TPixelPos> Shift;
        std::optional<bool> Released;
        for (const TEvent &E : C.Events)
            switch (E.Kind) {
            case Press:
                Pointer.Press(E.X, E.Y);
                break;
            case Move:
                if (const auto S = Pointer.Move(E.X, E.Y))
                    Shift = S;
                break;
            case Release:
                Released = Pointer.Release();
                break;
            }
        EXPECT_EQ(Pointer.MouseDown, C.MouseDown);
        EXPECT_EQ(Pointer.IsClick, C.IsClick);
        EXPECT_EQ(Shift, C.LastShift);
        EXPECT_EQ(Released, C.Released);
        EXPECT_EQ(Pointer.LastX, C.LastX);
        EXPECT_EQ(Pointer.LastY, C.LastY);
    }
}

// The paint's tiles, read once per cell, against GetCell and CountBombs cell by cell: the same
// tiles, and the same cells made (the views reach beyond the stored cells, so painting grows the
// field), on a stored field of every cell byte.
TEST(ForEachDrawnTile, GivesTheTilesAndMakesTheCellsThatReadingCellByCellDoes) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    const struct {
        const char *Name;
        TFieldView View;
        bool Grows; // the view reaches beyond the stored cells
    } Cases[] = {
        {"the origin", {16, 200, 120, 0, 0}, false},
        {"part cells, offsets below zero", {24, 190, 101, -37, -250}, false},
        {"off the stored cells", {32, 300, 64, 40 * 32 + 5, -11 * 32}, true},
        {"beyond the index limit", {16, 32, 32, Max, Min}, false},
    };
    const uint8_t Bytes[] = {0x00, 0x00, 0x00, 0x01, 0x10, 0x11, 0x20, 0x21};
    std::mt19937 Random(3);
    std::string Cells(2000, '\0');
    for (char &Cell : Cells)
        Cell = char(Bytes[Random() % 8]);
    const std::string Game = MoxTest::SaveBytes(MoxTest::TSaveHeader{}, Cells);
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::pair<TDrawn, int>> ByCell, Once;
        SetTickCountForTesting(7);
        TBombMatrix Each(5, 0);
        MoxTest::LoadBytes(Each, Game);
        C.View.ForEachDrawnCell([&](int32_t X, int32_t Y, int32_t CX, int32_t CY) {
            const int Tile =
                TileIndex(Each.GetCell(CX, CY), [&] { return Each.CountBombs(CX, CY); });
            ByCell.push_back({{X, Y, 0, 0}, Tile});
        });
        SetTickCountForTesting(7);
        TBombMatrix Read(5, 0);
        MoxTest::LoadBytes(Read, Game);
        ForEachDrawnTile(C.View, Read, [&](int32_t X, int32_t Y, int Tile) {
            Once.push_back({{X, Y, 0, 0}, Tile});
        });
        SetTickCountForTesting(std::nullopt);
        EXPECT_EQ(Once, ByCell);
        EXPECT_EQ(Read.GetCellCount(), Each.GetCellCount());
        EXPECT_EQ(Each.GetCellCount() > int64_t(Cells.size()), C.Grows);
        EXPECT_EQ(MoxTest::SaveBytes(Read), MoxTest::SaveBytes(Each));
    }
}
