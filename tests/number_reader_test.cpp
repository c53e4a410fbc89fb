#include "convert/read/number_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reading_cases.h"

namespace quovel {
namespace {

using testing::ReadingCase;

struct Outcome {
  std::string data;
  ReadStop stop = ReadStop::kNone;
  uint64_t offset = 0;
};

// Feeds `input` to the reader in the given pieces, as the converter does, and collects the
// result.
Outcome ReadInPieces(ReadBlockFn read, const std::string& input, int valueBytes,
                     const std::vector<size_t>& cuts) {
  Outcome o;
  ReaderState state;
  std::vector<uint8_t> out(MaxOutBytes(input.size(), valueBytes));
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(input.size());
  for (size_t end : ends) {
    const auto* p = reinterpret_cast<const uint8_t*>(input.data()) + from;
    const BlockResult r = read(state, p, end - from, valueBytes, out.data());
    o.data.append(reinterpret_cast<const char*>(out.data()), r.outBytes);
    if (r.stop != ReadStop::kNone) {
      o.stop = r.stop;
      o.offset = r.stopOffset;
      return o;
    }
    from = end;
  }
  const BlockResult r = FinishInput(state, valueBytes, out.data());
  o.data.append(reinterpret_cast<const char*>(out.data()), r.outBytes);
  o.stop = r.stop;
  o.offset = r.stopOffset;
  return o;
}

// The end mark is a normal end for the caller; errors keep their kind and position.
void ExpectCase(const ReadingCase& c, const Outcome& o) {
  if (c.stop == ReadStop::kNone) {
    EXPECT_TRUE(o.stop == ReadStop::kNone || o.stop == ReadStop::kEndMark);
    EXPECT_EQ(o.data, c.data);
  } else {
    EXPECT_EQ(o.stop, c.stop);
    EXPECT_EQ(o.offset, c.offset);
  }
}

// The converter skips a leading byte-order mark itself; the reader sees what follows.
std::string AfterByteOrderMark(const ReadingCase& c, uint64_t* shift) {
  *shift = c.input.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  return c.input.substr(*shift);
}

TEST(NumberReaderTest, ReadsEveryCaseInOneBlock) {
  for (const ReadingCase& c : testing::ReadingCases()) {
    SCOPED_TRACE(c.name);
    uint64_t shift;
    ReadingCase shifted = c;
    shifted.input = AfterByteOrderMark(c, &shift);
    shifted.offset -= c.stop == ReadStop::kNone ? 0 : shift;
    ExpectCase(shifted, ReadInPieces(&ReadBlockScalar, shifted.input, c.valueBytes, {}));
  }
}

// Numbers, signs and CRs split across blocks at every possible place give the same result.
TEST(NumberReaderTest, EverySplitPointGivesTheSameResult) {
  for (const ReadingCase& c : testing::ReadingCases()) {
    uint64_t shift;
    ReadingCase shifted = c;
    shifted.input = AfterByteOrderMark(c, &shift);
    shifted.offset -= c.stop == ReadStop::kNone ? 0 : shift;
    for (size_t cut = 0; cut <= shifted.input.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
      ExpectCase(shifted, ReadInPieces(&ReadBlockScalar, shifted.input, c.valueBytes, {cut}));
    }
    std::vector<size_t> bytewise;
    for (size_t i = 1; i < shifted.input.size(); ++i)
      bytewise.push_back(i);
    SCOPED_TRACE(std::string(c.name) + " byte by byte");
    ExpectCase(shifted, ReadInPieces(&ReadBlockScalar, shifted.input, c.valueBytes, bytewise));
  }
}

TEST(NumberReaderTest, StopsAtTheEndMarkWithoutReadingFurther) {
  ReaderState state;
  const std::string input = std::string("7 8\x1A") + "9 x";
  uint8_t out[MaxOutBytes(8, 1)];
  const BlockResult r =
      ReadBlockScalar(state, reinterpret_cast<const uint8_t*>(input.data()), input.size(), 1, out);
  EXPECT_EQ(r.stop, ReadStop::kEndMark);
  EXPECT_EQ(r.stopOffset, 3u);
  EXPECT_EQ(state.offset, 3u);
  ASSERT_EQ(r.outBytes, 2u);
  EXPECT_EQ(out[1], 8);
}

// Numbers outside the sample's range are written all the same and counted, with the first
// one's offset (a byte of that number), whatever block boundaries cut them.
TEST(NumberReaderTest, CountsNumbersOutsideTheSampleRange) {
  struct Case {
    const char* input;
    int valueBytes;
    uint64_t count;
    uint64_t first;  // the offset counted for the first one
  };
  static const Case kCases[] = {
      {"0 255 -128 -0 +255", 1, 0, 0},
      {"256", 1, 1, 2},
      {"1 -129 300", 1, 2, 5},
      {"0000000000255 00256", 1, 1, 18},
      {"4294967296", 1, 1, 9},  // wraps to 0 modulo 2^32, still too large
      {"18446744073709551616", 2, 1, 19},
      {"65535 -32768 -0", 2, 0, 0},
      {"65536 -32769\r\n", 2, 2, 4},
      {"7 12\r3 999\r\n", 1, 1, 10},  // 123 fits; the CR before the line end is named
      {"1-256-2", 1, 1, 4},
      {"16777215 -8388608 65536 -0", 3, 0, 0},
      {"16777216", 3, 1, 7},
      {"1 -8388609 99999999999", 3, 2, 9},
      {"4294967295 -2147483648 0004294967295", 4, 0, 0},
      {"4294967296", 4, 1, 9},  // wraps to 0
      {"8589934597", 4, 1, 9},  // wraps to 5
      {"-2147483649 1", 4, 1, 10},
      {"7 42949672950", 4, 1, 12},
      {"429496729\r6", 4, 1, 10},  // the CR joins the digits: 4294967296
  };
  for (const Case& c : kCases) {
    const std::string input = c.input;
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      SCOPED_TRACE(std::string(c.input) + " cut at " + std::to_string(cut));
      ReaderState state;
      std::vector<uint8_t> out(MaxOutBytes(input.size(), c.valueBytes));
      const auto* p = reinterpret_cast<const uint8_t*>(input.data());
      ReadBlockScalar(state, p, cut, c.valueBytes, out.data());
      ReadBlockScalar(state, p + cut, input.size() - cut, c.valueBytes, out.data());
      FinishInput(state, c.valueBytes, out.data());
      EXPECT_EQ(state.outOfRange, c.count);
      if (c.count > 0) {
        EXPECT_EQ(state.firstOutOfRange, c.first);
      }
    }
  }
}

// The densest input, "1-1-1...", must fit the room MaxOutBytes promises.
TEST(NumberReaderTest, DensestInputFitsTheOutputBound) {
  std::string input = "1";
  while (input.size() < 1001)
    input += "-1";
  for (int valueBytes = 1; valueBytes <= kMaxValueBytes; ++valueBytes) {
    const Outcome o = ReadInPieces(&ReadBlockScalar, input, valueBytes, {});
    const size_t numbers = (input.size() + 1) / 2;
    EXPECT_EQ(o.data.size(), numbers * static_cast<size_t>(valueBytes));
    EXPECT_LE(o.data.size(), MaxOutBytes(input.size(), valueBytes) - kOutSlack);
  }
}

}  // namespace
}  // namespace quovel
