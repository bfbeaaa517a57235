// The games of the killed-save test: ~50 MB each, game i told apart by its points and by
// stamps spread over its cells, so a file that mixes two games or ends early never matches one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "Scratch.h"

namespace MoxTest {

constexpr int64_t KilledSaveCells = 50 * 1000 * 1000;

// All six cell bytes in a pattern of prime length, made by doubling so it costs milliseconds.
inline const std::string &KilledSaveBase() {
    static const std::string Cells = [] {
        static const char Values[6] = {0x00, 0x01, 0x10, 0x11, 0x20, 0x21};
        std::string Out;
        Out.reserve(size_t(KilledSaveCells));
        for (int I = 0; I < 251; ++I)
            Out.push_back(Values[(I * I + 3 * I) % 6]);
        while (Out.size() < size_t(KilledSaveCells))
            Out.append(Out, 0, std::min(Out.size(), size_t(KilledSaveCells) - Out.size()));
        return Out;
    }();
    return Cells;
}

inline std::string KilledSaveHeader(int64_t AIteration) {
    TSaveHeader Header;
    Header.Points = AIteration;
    Header.FlagCount = int32_t(AIteration % 1000);
    Header.OpenCount = int32_t(AIteration * 7);
    Header.BombRatio = 5;
    return SaveBytes(Header, KilledSaveCells, "");
}

// The stamp of game i at every 64 KiB of its cells: 16 bits of i in valid cell bytes, so each
// part of the file names the game it belongs to.
constexpr size_t KilledSaveStampEvery = 65536;
inline char KilledSaveStamp(int64_t AIteration, int AByte) {
    return char(0x10 + (((AIteration >> (2 * AByte + 1)) & 1) << 4) +
                ((AIteration >> (2 * AByte)) & 1));
}

// Turns AGame (any game of this test) into game i in place.
inline void MakeKilledSaveGame(std::string &AGame, int64_t AIteration) {
    if (AGame.empty())
        AGame = KilledSaveHeader(AIteration) + KilledSaveBase();
    AGame.replace(0, MoxSave::HeaderSize, KilledSaveHeader(AIteration));
    for (size_t P = MoxSave::HeaderSize; P + 8 <= AGame.size(); P += KilledSaveStampEvery)
        for (int B = 0; B < 8; ++B)
            AGame[P + size_t(B)] = KilledSaveStamp(AIteration, B);
}

// True when ABytes is exactly game i, checked piece by piece without building it.
inline bool IsKilledSaveGame(const std::string &ABytes, int64_t AIteration) {
    const std::string &Base = KilledSaveBase();
    if (ABytes.size() != MoxSave::HeaderSize + Base.size() ||
        ABytes.compare(0, MoxSave::HeaderSize, KilledSaveHeader(AIteration)) != 0)
        return false;
    for (size_t P = 0; P < Base.size(); P += KilledSaveStampEvery) {
        const size_t Length = std::min(KilledSaveStampEvery, Base.size() - P);
        for (int B = 0; B < 8 && size_t(B) < Length; ++B)
            if (ABytes[MoxSave::HeaderSize + P + size_t(B)] != KilledSaveStamp(AIteration, B))
                return false;
        if (ABytes.compare(MoxSave::HeaderSize + P + 8, Length - 8, Base, P + 8, Length - 8) != 0)
            return false;
    }
    return true;
}

// The played game of the killed-play test: 10^8 covered cells, and move i flags PlayedCell(i),
// each a new cell, far apart over the whole field; a write every PlayWriteEvery moves.
constexpr int64_t PlayedCells = 100 * 1000 * 1000;
constexpr int64_t PlayWriteEvery = 16;
inline std::pair<int32_t, int32_t> PlayedCell(int64_t AMove) {
    return {int32_t(AMove % 6000), int32_t(AMove / 6000)};
}

} // namespace MoxTest
