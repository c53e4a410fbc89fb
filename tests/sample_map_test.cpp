/*
 * Checks the step from a number read to the bytes of a sample. A SampleMap describes the reading
 * and the sample, IsValidMap tells whether it can be used, and a SampleMapper built from it does
 * the arithmetic. IntegerSample and FloatSample give the value and set a clipped flag; Put writes
 * the bytes and returns a flag. The table rows go through both ways, so value and bytes must
 * agree.
 */
#include "convert/sample_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quovel {
namespace {

// 2 to the power e; a negative e would recurse without end. Doubles hold these powers and P(32) -
// 1 exactly, so the rows at the edge of 32 bits carry no rounding of their own.
constexpr double P(int e) {
  return e == 0 ? 1.0 : 2.0 * P(e - 1);
}

// A row of the integer table. kRange and kAuto use low and high in place of n; fields a reading
// does not use are 0.
struct MapCase {
  Reading reading;
  int n;  // reading bits (kUnsigned, kSigned)
  double low, high;
  int b;  // sample bits
  double v;
  int64_t sample;  // before the 8-bit offset
  // Tells that v lies outside the reading's range. Rounding past the sample's top does not set it:
  // 65535 from 16 to 8 bits gives (32767 + 128) >> 8 = 128, held to 127, and the flag stays false.
  bool clipped;
};

// The integer formulas: s = (v - 2^(N-1)) * 2^(B-N) for B >= N, and
// s = (v - 2^(N-1) + 2^(N-B-1)) >> (N-B) for B < N, clipped to the sample; signed readings
// without the offset; ranges y = (v - mid) / half, s = round(y * 2^(B-1)), halves up.
const std::vector<MapCase>& MapCases() {
  // To a wider sample, 1023 of 10 bits gives (1023 - 512) * 64 = 32704, and larger readings are
  // held to that. To a narrower one, 514 gives (514 - 512 + 2) >> 2 = 1. Negative values must
  // round down as well: 32768 - 129 gives (-129 + 128) >> 8 = -1, where a division would give 0.
  static const std::vector<MapCase> cases = {
      // 10-bit ADC to 16 bits: both ends, the middle, one past each end.
      {Reading::kUnsigned, 10, 0, 0, 16, 0, -32768, false},
      {Reading::kUnsigned, 10, 0, 0, 16, 512, 0, false},
      {Reading::kUnsigned, 10, 0, 0, 16, 1023, 32704, false},
      {Reading::kUnsigned, 10, 0, 0, 16, 1024, 32704, true},
      {Reading::kUnsigned, 10, 0, 0, 16, -1, -32768, true},
      {Reading::kUnsigned, 10, 0, 0, 16, 1e30, 32704, true},
      // Narrower samples: rounding at halves, up.
      {Reading::kUnsigned, 16, 0, 0, 8, 0, -128, false},
      {Reading::kUnsigned, 16, 0, 0, 8, 32768 + 127, 0, false},
      {Reading::kUnsigned, 16, 0, 0, 8, 32768 + 128, 1, false},   // +0.5 -> 1
      {Reading::kUnsigned, 16, 0, 0, 8, 32768 - 128, 0, false},   // -0.5 -> 0
      {Reading::kUnsigned, 16, 0, 0, 8, 32768 - 129, -1, false},  // -0.504 -> -1
      {Reading::kUnsigned, 16, 0, 0, 8, 65535, 127,
       false},  // 127.99 rounds to 128: the sample's top
      {Reading::kUnsigned, 12, 0, 0, 8, 4095, 127, false},
      // The limits of N and B.
      {Reading::kUnsigned, 1, 0, 0, 8, 0, -128, false},
      {Reading::kUnsigned, 1, 0, 0, 8, 1, 0, false},
      {Reading::kUnsigned, 1, 0, 0, 32, 1, 0, false},
      {Reading::kUnsigned, 1, 0, 0, 32, 0, -2147483648LL, false},
      {Reading::kUnsigned, 32, 0, 0, 32, 0, -2147483648LL, false},
      {Reading::kUnsigned, 32, 0, 0, 32, P(32) - 1, 2147483647, false},
      {Reading::kUnsigned, 32, 0, 0, 32, P(32), 2147483647, true},
      {Reading::kUnsigned, 32, 0, 0, 8, P(31) + P(23), 1, false},  // exactly half -> up
      {Reading::kUnsigned, 32, 0, 0, 8, P(31) + P(23) - 1, 0, false},
      {Reading::kUnsigned, 24, 0, 0, 24, 0, -8388608, false},
      // Signed readings.
      {Reading::kSigned, 8, 0, 0, 16, -128, -32768, false},
      {Reading::kSigned, 8, 0, 0, 16, 127, 32512, false},
      {Reading::kSigned, 8, 0, 0, 16, 128, 32512, true},
      {Reading::kSigned, 8, 0, 0, 16, -129, -32768, true},
      {Reading::kSigned, 8, 0, 0, 8, -100, -100, false},
      {Reading::kSigned, 16, 0, 0, 8, -32768, -128, false},
      {Reading::kSigned, 16, 0, 0, 8, 127, 0, false},
      {Reading::kSigned, 16, 0, 0, 8, 128, 1, false},
      {Reading::kSigned, 16, 0, 0, 8, -128, 0, false},
      {Reading::kSigned, 16, 0, 0, 8, -129, -1, false},
      {Reading::kSigned, 32, 0, 0, 16, P(31) - 1, 32767, false},  // 32768 clipped to the sample
      {Reading::kSigned, 32, 0, 0, 16, -P(31), -32768, false},
      {Reading::kSigned, 32, 0, 0, 32, -P(31) - 1, -2147483648LL, true},
      {Reading::kSigned, 1, 0, 0, 16, -1, -32768, false},
      {Reading::kSigned, 1, 0, 0, 16, 0, 0, false},
      {Reading::kSigned, 1, 0, 0, 16, 1, 0, true},
      {Reading::kSigned, 24, 0, 0, 32, -1, -256, false},
      // Decimal readings of a converter: the same formula, rounded.
      {Reading::kUnsigned, 10, 0, 0, 16, 511.5, -32, false},
      {Reading::kUnsigned, 10, 0, 0, 8, 512.25, 0, false},
      {Reading::kUnsigned, 10, 0, 0, 8, 513.5, 0, false},  // 0.375 -> 0
      {Reading::kUnsigned, 10, 0, 0, 8, 514, 1, false},    // 0.5 -> 1
      // Ranges.
      {Reading::kRange, 0, -1, 1, 16, -1, -32768, false},
      {Reading::kRange, 0, -1, 1, 16, 1, 32767, false},  // 32768 clipped to the sample
      {Reading::kRange, 0, -1, 1, 16, 0.5, 16384, false},
      {Reading::kRange, 0, -1, 1, 16, 1.5, 32767, true},
      {Reading::kRange, 0, -1, 1, 16, -2, -32768, true},
      {Reading::kRange, 0, -1, 1, 16, 1.0 / 65536, 1, false},    // 0.5 -> 1
      {Reading::kRange, 0, -1, 1, 16, -1.0 / 65536, 0, false},   // -0.5 -> 0
      {Reading::kRange, 0, -1, 1, 16, -3.0 / 65536, -1, false},  // -1.5 -> -1
      {Reading::kRange, 0, 0, 3.3, 16, 1.65, 0, false},
      {Reading::kRange, 0, 0, 3.3, 16, 0, -32768, false},
      {Reading::kRange, 0, 0, 3.3, 16, 3.3, 32767, false},
      {Reading::kRange, 0, 0, 3.3, 16, 5, 32767, true},
      {Reading::kRange, 0, -1, 1, 8, -1, -128, false},
      {Reading::kRange, 0, -1, 1, 8, 1, 127, false},
      {Reading::kRange, 0, -1, 1, 24, 0.5, 4194304, false},
      {Reading::kRange, 0, -1, 1, 32, 1, 2147483647, false},
      {Reading::kRange, 0, 100, 300, 16, 150, -16384, false},
      {Reading::kAuto, 0, 2, 2, 16, 2, 0, false},  // all equal: silence
      {Reading::kAuto, 0, -4, 12, 16, 12, 32767, false},
  };
  return cases;
}

TEST(SampleMapTest, IntegerSamplesFollowTheFormulas) {
  for (const MapCase& c : MapCases()) {
    SampleMap m;
    m.reading = c.reading;
    m.readingBits = c.n;
    m.low = c.low;
    m.high = c.high;
    m.sampleBits = c.b;
    ASSERT_TRUE(IsValidMap(m));
    const SampleMapper mapper(m);
    // Fresh for each row, so that one row's flag cannot pass for the next one's.
    bool clipped = false;
    SCOPED_TRACE("reading kind " + std::to_string(static_cast<int>(c.reading)) + " N=" +
                 std::to_string(c.n) + " B=" + std::to_string(c.b) + " v=" + std::to_string(c.v));
    EXPECT_EQ(mapper.IntegerSample(c.v, clipped), c.sample);
    EXPECT_EQ(clipped, c.clipped);
    // The bytes: little-endian, 8-bit samples offset by 128.
    uint8_t out[4] = {};
    EXPECT_EQ(mapper.Put(c.v, out), c.clipped);
    // 8-bit WAV samples are stored unsigned with silence at 128, so -128 is written as 0 and 127
    // as 255.
    const int64_t s = c.b == 8 ? c.sample + 128 : c.sample;
    for (int i = 0; i < c.b / 8; ++i)
      EXPECT_EQ(out[i], static_cast<uint8_t>(static_cast<uint64_t>(s) >> (8 * i))) << i;
  }
}

TEST(SampleMapTest, FloatSamplesAreTheMappedValue) {
  struct FloatCase {
    Reading reading;
    int n;
    double low, high, v;
    float y;
    bool clipped;
  };
  // 1023 of 10 bits gives (1023 - 512) / 512 = 511/512, and 2000 is held to that top, not to 1.
  // The range 0 to 4 has middle 2 and half width 2, so 1 gives -0.5. With kAuto and equal ends the
  // half width is 0, and the sample must be 0 rather than the result of a division by zero.
  const FloatCase cases[] = {
      {Reading::kPlain, 0, 0, 0, 0.25, 0.25f, false},
      {Reading::kPlain, 0, 0, 0, -1, -1.0f, false},
      {Reading::kPlain, 0, 0, 0, 2, 1.0f, true},
      {Reading::kPlain, 0, 0, 0, -HUGE_VAL, -1.0f, true},
      {Reading::kPlain, 0, 0, 0, 0.1, 0.1f, false},
      {Reading::kUnsigned, 10, 0, 0, 0, -1.0f, false},
      {Reading::kUnsigned, 10, 0, 0, 1023, 511.0f / 512, false},
      {Reading::kUnsigned, 10, 0, 0, 2000, 511.0f / 512, true},
      {Reading::kSigned, 8, 0, 0, -128, -1.0f, false},
      {Reading::kSigned, 8, 0, 0, 64, 0.5f, false},
      {Reading::kRange, 0, 0, 3.3, 3.3, 1.0f, false},
      {Reading::kRange, 0, 0, 4, 1, -0.5f, false},
      {Reading::kAuto, 0, 7, 7, 7, 0.0f, false},
  };
  for (const FloatCase& c : cases) {
    SampleMap m;
    m.reading = c.reading;
    m.readingBits = c.n;
    m.low = c.low;
    m.high = c.high;
    // Float samples of any other width are refused by IsValidMap.
    m.sampleBits = 32;
    m.floatSamples = true;
    ASSERT_TRUE(IsValidMap(m));
    const SampleMapper mapper(m);
    bool clipped = false;
    SCOPED_TRACE("v=" + std::to_string(c.v));
    // Compared without a tolerance: 0.1 must come out as its nearest float, 0.1f.
    EXPECT_EQ(mapper.FloatSample(c.v, clipped), c.y);
    EXPECT_EQ(clipped, c.clipped);
    uint8_t out[4];
    mapper.Put(c.v, out);
    float back;
    // Copying the bytes avoids reading them through a float pointer, which the aliasing rules of
    // C++ forbid.
    std::memcpy(&back, out, 4);  // little-endian hosts
    EXPECT_EQ(back, c.y);
  }
}

// Whole numbers without a mapping keep their low bits, as the whole-number reading does, and
// those outside the value's range are flagged (for the warning), never clipped.
TEST(SampleMapTest, PlainNumbersKeepTheirLowBits) {
  SampleMap m;
  m.valueBytes = 2;
  const SampleMapper mapper(m);
  uint8_t out[4];
  EXPECT_FALSE(mapper.Put(-1, out));
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  // 70000 is 11170 in hex, so its low 16 bits, 1170, are written as 70 11; clipping would have
  // given FF FF.
  EXPECT_TRUE(mapper.Put(70000, out));
  EXPECT_EQ(out[0], 0x70);
  EXPECT_EQ(out[1], 0x11);
  // Signed and unsigned 16-bit values are both accepted, from -32768 to 65535: this one just fits,
  // and -32769 is one too low.
  EXPECT_FALSE(mapper.Put(65535, out));
  EXPECT_TRUE(mapper.Put(-32769, out));
}

TEST(SampleMapTest, RefusesWhatCannotBeMapped) {
  SampleMap m;
  m.reading = Reading::kUnsigned;
  // Reading bits run from 1 to 32, so 0 and 33 lie just outside.
  for (int n : {0, 33, -1}) {
    m.readingBits = n;
    EXPECT_FALSE(IsValidMap(m)) << n;
  }
  // A valid width again, which leaves the 12-bit sample as the only reason to refuse.
  m.readingBits = 10;
  m.sampleBits = 12;
  EXPECT_FALSE(IsValidMap(m));
  m.sampleBits = 16;
  m.floatSamples = true;
  EXPECT_FALSE(IsValidMap(m)) << "float samples are 32 bits";
  // Starts over, because floatSamples left set could refuse the map and hide the range checks.
  m = SampleMap{};
  m.reading = Reading::kRange;
  // A range is divided by half its width, so low must be below high. Only kAuto accepts equal
  // ends, as silence.
  m.low = 1;
  m.high = 1;
  EXPECT_FALSE(IsValidMap(m));
  m.low = 2;
  EXPECT_FALSE(IsValidMap(m));
  // Now low is below high, but an infinite end leaves no middle to measure from.
  m.low = -HUGE_VAL;
  EXPECT_FALSE(IsValidMap(m));
}

}  // namespace
}  // namespace quovel
