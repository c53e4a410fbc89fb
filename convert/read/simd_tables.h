// Lookup tables the vector readers share: byte masks from bit masks, and the shuffle indexes
// that gather the bytes (or 16-bit lanes) at the set bits of 8, in order.
#pragma once

#include <array>
#include <cstdint>

namespace quovel::simd {

// Byte masks for 8 bits: byte i is FF when bit i is set.
constexpr std::array<uint64_t, 256> MakeExpandTable() {
  std::array<uint64_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned i = 0; i < 8; ++i)
      if (m & (1u << i))
        t[m] |= uint64_t{0xFF} << (8 * i);
  return t;
}

struct alignas(16) CompressRow16 {
  uint8_t index[16];
};

// `Unused` fills the places past the gathered bytes: an index the instruction set's shuffle
// turns into 0 (0x80 for x86's pshufb, any index out of range for NEON's table lookup).
template <uint8_t Unused>
constexpr std::array<uint64_t, 256> MakeCompress8Table() {
  std::array<uint64_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i)
      if (m & (1u << i))
        t[m] |= uint64_t{i} << (8 * k++);
    for (; k < 8; ++k)
      t[m] |= uint64_t{Unused} << (8 * k);
  }
  return t;
}

template <uint8_t Unused>
constexpr std::array<CompressRow16, 256> MakeCompress16Table() {
  std::array<CompressRow16, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (m & (1u << i)) {
        t[m].index[k++] = static_cast<uint8_t>(2 * i);
        t[m].index[k++] = static_cast<uint8_t>(2 * i + 1);
      }
    }
    for (; k < 16; ++k)
      t[m].index[k] = Unused;
  }
  return t;
}

}  // namespace quovel::simd
