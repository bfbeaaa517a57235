// Where the window starts: on small screens, at high display scales, with and without a frame,
// beside panels and on a screen left of the first one, its frame stays inside the free area.
#include "WindowPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

const QPoint UsualPlace(492, 100);
const QSize UsualSize(489, 409);
const QSize Minimum(300, 160);
const QMargins NoFrame;
const QMargins Common(8, 32, 8, 8);

struct TPlaceCase {
    const char *Name;
    QRect Free; // logical pixels
    QMargins Frame;
    QSize Min;
    TWindowPlace Expected;
};

void PrintTo(const TPlaceCase &C, std::ostream *AOut) {
    *AOut << C.Name;
}

class TPlaceWindow : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(TPlaceWindow, FrameAndSize) {
    const TPlaceCase &C = GetParam();
    const TWindowPlace Got = PlaceWindow(C.Free, UsualPlace, UsualSize, C.Frame, C.Min);
    EXPECT_EQ(Got.Frame, C.Expected.Frame);
    EXPECT_EQ(Got.Client, C.Expected.Client);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TPlaceWindow,
    ::testing::Values(
        TPlaceCase{"room_enough", {0, 0, 1280, 1024}, Common, Minimum, {{492, 100}, {489, 409}}},
        // 1920 x 1080 at 300 %: 640 x 360 logical pixels.
        TPlaceCase{"300_percent_bare", {0, 0, 640, 360}, NoFrame, Minimum, {{151, 0}, {489, 360}}},
        TPlaceCase{"300_percent_framed", {0, 0, 640, 360}, Common, Minimum, {{135, 0}, {489, 320}}},
        // 1920 x 1080 at 250 % below a top panel of 27 logical pixels.
        TPlaceCase{
            "250_percent_panel", {0, 27, 768, 405}, Common, Minimum, {{263, 27}, {489, 365}}},
        // 1366 x 768 at 200 % with a thin frame, and at 150 % where only the place moves.
        TPlaceCase{"200_percent", {0, 0, 683, 384}, {1, 24, 1, 1}, Minimum, {{192, 0}, {489, 359}}},
        TPlaceCase{"150_percent", {0, 0, 910, 512}, Common, Minimum, {{405, 63}, {489, 409}}},
        // Narrower than the window: it takes the whole width.
        TPlaceCase{"narrow", {0, 0, 400, 600}, Common, Minimum, {{0, 100}, {384, 409}}},
        // A second screen left of the first.
        TPlaceCase{
            "left_screen", {-1300, 0, 1300, 768}, Common, Minimum, {{-505, 100}, {489, 409}}},
        // The layout's least is more than the screen holds: the corner stays reachable.
        TPlaceCase{"below_minimum", {0, 0, 400, 200}, Common, {300, 250}, {{0, 0}, {384, 250}}}),
    [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// Every common screen at every common scale and frame: the frame lies in the free area, and the
// window keeps its usual size unless it fills the free area in that direction.
TEST(PlaceWindow, InsideTheFreeAreaAtEveryScale) {
    const QSize Screens[] = {{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}, {800, 600}};
    const double Scales[] = {1, 1.25, 1.5, 1.75, 2, 2.5, 3};
    const QMargins Frames[] = {NoFrame, Common, {2, 40, 2, 2}};
    // About the least the game's layout allows (18 x 118), which all of these hold.
    const QSize Least(20, 120);
    for (const QSize Screen : Screens)
        for (const double Scale : Scales)
            for (const QMargins &Frame : Frames) {
                // A panel across the top, as GNOME has.
                const QRect Free(0, int(std::lround(32 / Scale)), int(Screen.width() / Scale),
                                 int(Screen.height() / Scale) - int(std::lround(32 / Scale)));
                const TWindowPlace Got = PlaceWindow(Free, UsualPlace, UsualSize, Frame, Least);
                const QRect Outer = QRect(Got.Frame, Got.Client)
                                        .marginsAdded(QMargins(0, 0, Frame.left() + Frame.right(),
                                                               Frame.top() + Frame.bottom()));
                const std::string Where =
                    std::to_string(Screen.width()) + "x" + std::to_string(Screen.height()) +
                    " at " + std::to_string(Scale) + ", frame top " + std::to_string(Frame.top());
                EXPECT_TRUE(Free.contains(Outer)) << Where;
                EXPECT_TRUE(Got.Client.width() == UsualSize.width() ||
                            Outer.width() == Free.width())
                    << Where;
                EXPECT_TRUE(Got.Client.height() == UsualSize.height() ||
                            Outer.height() == Free.height())
                    << Where;
            }
}

} // namespace
