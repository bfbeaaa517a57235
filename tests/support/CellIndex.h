// The cell index written out from its definition, so hand-made saved games do not lean on the
// code under test: the Cantor pairing of the zigzag codes of X and Y, in 64 bits.
#pragma once

#include <cstdint>

namespace MoxTest {

// 0, -1, 1, -2, 2 ... become 0, 1, 2, 3, 4 ...
constexpr int64_t Zigzag(int64_t AValue) {
    return AValue >= 0 ? 2 * AValue : -2 * AValue - 1;
}

// Valid for |X|, |Y| up to about 2^30; the model's store ends far below that.
constexpr int64_t ReferenceCellIndex(int64_t X, int64_t Y) {
    const int64_t A = Zigzag(X), B = Zigzag(Y), S = A + B;
    return S * (S + 1) / 2 + B;
}

static_assert(ReferenceCellIndex(0, 0) == 0 && ReferenceCellIndex(-1, 0) == 1 &&
              ReferenceCellIndex(0, -1) == 2 && ReferenceCellIndex(1, 0) == 3);

} // namespace MoxTest
