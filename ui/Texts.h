// The words the window writes for the player, German as the whole window speaks: each text is
// here once and named once by its test (tests/ui/test_texts.cpp, the info box in
// tests/homepage), so that changing one is one edit. The fixed words of the tool strip (its
// labels, buttons and the items of its two boxes) stay in Mox_Main.ui, where the layout places
// them and no code writes them. The messages of the model's errors are in model/Errors.h.
#pragma once

#include <QString>
#include <cstdint>

namespace MoxTexts {

// The window's title, also that of its boxes and the start of the game's lines on standard error.
inline constexpr char Title[] = "Mox - Sprengflur";

// The read-outs of the tool strip.
QString Points(int64_t APoints);
QString HighScore(int64_t APoints);
QString OpenCells(int64_t ACount);
// ADensity is the text of the density box.
QString Bombs(const QString &ADensity);

// The one line on standard error when no display can be opened, naming what DISPLAY and
// WAYLAND_DISPLAY held (empty: not set); German for the player, English for a search.
QString NoDisplay(const char *ADisplay, const char *AWaylandDisplay);
// The same without the names, for when even that line cannot be made (memory ran out).
inline constexpr char NoDisplayShort[] = "Kein Bildschirm erreichbar / no display to open";

// The info box: the game's name, version and system, rights, homepage and contact, five lines
// joined by CR LF.
QString Info();

} // namespace MoxTexts
