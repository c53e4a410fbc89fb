/*
 * Turns decimal text into one- or two-byte samples, sorting each byte through a class table.
 * ReadBlockScalar is called block by block with the same ReaderState, which carries an unfinished
 * number or sign into the next block; a number is written only when a later byte ends it.
 * FinishInput must therefore follow the last block, to write or report what is still pending.
 */
#include "convert/number_reader.h"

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

// Low byte first, in two's complement: -300 becomes 0xFFFFFED4 and is stored as D4 FE, or as D4
// alone when int16 is false.
inline uint8_t* PutSample(uint8_t* out, uint32_t value, bool negative, bool int16) {
  const uint32_t v = negative ? 0u - value : value;
  *out++ = static_cast<uint8_t>(v);
  if (int16)
    *out++ = static_cast<uint8_t>(v >> 8);
  return out;
}

}  // namespace

BlockResult ReadBlockScalar(ReaderState& state, const uint8_t* data, size_t n, bool int16,
                            uint8_t* out) {
  uint8_t* const outStart = out;
  uint32_t value = state.value;
  bool negative = state.negative;
  bool big = state.big;
  ReaderState::Phase phase = state.phase;
  BlockResult result;
  size_t i = 0;
  for (; i < n; ++i) {
    const uint8_t c = data[i];
    const uint8_t cls = kClass[c];
    if (cls == kDigit) {
      // Up to 65535 the value is exact, and one more digit cannot wrap it: past that the
      // number is too large for any sample, whatever its low bits.
      if (phase == ReaderState::kInNumber) {
        value = value * 10u + (c - '0');
        big = big || value > 0xFFFF;
      } else {
        value = static_cast<uint32_t>(c - '0');
        big = false;
      }
      // Only a number without a sign clears the flag; after a sign it keeps what the sign set.
      if (phase == ReaderState::kBetween)
        negative = false;
      phase = ReaderState::kInNumber;
      continue;
    }
    // A CR ends neither a number nor a sign: 1, CR, 2 reads as 12.
    if (cls == kCr)
      continue;
    if (phase == ReaderState::kAfterSign) {
      result.stop = ReadStop::kLoneSign;
      result.stopOffset = state.signOffset;
      break;
    }
    // This comes before the byte's own class is acted on, so 5-3 gives 5 and then -3, and a number
    // right before 1A is still written.
    if (phase == ReaderState::kInNumber) {
      out = PutSample(out, value, negative, int16);
      if (OutOfSampleRange(value, negative, big, int16))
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
  // After a stop, i is the index of the byte that ended the loop, so that byte is not counted.
  state.offset += i;
  result.outBytes = static_cast<size_t>(out - outStart);
  return result;
}

BlockResult FinishInput(ReaderState& state, bool int16, uint8_t* out) {
  BlockResult result;
  if (state.phase == ReaderState::kInNumber) {
    result.outBytes = static_cast<size_t>(PutSample(out, state.value, state.negative, int16) - out);
    // The offset now stands just past the last byte, hence the step back.
    if (OutOfSampleRange(state.value, state.negative, state.big, int16))
      CountOutOfRange(state, state.offset - 1);
  } else if (state.phase == ReaderState::kAfterSign) {
    result.stop = ReadStop::kLoneSign;
    result.stopOffset = state.signOffset;
  }
  state.phase = ReaderState::kBetween;
  state.value = 0;
  return result;
}

}  // namespace quovel
