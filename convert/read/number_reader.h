// Streaming reader for the input text: whole decimal numbers separated by white space.
//
// Reading rules, applied to the raw bytes:
//  - CR (0D) is dropped wherever it stands, even inside a number ("1\r2" is 12); each place
//    where that joined two runs of digits is counted, for a warning.
//  - The first 1A (Ctrl-Z) ends the input.
//  - White space is tab, LF, VT, FF, CR and blank.
//  - A number is at most one sign directly before one or more digits; the first non-digit
//    ends it, so "5-3" is 5 and -3. Its value is kept modulo 2^32; only the low 8, 16, 24 or
//    32 bits are written, so any number of digits keeps exact low bits.
//  - Any other byte, and a sign that is not directly followed by a digit, is an error.
//  - Numbers that do not fit the sample are still written (their low bits), and counted:
//    outside -128..255 for 8-bit values, -32768..65535 for 16-bit, -8388608..16777215 for
//    24-bit and -2147483648..4294967295 for 32-bit values.
//
// The reader allocates nothing and keeps its whole state in ReaderState, so the input can be
// fed in blocks of any size, split anywhere, with byte-identical results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace quovel {

// Whether the readers count the numbers out of range and the CRs that join digits: always in
// the program. The benchmarks also build the converter without the counts (0), to weigh
// what they cost.
#ifndef QUOVEL_READER_COUNTS
#define QUOVEL_READER_COUNTS 1
#endif
inline constexpr bool kReaderCounts = QUOVEL_READER_COUNTS != 0;

enum class ReadStop : uint8_t {
  kNone,      // the block was consumed entirely
  kEndMark,   // a 1A byte ended the input
  kBadByte,   // a byte outside the number grammar
  kLoneSign,  // a sign not directly followed by a digit
};

struct ReaderState {
  enum Phase : uint8_t { kBetween, kAfterSign, kInNumber };
  uint32_t value = 0;  // number in progress, modulo 2^32
  Phase phase = kBetween;
  bool negative = false;
  uint64_t offset = 0;      // input offset of the next byte to be fed
  uint64_t signOffset = 0;  // input offset of a pending sign
  // CRs inside a number: a digit after them joins the digits on both sides into one number.
  bool crInNumber = false;     // a CR followed the last digit
  uint64_t crOffset = 0;       // input offset of that CR
  uint64_t joinedCrs = 0;      // places where CRs joined digits so far
  uint64_t firstJoinedCr = 0;  // input offset of the first such CR (when joinedCrs > 0)
  // The number in progress is past what any value of its width holds, whatever its low bits
  // (so its value may wrap): past 65535 for 8- and 16-bit values, past 16777215 for 24-bit
  // and past 4294967295 for 32-bit values.
  bool big = false;
  uint64_t outOfRange = 0;       // numbers so far that do not fit the sample
  uint64_t firstOutOfRange = 0;  // input offset of a byte of the first of them (when counted)
};

// Whether a number read as `value` (modulo 2^32, with `big` and its sign) lies outside the
// values a sample of `valueBytes` bytes holds: -128..255 for one byte, -32768..65535 for two,
// -8388608..16777215 for three, -2147483648..4294967295 for four.
constexpr bool OutOfValueRange(uint32_t value, bool negative, bool big, int valueBytes) {
  if (big)
    return true;
  if (valueBytes >= 4)
    return negative && value > 0x80000000u;
  const uint32_t half = 1u << (8 * valueBytes - 1);
  return value > (negative ? half : 2 * half - 1);
}

// Counts one number outside the sample's range; `offset` is a byte of it (its line is the
// one to report).
inline void CountOutOfRange(ReaderState& state, uint64_t offset) {
  if (state.outOfRange++ == 0)
    state.firstOutOfRange = offset;
}

struct BlockResult {
  size_t outBytes = 0;  // sample bytes appended to the output buffer
  ReadStop stop = ReadStop::kNone;
  uint64_t stopOffset = 0;  // input offset of the 1A, the bad byte or the lone sign
};

// Bytes per value: each number gives `valueBytes` (1 to 4) bytes, its low 8, 16, 24 or 32
// bits, low byte first.
inline constexpr int kMaxValueBytes = 4;

// Calls `f` with std::integral_constant<int, valueBytes> (1 to 4; anything above 4 as 4), so
// that each width gets its own copy of a reading loop.
template <class F>
decltype(auto) WithValueBytes(int valueBytes, F&& f) {
  switch (valueBytes) {
    case 1:
      return f(std::integral_constant<int, 1>{});
    case 2:
      return f(std::integral_constant<int, 2>{});
    case 3:
      return f(std::integral_constant<int, 3>{});
    default:
      return f(std::integral_constant<int, 4>{});
  }
}

// Room the output buffer needs for a block of n input bytes. A number takes at least one
// digit and numbers need one separator between them ("1-1-1"), so a block yields at most
// n / 2 + 2 numbers, counting one carried in from the previous block. Fast readers may store
// a little past the last sample byte: kOutSlack covers that.
inline constexpr size_t kOutSlack = 64;
constexpr size_t MaxOutBytes(size_t n, int valueBytes) {
  return (n / 2 + 2) * static_cast<size_t>(valueBytes) + kOutSlack;
}

// The length of a UTF-8 byte-order mark (as Windows editors write one) at the start of
// data[0, n): 3 or 0. The readers skip it at the very start of the input.
inline constexpr size_t kByteOrderMarkSize = 3;
constexpr size_t ByteOrderMarkLength(const uint8_t* data, size_t n) {
  return n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? kByteOrderMarkSize : 0;
}

// Reads one block of input. Appends to `out` `valueBytes` bytes per completed number. On a
// stop, no byte after the stop position is consumed and stopOffset says where it is
// (state.offset stands at a bad byte or 1A, and one byte past a lone sign); the numbers
// completed before it are in `out`.
using ReadBlockFn = BlockResult (*)(ReaderState& state, const uint8_t* data, size_t n,
                                    int valueBytes, uint8_t* out);

// The plain byte-at-a-time reader: the reference for every faster one.
BlockResult ReadBlockScalar(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                            uint8_t* out);

// Completes the input at its end: writes a number still in progress, or reports a pending sign.
BlockResult FinishInput(ReaderState& state, int valueBytes, uint8_t* out);

// Every reader gives the same sample bytes and stops the same way as ReadBlockScalar, and
// leaves the same offset and phase in ReaderState (with the same value and sign within a
// number, and the same sign offset after a sign), the same count and first offset of
// joining CRs, and the same count of numbers out of range with the same first offset; other
// fields may differ between them.

// A reader with its short name ("avx2", "sse2", "neon", "scalar").
struct ReaderChoice {
  const char* name;
  ReadBlockFn read;
};

// The readers this processor can run, fastest first; the scalar reader is always last.
// Chosen once, at run time, from what the processor offers.
const std::vector<ReaderChoice>& SupportedReaders();

// The fastest reader this processor supports.
ReadBlockFn BestReader();

// A short name of the reader BestReader() picks, for benchmarks and diagnostics.
const char* BestReaderName();

}  // namespace quovel
