// A model's state as bytes and back, through memory streams: what the model tests, the
// reliability tests and the fuzz harnesses compare. Header only, without GoogleTest.
#pragma once

#include <cstdint>
#include <string>

#include "BombMatrix.h"
#include "SaveFormat.h"
#include "Stream.h"

namespace MoxTest {

// The bytes AMatrix saves.
inline std::string SaveBytes(const TBombMatrix &AMatrix) {
    TMemoryStream Stream;
    AMatrix.SaveToStream(Stream);
    return Stream.Bytes();
}

// Loads saved bytes, hand-built or saved, into AMatrix.
inline void LoadBytes(TBombMatrix &AMatrix, const std::string &ABytes) {
    TMemoryStream Stream(ABytes);
    AMatrix.LoadFromStream(Stream);
}

// Everything the model holds, as bytes: its save plus the two fields the save leaves out.
inline std::string Snapshot(const TBombMatrix &AMatrix) {
    return SaveBytes(AMatrix) + LE<int64_t>(AMatrix.GetPoints(1)) +
           (AMatrix.IsFirstOpen() ? "F" : "-");
}

} // namespace MoxTest
