// The window's strips at every height: the tool strip and the banner keep their 48 pixels.
#include "UiFixture.h"

#include <QApplication>

class TLayoutHeights : public TWindowTest, public ::testing::WithParamInterface<bool> {};

// From the layout's height down to a field of one cell of the smallest size, and below, with the
// scroll bars shown or hidden.
TEST_P(TLayoutHeights, BothStripsKeepTheir48PixelsAtEveryHeight) {
    const bool Bars = GetParam();
    auto F = NewForm();
    F->CheckBox1->setChecked(Bars);
    for (int Height = 409; Height >= 100; --Height) {
        SCOPED_TRACE(Height);
        F->resize(489, Height);
        QApplication::processEvents();
        ASSERT_EQ(F->ScrollBar2->isVisible(), Bars);
        EXPECT_EQ(F->Panel1->geometry(), QRect(0, 0, F->width(), 48));
        EXPECT_EQ(F->Panel6->geometry(), QRect(0, F->height() - 48, F->width(), 48));
        EXPECT_EQ(F->Image1->height(), 48);
        EXPECT_EQ(F->Panel2->geometry().bottom(), F->height() - 49);
        // The field gets whatever is left, down to its sunken border alone.
        EXPECT_EQ(F->Panel3->geometry().top(), 48);
        EXPECT_EQ(F->PaintBox1->height(), std::max(0, F->height() - 48 - 48 - 18 - 4));
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(FReports.empty());
}

INSTANTIATE_TEST_SUITE_P(Bars, TLayoutHeights, ::testing::Bool(),
                         [](const auto &AInfo) { return AInfo.param ? "Shown" : "Hidden"; });
