#include "convert/read/number_reader.h"

#include <array>

namespace quovel {
namespace {

enum ByteClass : uint8_t { kBad, kSpace, kCr, kDigit, kPlus, kMinus, kEnd };

constexpr std::array<uint8_t, 256> MakeClassTable() {
  std::array<uint8_t, 256> t{};  // kBad by default
  for (int c : {'\t', '\n', '\v', '\f', ' '})
    t[static_cast<size_t>(c)] = kSpace;
  t['\r'] = kCr;
  for (int c = '0'; c <= '9'; ++c)
    t[static_cast<size_t>(c)] = kDigit;
  t['+'] = kPlus;
  t['-'] = kMinus;
  t[0x1A] = kEnd;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = MakeClassTable();

template <int kBytes>
inline uint8_t* PutSample(uint8_t* out, uint32_t value, bool negative) {
  const uint32_t v = negative ? 0u - value : value;
  for (int b = 0; b < kBytes; ++b)
    *out++ = static_cast<uint8_t>(v >> (8 * b));
  return out;
}

// One copy of the loop per value width, each compiled on its own (out of line), so that one
// width's code does not shape another's.
template <int kBytes>
__attribute__((noinline)) BlockResult ReadAs(ReaderState& state, const uint8_t* data, size_t n,
                                             uint8_t* out) {
  uint8_t* const outStart = out;
  uint32_t value = state.value;
  bool negative = state.negative;
  bool big = state.big;
  ReaderState::Phase phase = state.phase;
  BlockResult result;
  // CRs after a digit join it to a digit that follows them; that is counted at the CRs, so
  // that the digits' own path stays as short as it is.
  auto joined = [&state](uint64_t crOffset) {
    if (kReaderCounts && state.joinedCrs++ == 0)
      state.firstJoinedCr = crOffset;
  };
  size_t i = 0;
  if (state.crInNumber) {  // CRs after a digit ended the block before
    while (i < n && data[i] == '\r')
      ++i;
    if (i < n) {
      if (kClass[data[i]] == kDigit)
        joined(state.crOffset);
      state.crInNumber = false;
    }
  }
  for (; i < n; ++i) {
    const uint8_t c = data[i];
    const uint8_t cls = kClass[c];
    if (cls == kDigit) {
      // Below the limit the value is exact, and one more digit cannot wrap it (for 32-bit
      // values the wrap itself is seen): past it the number is too large for the sample,
      // whatever its low bits.
      if (phase == ReaderState::kInNumber) {
        if constexpr (kBytes == 4) {
          const uint64_t next = uint64_t{value} * 10u + (c - '0');
          big = kReaderCounts && (big || next > 0xFFFFFFFFu);
          value = static_cast<uint32_t>(next);
        } else {
          value = value * 10u + (c - '0');
          big = kReaderCounts && (big || value > (kBytes == 3 ? 0xFFFFFFu : 0xFFFFu));
        }
      } else {
        value = static_cast<uint32_t>(c - '0');
        big = false;
      }
      if (phase == ReaderState::kBetween)
        negative = false;
      phase = ReaderState::kInNumber;
      continue;
    }
    if (cls == kCr) {
      if (phase == ReaderState::kInNumber) {
        size_t j = i + 1;
        while (j < n && data[j] == '\r')
          ++j;
        if (j == n) {
          state.crInNumber = true;  // the next block tells
          state.crOffset = state.offset + i;
        } else if (kClass[data[j]] == kDigit) {
          joined(state.offset + i);
        }
        i = j - 1;
      }
      continue;
    }
    if (phase == ReaderState::kAfterSign) {
      result.stop = ReadStop::kLoneSign;
      result.stopOffset = state.signOffset;
      break;
    }
    if (phase == ReaderState::kInNumber) {
      out = PutSample<kBytes>(out, value, negative);
      if (kReaderCounts && OutOfValueRange(value, negative, big, kBytes))
        CountOutOfRange(state, state.offset + i - 1);  // the byte before: a digit or a CR
      phase = ReaderState::kBetween;
    }
    if (cls == kSpace)
      continue;
    if (cls == kPlus || cls == kMinus) {
      negative = cls == kMinus;
      phase = ReaderState::kAfterSign;
      state.signOffset = state.offset + i;
      continue;
    }
    result.stop = cls == kEnd ? ReadStop::kEndMark : ReadStop::kBadByte;
    result.stopOffset = state.offset + i;
    break;
  }
  state.value = value;
  state.negative = negative;
  state.big = big;
  state.phase = phase;
  state.offset += i;
  result.outBytes = static_cast<size_t>(out - outStart);
  return result;
}

}  // namespace

BlockResult ReadBlockScalar(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                            uint8_t* out) {
  return WithValueBytes(valueBytes,
                        [&](auto bytes) { return ReadAs<bytes()>(state, data, n, out); });
}

BlockResult FinishInput(ReaderState& state, int valueBytes, uint8_t* out) {
  BlockResult result;
  if (state.phase == ReaderState::kInNumber) {
    const uint32_t v = state.negative ? 0u - state.value : state.value;
    for (int b = 0; b < valueBytes; ++b)
      out[b] = static_cast<uint8_t>(v >> (8 * b));
    result.outBytes = static_cast<size_t>(valueBytes);
    if (OutOfValueRange(state.value, state.negative, state.big, valueBytes))
      CountOutOfRange(state, state.offset - 1);
  } else if (state.phase == ReaderState::kAfterSign) {
    result.stop = ReadStop::kLoneSign;
    result.stopOffset = state.signOffset;
  }
  state.phase = ReaderState::kBetween;
  state.value = 0;
  state.crInNumber = false;
  return result;
}

}  // namespace quovel
