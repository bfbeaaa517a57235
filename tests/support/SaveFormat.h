// Hand-built save.sav bytes, field by field at the places of SaveLayout.h, for the tests and
// tools that need a saved game without a model to write it. Header only: the helper programs
// use it without GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SaveLayout.h"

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

// Field AField of the game file ABytes, which must hold it: sign-extended to 64 bits, so that
// a negative count reads as negative.
inline int64_t GetField(const std::string &ABytes, const MoxSave::TField &AField) {
    const uint64_t V = GetLE(ABytes, AField.Offset, int(AField.Size));
    const int Unused = 64 - 8 * int(AField.Size);
    return Unused ? int64_t(V << Unused) >> Unused : int64_t(V);
}

// ABytes with field AField set to AValue, little-endian.
inline void PutField(std::string &ABytes, const MoxSave::TField &AField, uint64_t AValue) {
    for (size_t I = 0; I < AField.Size; ++I)
        ABytes[AField.Offset + I] = char(uint8_t(AValue >> (8 * I)));
}

// hscore.sav with a high score of 42: planted by the tests that check a failed write keeps it.
inline const std::string OldHighScore = LE<int64_t>(42);

struct TSaveHeader {
    std::string Magic = MoxSave::Magic;
    uint16_t Version = MoxSave::Version;
    int64_t Points = 0;
    int32_t FlagCount = 0;
    int32_t OpenCount = 0;
    int32_t BombRatio = 5;
};

// A saved game whose header claims ACellCount cells, followed by ACells (which may be fewer,
// or empty for the header alone).
inline std::string SaveBytes(const TSaveHeader &AHeader, int64_t ACellCount,
                             const std::string &ACells) {
    std::string Bytes(MoxSave::HeaderSize, '\0');
    Bytes.replace(MoxSave::MagicField.Offset, MoxSave::MagicField.Size, AHeader.Magic);
    PutField(Bytes, MoxSave::VersionField, AHeader.Version);
    PutField(Bytes, MoxSave::PointsField, uint64_t(AHeader.Points));
    PutField(Bytes, MoxSave::FlagCountField, uint64_t(AHeader.FlagCount));
    PutField(Bytes, MoxSave::OpenCountField, uint64_t(AHeader.OpenCount));
    PutField(Bytes, MoxSave::BombRatioField, uint64_t(AHeader.BombRatio));
    PutField(Bytes, MoxSave::CellCountField, uint64_t(ACellCount));
    return Bytes + ACells;
}

inline std::string SaveBytes(const TSaveHeader &AHeader, const std::string &ACells) {
    return SaveBytes(AHeader, int64_t(ACells.size()), ACells);
}

} // namespace MoxTest
