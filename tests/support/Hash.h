// A small integer hash for test data that must look random but be the same on every run.
#pragma once

#include <cstdint>

namespace MoxTest {

// Spreads every input bit over the whole result (a 32-bit finaliser of the murmur kind).
constexpr uint32_t Mix(uint32_t A) {
    A ^= A >> 16;
    A *= 0x7feb352dU;
    A ^= A >> 15;
    A *= 0x846ca68bU;
    return A ^ (A >> 16);
}

} // namespace MoxTest
