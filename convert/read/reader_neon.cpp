// The vector reader for 64-bit ARM, whose every processor has NEON (Advanced SIMD).
#if defined(__aarch64__)

#include <arm_neon.h>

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
constexpr std::array<uint64_t, 256> kCompress8 = simd::MakeCompress8Table<0xFF>();
constexpr std::array<CompressRow16, 256> kCompress16 = simd::MakeCompress16Table<0xFF>();

struct Neon {
  using V = uint8x16_t;
  static constexpr int kW = 16;
  static V Load(const uint8_t* p) { return vld1q_u8(p); }
  static void Store(uint8_t* p, V v) { vst1q_u8(p, v); }
  static V Zero() { return vdupq_n_u8(0); }
  static V Set8(uint8_t x) { return vdupq_n_u8(x); }
  static V Set16(uint16_t x) { return vreinterpretq_u8_u16(vdupq_n_u16(x)); }
  static V Add8(V a, V b) { return vaddq_u8(a, b); }
  static V Sub8(V a, V b) { return vsubq_u8(a, b); }
  static V Add16(V a, V b) {
    return vreinterpretq_u8_u16(vaddq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
  }
  static V Sub16(V a, V b) {
    return vreinterpretq_u8_u16(vsubq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
  }
  static V And(V a, V b) { return vandq_u8(a, b); }
  static V Or(V a, V b) { return vorrq_u8(a, b); }
  static V Xor(V a, V b) { return veorq_u8(a, b); }
  static V Eq8(V a, V b) { return vceqq_u8(a, b); }
  static V LeU8(V a, V b) { return vcleq_u8(a, b); }
  static V GtS8(V a, V b) { return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)); }
  static V GtS16(V a, V b) {
    return vreinterpretq_u8_u16(vcgtq_s16(vreinterpretq_s16_u8(a), vreinterpretq_s16_u8(b)));
  }
  static V Avg8(V a, V b) { return vrhaddq_u8(a, b); }
  // Each byte of `table` at the index in `index`'s byte (0 for an index past 15).
  static constexpr bool kLookup = true;
  static constexpr bool kClassesFromMemory = false;
  static V Lookup(V table, V index) { return vqtbl1q_u8(table, index); }
  static uint64_t Bits(V m) {
    // Each byte keeps its own bit; the halves are summed into one byte each.
    static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    const V weighted = vandq_u8(m, vld1q_u8(kWeights));
    return vaddv_u8(vget_low_u8(weighted)) |
           (static_cast<uint64_t>(vaddv_u8(vget_high_u8(weighted))) << 8);
  }
  // Whether a mask of whole bytes (each 0 or 0xFF) has any set.
  static bool AnySet(V m) { return vmaxvq_u8(m) != 0; }
  // The top bit of each byte, whatever the rest. Bits takes whole masks (each byte 0 or
  // 0xFF) only.
  static uint64_t TopBits(V v) { return Bits(vcltzq_s8(vreinterpretq_s8_u8(v))); }
  // Bytes of `cur` moved up by S places, the last S bytes of `prev` entering below.
  template <int S>
  static V ShiftIn(V prev, V cur) {
    if constexpr (S == 16) {
      return prev;
    } else {
      return vextq_u8(prev, cur, 16 - S);
    }
  }
  static V Opaque(V a) {
    asm("" : "+w"(a));
    return a;
  }
  static V MulLo16(V a, V b) {
    return vreinterpretq_u8_u16(vmulq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
  }
  static V Shl16_4(V a) { return vreinterpretq_u8_u16(vshlq_n_u16(vreinterpretq_u16_u8(a), 4)); }
  // Bytes of x and y interleaved into 16-bit lanes (x low): positions 0..7, then 8..15.
  static V ZipLo(V x, V y) { return vzip1q_u8(x, y); }
  static V ZipHi(V x, V y) { return vzip2q_u8(x, y); }
  // Masks of 16-bit lanes, in the order ZipLo and ZipHi leave them, as byte masks in the
  // bytes' own order: each lane's low byte.
  static V Narrow16(V a, V b) { return vuzp1q_u8(a, b); }
  // Each lane's low byte plus 100 times its high byte.
  static V PairValue(V x) {
    const uint16x8_t lanes = vreinterpretq_u16_u8(x);
    return vreinterpretq_u8_u16(
        vmlaq_n_u16(vandq_u16(lanes, vdupq_n_u16(0xFF)), vshrq_n_u16(lanes, 8), 100));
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
    return vcombine_u8(vcreate_u8(kExpand[bits & 0xFF]), vcreate_u8(kExpand[(bits >> 8) & 0xFF]));
  }
  static uint8_t* Compress8(uint8_t* out, V v, uint64_t bits) {
    const unsigned m0 = bits & 0xFF, m1 = (bits >> 8) & 0xFF;
    vst1_u8(out, vqtbl1_u8(v, vcreate_u8(kCompress8[m0])));
    out += __builtin_popcount(m0);
    vst1_u8(out, vqtbl1_u8(vextq_u8(v, v, 8), vcreate_u8(kCompress8[m1])));
    return out + __builtin_popcount(m1);
  }
  static uint8_t* Compress16(uint8_t* out, V a, V b, uint64_t bits) {
    const unsigned m0 = bits & 0xFF, m1 = (bits >> 8) & 0xFF;
    vst1q_u8(out, vqtbl1q_u8(a, vld1q_u8(kCompress16[m0].index)));
    out += 2 * __builtin_popcount(m0);
    vst1q_u8(out, vqtbl1q_u8(b, vld1q_u8(kCompress16[m1].index)));
    return out + 2 * __builtin_popcount(m1);
  }
  static constexpr bool kCountBits = true;
  static size_t Popcount(uint64_t x) { return static_cast<size_t>(__builtin_popcountll(x)); }
};

#include "convert/read/reader_core.inc"

}  // namespace

BlockResult ReadBlockNeon(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                          uint8_t* out) {
  return VectorReader<Neon>::Read(state, data, n, valueBytes, out);
}

}  // namespace quovel

#endif  // __aarch64__
