// The game files' numbers are little-endian, whatever the host: their encoding, stated once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace MoxBytes {

template <typename T> void EncodeLE(uint8_t *ABytes, T AValue) {
    using U = std::make_unsigned_t<T>;
    for (size_t I = 0; I < sizeof(T); ++I)
        ABytes[I] = uint8_t(U(AValue) >> (8 * I));
}

template <typename T> T DecodeLE(const uint8_t *ABytes) {
    using U = std::make_unsigned_t<T>;
    U Value = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
        Value |= U(U(ABytes[I]) << (8 * I));
    return T(Value);
}

} // namespace MoxBytes
