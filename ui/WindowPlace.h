// Where the window starts: its usual place and size where the screen's free area has room for
// them, moved and made smaller where it has not, its frame always inside that area. The
// arithmetic is plain rectangles, so it is tested without a screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <utility>

class QWidget;

struct TWindowPlace {
    QPoint Frame; // the frame's top-left corner on the screen
    QSize Client; // the window inside its frame
    bool operator==(const TWindowPlace &) const = default;
};

// AFree is the screen's free area (without panels and docks), AFrame the widths of the frame
// the window manager puts around the window; AUsualPlace is where the frame's corner goes and
// AUsualSize the window's size when there is room. The window never becomes smaller than
// AMinimum, the least its layout allows; where even that does not fit, it starts at the free
// area's top-left corner, so that its title bar and tool bar can be reached. All in the
// screen's logical pixels.
inline TWindowPlace PlaceWindow(const QRect &AFree, QPoint AUsualPlace, QSize AUsualSize,
                                const QMargins &AFrame, QSize AMinimum) {
    const auto Fit = [](int AFreeStart, int AFreeLength, int AUsualStart, int AUsualLength,
                        int AFrameBefore, int AFrameAfter, int AMinimumLength) {
        const int Length = std::max(
            AMinimumLength, std::min(AUsualLength, AFreeLength - AFrameBefore - AFrameAfter));
        const int Outer = Length + AFrameBefore + AFrameAfter;
        const int Start =
            std::max(AFreeStart, std::min(AUsualStart, AFreeStart + AFreeLength - Outer));
        return std::pair{Start, Length};
    };
    const auto [X, Width] = Fit(AFree.left(), AFree.width(), AUsualPlace.x(), AUsualSize.width(),
                                AFrame.left(), AFrame.right(), AMinimum.width());
    const auto [Y, Height] = Fit(AFree.top(), AFree.height(), AUsualPlace.y(), AUsualSize.height(),
                                 AFrame.top(), AFrame.bottom(), AMinimum.height());
    return {QPoint(X, Y), QSize(Width, Height)};
}

// Places the top-level AWindow, not yet shown, by PlaceWindow on its screen. Its frame is not
// known before the window manager has put one around it: until then there is room for a
// common one, and at the first paint, when the frame is known, it is placed once more with
// the frame it has.
void StartOnScreen(QWidget &AWindow, QPoint AUsualPlace);
