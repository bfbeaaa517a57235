// The names of the game's temporary files, as tests plant them beside a target: ".~", the
// writer's process id in 8 hex digits, the random part in 16 (older versions wrote a counter in
// 8), then ".tmp".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "GameFiles.h"

namespace MoxTest {

// AValue in ADigits lower-case hex digits, leading zeros kept.
inline std::string Hex(uint64_t AValue, int ADigits) {
    std::string Text;
    for (int Shift = 4 * (ADigits - 1); Shift >= 0; Shift -= 4)
        Text += "0123456789abcdef"[(AValue >> Shift) & 0xF];
    return Text;
}

inline std::string TemporaryName(const std::string &ATarget, uint32_t AWriter, uint64_t ARandom,
                                 int ARandomDigits = 16) {
    return ATarget + ".~" + Hex(AWriter, 8) + Hex(ARandom, ARandomDigits) + ".tmp";
}

// Makes the temporary file of ATarget as a save does, with the random parts 1, 2, 3 ... in turn,
// and writes "new" into it: the name it got, or empty when none could be made.
inline std::string CreateTemporaryWithCountedNames(const std::string &ATarget) {
    uint64_t Next = 1;
    std::string Name;
    std::FILE *File = CreateTemporaryFileFor(ATarget, Name, [&] { return Next++; });
    if (File == nullptr)
        return {};
    std::fputs("new", File);
    std::fclose(File);
    return Name;
}

} // namespace MoxTest
