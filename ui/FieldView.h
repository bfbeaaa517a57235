// The field view's arithmetic: which cell is drawn where, which cell lies under a pixel, which
// of the twelve tiles a cell shows, and the pointer's press, drag and release. Plain numbers only,
// so it is tested without a widget.
#pragma once

#include "BombMatrix.h"
#include "TileSets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// View sums are done in 64 bits; the 32-bit offsets and positions saturate at their limits.
inline int32_t Saturate(int64_t AValue) {
    return static_cast<int32_t>(std::clamp<int64_t>(AValue, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Division toward minus infinity; C++'s / truncates toward zero.
inline int64_t FloorDiv(int64_t A, int64_t B) {
    const int64_t Q = A / B;
    return (A % B != 0 && (A < 0) != (B < 0)) ? Q - 1 : Q;
}

struct TCellPos {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TCellPos &) const = default;
};

struct TPixelPos {
    int64_t X = 0;
    int64_t Y = 0;
    bool operator==(const TPixelPos &) const = default;
};

// One view of the field: the grid pitch S, the paint box's size W x H and the view offsets, all
// in pixels. div and mod below truncate toward zero, as the offsets are split that way.
//
// The window's view counts in device pixels, with the pitch P = round(S x ratio): at a display
// scale other than 1 every cell is then a whole P x P tile and the cells lie exactly P device
// pixels apart wherever a drag leaves them. At ratio 1 device and logical pixels are the same.
struct TFieldView {
    int32_t CellSize = MoxTiles::StartSize; // S, always positive
    int32_t Width = 0;                      // W
    int32_t Height = 0;                     // H
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;

    // NC and NR: the whole cells across and down the paint box.
    int64_t Columns() const { return Width / CellSize; }
    int64_t Rows() const { return Height / CellSize; }

    // The top-left pixel of the cell: S x (cell + NC div 2) - offset.
    TPixelPos PixelOf(TCellPos ACell) const {
        return {int64_t(CellSize) * (ACell.X + Columns() / 2) - OffsetX,
                int64_t(CellSize) * (ACell.Y + Rows() / 2) - OffsetY};
    }

    // The cell drawn under a pixel of the paint box, which may lie outside it while the pointer
    // is captured: floor((pixel + offset) / S) - NC div 2.
    TCellPos CellAt(int64_t APixelX, int64_t APixelY) const {
        return {Saturate(FloorDiv(APixelX + OffsetX, CellSize) - Columns() / 2),
                Saturate(FloorDiv(APixelY + OffsetY, CellSize) - Rows() / 2)};
    }

    // The view position in whole cells, the cell in the centre column and row: offset div S.
    TCellPos WholeCells() const { return {OffsetX / CellSize, OffsetY / CellSize}; }
    // What the whole cells leave of the offsets, with their signs: offset mod S.
    TCellPos PartCell() const { return {OffsetX % CellSize, OffsetY % CellSize}; }

    // The tile pitch in device pixels for tiles of ASize logical pixels.
    static int32_t DevicePitch(int32_t ASize, double ARatio) {
        return Saturate(std::max<int64_t>(1, int64_t(std::floor(ASize * ARatio + 0.5))));
    }

    // Where a logical coordinate of the window lies in device pixels, rounded as Qt rounds the
    // edges of the area that it lets a widget paint: every edge of the paint box is found so.
    static int64_t DeviceEdge(int64_t ALogical, double ARatio) {
        return int64_t(std::floor(double(ALogical) * ARatio + 0.5));
    }

    // The device pixel of the paint box under the pointer, which Qt reports ALocal logical pixels
    // from the box's left (or top) edge, the box standing AOrigin logical pixels inside its
    // window. The floor, never the nearest: a rounded pixel puts the right half of a cell's last
    // device pixel into the next cell. The pointer comes from a whole device pixel divided by the
    // ratio; the small allowance takes back what that division lost.
    static int64_t PointerPixel(double ALocal, int64_t AOrigin, double ARatio) {
        const double Device = (ALocal + double(AOrigin)) * ARatio;
        return int64_t(std::floor(Device + 1.0 / 4096)) - DeviceEdge(AOrigin, ARatio);
    }

    // Calls ADraw(X, Y, CellX, CellY) for every cell a paint draws, in the order it draws them:
    // columns -1 to NC + 1 from left to right, each from row -1 to NR + 1. The outer columns and
    // rows may lie wholly outside the box; they are drawn all the same, so their cells exist.
    template <class F> void ForEachDrawnCell(F ADraw) const {
        const int64_t S = CellSize;
        const int64_t NC = Columns();
        const int64_t NR = Rows();
        const int64_t BX = NC / 2 - OffsetX / S;
        const int64_t BY = NR / 2 - OffsetY / S;
        const int64_t RX = OffsetX % S;
        const int64_t RY = OffsetY % S;
        for (int64_t I = -1; I <= NC + 1; ++I)
            for (int64_t J = -1; J <= NR + 1; ++J)
                ADraw(int32_t(S * I - RX), int32_t(S * J - RY), int32_t(I - BX), int32_t(J - BY));
    }
};

// The pointer on the field: a press, the moves of a drag and the release, in device pixels.
// Nothing resets it: it starts idle after a drag and keeps its last state across games.
struct TPointer {
    bool MouseDown = false; // a button went down on the paint box and has not come up yet
    bool IsClick = false;   // no move was reported since that press
    int32_t LastX = 0;      // the pointer at the press or at the last move of the drag
    int32_t LastY = 0;

    // Any button: the press starts afresh, also while another button is held.
    void Press(int32_t X, int32_t Y) {
        LastX = X;
        LastY = Y;
        IsClick = true;
        MouseDown = true;
    }

    // A move report. With a button down every report drags, also one to the same pixel (no dead
    // zone), and the result is how far the view offsets move: the field follows the pointer.
    // Without a button down nothing happens.
    std::optional<TPixelPos> Move(int32_t X, int32_t Y) {
        if (!MouseDown)
            return std::nullopt;
        IsClick = false;
        const TPixelPos Shift{int64_t(LastX) - X, int64_t(LastY) - Y};
        LastX = X;
        LastY = Y;
        return Shift;
    }

    // Any release ends the press first of all, so a failing click leaves none pending. True for a
    // click, false for the end of a drag; a release without a press takes the branch that the
    // last press or drag left.
    bool Release() {
        MouseDown = false;
        return IsClick;
    }
};

// The tiles by index: 0 to 8 show an open cell without a bomb and that many bombs around it.
enum TTile : int {
    TileOpenedBomb = 9, // an open cell whose content is not empty
    TileCovered = 10,   // any state but open and flagged
    TileFlagged = 11,   // whatever the content
    TileCount = 12,
};

// The tile of a cell byte. The state decides before the content, so a covered or flagged bomb
// does not show. ACountBombs() is asked only for an open cell without a bomb: counting reads,
// and so generates, the eight neighbours.
template <class F> int TileIndex(uint8_t ACell, F ACountBombs) {
    const uint8_t State = ACell & TBombMatrix::StateMask;
    if (State == TBombMatrix::CellOpen)
        return (ACell & TBombMatrix::ContentMask) == TBombMatrix::CellEmpty ? ACountBombs()
                                                                            : TileOpenedBomb;
    return State == TBombMatrix::CellFlagged ? TileFlagged : TileCovered;
}

// Calls ADraw(X, Y, Tile) for every cell a paint of AView draws, in ForEachDrawnCell's order,
// with the tile TileIndex gives its byte. The same as GetCell and CountBombs for each cell, and
// reading the same cells in the same order, so that a paint makes the same cells: only the
// repeated reads are left out. Each cell byte is kept from its first read while its column and
// the two beside it are drawn, so an open field costs one read per cell instead of ten (at 16 px
// at 4K the reads were a quarter of the repaint).
template <class F> void ForEachDrawnTile(const TFieldView &AView, TBombMatrix &AMatrix, F ADraw) {
    const int64_t S = AView.CellSize;
    const int64_t NC = AView.Columns();
    const int64_t NR = AView.Rows();
    const int64_t BX = NC / 2 - AView.OffsetX / S;
    const int64_t BY = NR / 2 - AView.OffsetY / S;
    const int64_t RX = AView.OffsetX % S;
    const int64_t RY = AView.OffsetY % S;
    // Three columns of bytes, rows -2 to NR + 2; -1 while a cell has not been read.
    const int64_t Height = NR + 5;
    std::vector<int16_t> Bytes(size_t(3 * Height), -1);
    int16_t *Columns[3] = {Bytes.data(), Bytes.data() + Height, Bytes.data() + 2 * Height};
    for (int64_t I = -1; I <= NC + 1; ++I) {
        // Columns[K] holds column I - 1 + K: the one that held column I - 2 now takes I + 1.
        if (I > -1) {
            int16_t *Gone = Columns[0];
            Columns[0] = Columns[1];
            Columns[1] = Columns[2];
            Columns[2] = Gone;
            std::fill(Gone, Gone + Height, int16_t(-1));
        }
        const auto Read = [&](int K, int64_t J) {
            int16_t &Byte = Columns[K][J + 2];
            if (Byte < 0)
                Byte = AMatrix.GetCell(int32_t(I - 1 + K - BX), int32_t(J - BY));
            return uint8_t(Byte);
        };
        for (int64_t J = -1; J <= NR + 1; ++J) {
            const int Tile = TileIndex(Read(1, J), [&] {
                // CountBombs' block: column outer, row inner, both ascending.
                int32_t Count = 0;
                for (int K = 0; K < 3; ++K)
                    for (int64_t Row = J - 1; Row <= J + 1; ++Row)
                        Count += (Read(K, Row) & TBombMatrix::ContentMask) == TBombMatrix::CellBomb;
                return Count;
            });
            ADraw(int32_t(S * I - RX), int32_t(S * J - RY), Tile);
        }
    }
}
