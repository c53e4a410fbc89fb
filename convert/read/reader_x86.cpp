// The vector readers for x86-64: SSE2 (every x86-64 processor) and AVX2. The AVX2 code is
// compiled for that instruction set through a target region, so the rest of the program
// still runs on any x86-64 processor; the dispatcher calls it only where the processor has it.
#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "convert/read/simd_readers.h"
#include "convert/read/simd_tables.h"

namespace quovel {
namespace {

using simd::CompressRow16;
constexpr std::array<uint64_t, 256> kExpand = simd::MakeExpandTable();
constexpr std::array<uint64_t, 256> kCompress8 = simd::MakeCompress8Table<0x80>();
constexpr std::array<CompressRow16, 256> kCompress16 = simd::MakeCompress16Table<0x80>();

namespace sse2 {

struct Sse2 {
  using V = __m128i;
  static constexpr int kW = 16;
  static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Set8(uint8_t x) { return _mm_set1_epi8(static_cast<char>(x)); }
  static V Set16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
  static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Eq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V LeU8(V a, V b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }
  static V GtS8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  static V GtS16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static V Avg8(V a, V b) { return _mm_avg_epu8(a, b); }
  static uint64_t Bits(V m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }
  // The top bit of each byte, whatever the rest: the same instruction.
  static uint64_t TopBits(V v) { return Bits(v); }
  // Whether a mask of whole bytes (each 0 or 0xFF) has any set.
  static bool AnySet(V m) { return _mm_movemask_epi8(m) != 0; }
  // SSE2 has no byte shuffle: the core looks values up by comparisons instead.
  static constexpr bool kLookup = false;
  static constexpr bool kClassesFromMemory = false;
  static V Lookup(V table, V) { return table; }
  // Bytes of `cur` moved up by S places, the last S bytes of `prev` entering below.
  template <int S>
  static V ShiftIn(V prev, V cur) {
    if constexpr (S == 16) {
      return prev;
    } else {
      return _mm_or_si128(_mm_slli_si128(cur, S), _mm_srli_si128(prev, 16 - S));
    }
  }
  static V Opaque(V a) {
    asm("" : "+x"(a));
    return a;
  }
  static V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Shl16_4(V a) { return _mm_slli_epi16(a, 4); }
  // Bytes of x and y interleaved into 16-bit lanes (x low): positions 0..7, then 8..15.
  static V ZipLo(V x, V y) { return _mm_unpacklo_epi8(x, y); }
  static V ZipHi(V x, V y) { return _mm_unpackhi_epi8(x, y); }
  // Masks of 16-bit lanes, in the order ZipLo and ZipHi leave them, as byte masks in the
  // bytes' own order.
  static V Narrow16(V a, V b) { return _mm_packs_epi16(a, b); }
  // Each lane's low byte plus 100 times its high byte: x - 156 * (x >> 8).
  static V PairValue(V x) {
    return _mm_sub_epi16(x, _mm_mullo_epi16(_mm_srli_epi16(x, 8), Opaque(Set16(156))));
  }
  // The lanes in their order moved up by S bytes: `a` takes in the end of the `b` before.
  template <int S>
  static V ShiftA(V prevB, V a, V) {
    return ShiftIn<S>(prevB, a);
  }
  template <int S>
  static V ShiftB(V a, V b) {
    return ShiftIn<S>(a, b);
  }
  static V ExpandBits(uint64_t bits) {
    return _mm_set_epi64x(static_cast<long long>(kExpand[(bits >> 8) & 0xFF]),
                          static_cast<long long>(kExpand[bits & 0xFF]));
  }
  static uint8_t* Compress8(uint8_t* out, V v, uint64_t bits) {
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<V*>(bytes), v);
    for (bits &= 0xFFFF; bits != 0; bits &= bits - 1)
      *out++ = bytes[__builtin_ctzll(bits)];
    return out;
  }
  static uint8_t* Compress16(uint8_t* out, V a, V b, uint64_t bits) {
    alignas(16) uint8_t bytes[32];
    _mm_store_si128(reinterpret_cast<V*>(bytes), a);
    _mm_store_si128(reinterpret_cast<V*>(bytes + 16), b);
    for (bits &= 0xFFFF; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctzll(bits);
      out[0] = bytes[2 * lane];
      out[1] = bytes[2 * lane + 1];
      out += 2;
    }
    return out;
  }
  // SSE2 processors may lack the POPCNT instruction: the output places come from the
  // compress loops instead.
  static constexpr bool kCountBits = false;
  static size_t Popcount(uint64_t) { return 0; }
};

#include "convert/read/reader_core.inc"

}  // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

namespace avx2 {

struct Avx2 {
  using V = __m256i;
  static constexpr int kW = 32;
  static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V Zero() { return _mm256_setzero_si256(); }
  static V Set8(uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static V Set16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
  static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V Eq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V LeU8(V a, V b) { return _mm256_cmpeq_epi8(_mm256_min_epu8(a, b), a); }
  static V GtS8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  static V GtS16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static V Avg8(V a, V b) { return _mm256_avg_epu8(a, b); }
  static uint64_t Bits(V m) { return static_cast<uint32_t>(_mm256_movemask_epi8(m)); }
  static uint64_t TopBits(V v) { return Bits(v); }
  static bool AnySet(V m) { return !_mm256_testz_si256(m, m); }
  // Each byte of `table`'s half at the index in the low 4 bits of `index`'s byte.
  static constexpr bool kLookup = true;
  static constexpr bool kClassesFromMemory = true;
  static V Lookup(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  template <int S>
  static V ShiftIn(V prev, V cur) {
    // The upper half of prev and the lower half of cur: the 32 bytes just below cur.
    const V below = _mm256_permute2x128_si256(prev, cur, 0x21);
    if constexpr (S == 16) {
      return below;
    } else {
      return _mm256_alignr_epi8(cur, below, 16 - S);
    }
  }
  static V Opaque(V a) {
    asm("" : "+x"(a));
    return a;
  }
  static V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V Shl16_4(V a) { return _mm256_slli_epi16(a, 4); }
  // Bytes of x and y interleaved into 16-bit lanes (x low), within each 128-bit half: the
  // first vector holds positions 0..7 and 16..23, the second 8..15 and 24..31.
  static V ZipLo(V x, V y) { return _mm256_unpacklo_epi8(x, y); }
  static V ZipHi(V x, V y) { return _mm256_unpackhi_epi8(x, y); }
  // Masks of 16-bit lanes, in the order ZipLo and ZipHi leave them, as byte masks in the
  // bytes' own order (the pack works within each half, as the interleaves do).
  static V Narrow16(V a, V b) { return _mm256_packs_epi16(a, b); }
  // Each lane's low byte plus 100 times its high byte.
  static V PairValue(V x) {
    return _mm256_maddubs_epi16(x, Opaque(_mm256_set1_epi16(100 << 8 | 1)));
  }
  // The lanes in their order moved up by S bytes. The low half of `a` takes in the end of the
  // high half of the `b` before, its high half the end of the low half of `b`; each half of
  // `b` takes in the end of the same half of `a`.
  template <int S>
  static V ShiftA(V prevB, V a, V b) {
    const V below = _mm256_permute2x128_si256(prevB, b, 0x21);
    if constexpr (S == 16) {
      return below;
    } else {
      return _mm256_alignr_epi8(a, below, 16 - S);
    }
  }
  template <int S>
  static V ShiftB(V a, V b) {
    if constexpr (S == 16) {
      return a;
    } else {
      return _mm256_alignr_epi8(b, a, 16 - S);
    }
  }
  static V ExpandBits(uint64_t bits) {
    // Byte i takes byte i / 8 of the mask, then tests bit i % 8 of it.
    const V spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                            _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101,
                                               0x0202020202020202, 0x0303030303030303));
    const V bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
  }
  // The bytes at the set bits of 8 gathered to `out` (8 bytes stored).
  static void Gather8(uint8_t* out, __m128i x, unsigned m) {
    const __m128i index = _mm_cvtsi64_si128(static_cast<long long>(kCompress8[m & 0xFF]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(x, index));
  }
  static uint8_t* Compress8(uint8_t* out, V v, uint64_t bits) {
    const unsigned b = static_cast<unsigned>(bits);
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    // Each group's place comes from the bits below it, so the four stores are independent.
    Gather8(out, lo, b);
    Gather8(out + __builtin_popcount(b & 0xFF), _mm_srli_si128(lo, 8), b >> 8);
    Gather8(out + __builtin_popcount(b & 0xFFFF), hi, b >> 16);
    Gather8(out + __builtin_popcount(b & 0xFFFFFF), _mm_srli_si128(hi, 8), b >> 24);
    return out + __builtin_popcount(b);
  }
  static void Gather16(uint8_t* out, __m128i x, unsigned m) {
    const __m128i index =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress16[m & 0xFF].index));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(x, index));
  }
  // Positions 0..7 are in the low half of a, 8..15 in the low half of b, and so on.
  static uint8_t* Compress16(uint8_t* out, V a, V b, uint64_t bits) {
    const unsigned m = static_cast<unsigned>(bits);
    Gather16(out, _mm256_castsi256_si128(a), m);
    Gather16(out + 2 * __builtin_popcount(m & 0xFF), _mm256_castsi256_si128(b), m >> 8);
    Gather16(out + 2 * __builtin_popcount(m & 0xFFFF), _mm256_extracti128_si256(a, 1), m >> 16);
    Gather16(out + 2 * __builtin_popcount(m & 0xFFFFFF), _mm256_extracti128_si256(b, 1), m >> 24);
    return out + 2 * __builtin_popcount(m);
  }
  static constexpr bool kCountBits = true;
  static size_t Popcount(uint64_t x) { return static_cast<size_t>(__builtin_popcountll(x)); }
};

#include "convert/read/reader_core.inc"

BlockResult Read(ReaderState& state, const uint8_t* data, size_t n, int valueBytes, uint8_t* out) {
  return VectorReader<Avx2>::Read(state, data, n, valueBytes, out);
}

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace

BlockResult ReadBlockSse2(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                          uint8_t* out) {
  return sse2::VectorReader<sse2::Sse2>::Read(state, data, n, valueBytes, out);
}

BlockResult ReadBlockAvx2(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                          uint8_t* out) {
  return avx2::Read(state, data, n, valueBytes, out);
}

}  // namespace quovel

#endif  // __x86_64__
