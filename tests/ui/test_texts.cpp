// The words of the window, each named here once: the other tests take them from Texts.h. The
// info box's text is tested in tests/homepage beside the site it names.
#include "Texts.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>

TEST(WindowTexts, TheTitleAndTheReadOuts) {
    EXPECT_STREQ(MoxTexts::Title, "Mox - Sprengflur");
    struct {
        QString Got;
        const char *Expected;
    } const Cases[] = {
        {MoxTexts::Points(0), "Punkte: 0"},
        {MoxTexts::Points(-12), "Punkte: -12"},
        {MoxTexts::HighScore(INT64_MAX), "HScore: 9223372036854775807"},
        {MoxTexts::OpenCells(1234567), "Offen: 1234567"},
        {MoxTexts::Bombs(QStringLiteral("Standard")), "Bomben: Standard"},
        {MoxTexts::Bombs(QStringLiteral("Weniger")), "Bomben: Weniger"},
        {MoxTexts::NoDisplay(":1", nullptr), "Kein Bildschirm erreichbar, das Spiel braucht eine "
                                             "grafische Sitzung / no display to open "
                                             "(DISPLAY=:1, WAYLAND_DISPLAY=(leer/unset))"},
        {MoxTexts::NoDisplay("", "wayland-0"), "Kein Bildschirm erreichbar, das Spiel braucht eine "
                                               "grafische Sitzung / no display to open "
                                               "(DISPLAY=(leer/unset), WAYLAND_DISPLAY=wayland-0)"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(C.Got, QString::fromUtf8(C.Expected));
}
