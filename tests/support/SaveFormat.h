// Hand-built save.sav bytes, field by field, for the tests and tools that need a saved game
// without a model to write it. Header only: the helper programs use it without GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace MoxTest {

// Little-endian bytes of an integer.
template <typename T> std::string LE(T AValue) {
    std::string Bytes(sizeof(T), '\0');
    for (size_t I = 0; I < sizeof(T); ++I)
        Bytes[I] = char(uint8_t(uint64_t(AValue) >> (8 * I)));
    return Bytes;
}

// The ACount-byte little-endian integer at AOffset of ABytes.
inline uint64_t GetLE(const std::string &ABytes, size_t AOffset, int ACount) {
    uint64_t V = 0;
    for (int I = 0; I < ACount; ++I)
        V |= uint64_t(uint8_t(ABytes[AOffset + size_t(I)])) << (8 * I);
    return V;
}

// hscore.sav with a high score of 42: planted by the tests that check a failed write keeps it.
inline const std::string OldHighScore = LE<int64_t>(42);

struct TSaveHeader {
    std::string Magic = "mox_save";
    uint16_t Version = 0;
    int64_t Points = 0;
    int32_t FlagCount = 0;
    int32_t OpenCount = 0;
    int32_t BombRatio = 5;
};

// A saved game whose header claims ACellCount cells, followed by ACells (which may be fewer,
// or empty for the header alone).
inline std::string SaveBytes(const TSaveHeader &AHeader, int64_t ACellCount,
                             const std::string &ACells) {
    return AHeader.Magic + LE<uint16_t>(AHeader.Version) + LE<int64_t>(AHeader.Points) +
           LE<int32_t>(AHeader.FlagCount) + LE<int32_t>(AHeader.OpenCount) +
           LE<int32_t>(AHeader.BombRatio) + LE<int64_t>(ACellCount) + ACells;
}

inline std::string SaveBytes(const TSaveHeader &AHeader, const std::string &ACells) {
    return SaveBytes(AHeader, int64_t(ACells.size()), ACells);
}

} // namespace MoxTest
