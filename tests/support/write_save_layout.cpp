// Writes the layout of the two game files (SaveLayout.h) as bash assignments into <file>, for the
// shell tests: tests/e2e/e2e_lib.sh sources it. The test support.save_layout writes it before
// every script's test, so that the scripts follow the layout whenever it changes.
#include <cstdio>
#include <fstream>
#include <string>

#include "SaveLayout.h"

namespace {

// AText in single quotes, as bash reads it back unchanged.
std::string Quoted(const std::string &AText) {
    std::string Out = "'";
    for (const char C : AText)
        Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Out + "'";
}

std::string Entry(const MoxSave::TField &AField) {
    return " [" + Quoted(AField.Name) + "]=\"" + std::to_string(AField.Offset) + ' ' +
           std::to_string(AField.Size) + '"';
}

} // namespace

int main(int AArgc, char **AArgv) {
    if (AArgc != 2) {
        std::fprintf(stderr, "usage: write_save_layout FILE\n");
        return 2;
    }
    std::string Fields;
    for (const MoxSave::TField &F : MoxSave::Header)
        Fields += Entry(F);
    Fields += Entry(MoxSave::HighScoreField);
    // Binary, so that a Windows build writes the lines with LF alone, as bash wants them.
    std::ofstream Out(AArgv[1], std::ios::binary | std::ios::trunc);
    Out << "# The layout of save.sav and hscore.sav, written by write_save_layout from "
           "SaveLayout.h.\n"
        << "SAVE_MAGIC=" << Quoted(std::string(MoxSave::Magic, MoxSave::MagicField.Size)) << '\n'
        << "SAVE_VERSION=" << MoxSave::Version << '\n'
        << "SAVE_HEADER_SIZE=" << MoxSave::HeaderSize << '\n'
        << "SAVE_HIGH_SCORE_SIZE=" << MoxSave::HighScoreSize << '\n'
        << "declare -gA SAVE_FIELDS=(" << Fields << " )\n";
    if (!Out.flush()) {
        std::fprintf(stderr, "write_save_layout: cannot write %s\n", AArgv[1]);
        return 1;
    }
    return 0;
}
