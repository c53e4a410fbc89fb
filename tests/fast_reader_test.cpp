// The vector readers against the scalar reader, byte for byte, on every reader this
// processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/read/number_reader.h"
#include "frontend/messages/describe.h"
#include "tests/reading_cases.h"
#include "tests/reference_reader.h"

namespace quovel {
namespace {

struct Outcome {
  std::string data;
  ReadStop stop = ReadStop::kNone;
  uint64_t stopOffset = 0;
  // The state after every block: offset and phase, and what the phase makes meaningful.
  std::vector<std::string> states;
  // Numbers out of range in all, and the offset counted for the first.
  uint64_t outOfRange = 0;
  uint64_t firstOutOfRange = 0;
};

std::string Describe(const ReaderState& s) {
  std::string d = "offset " + std::to_string(s.offset) + " phase " + std::to_string(s.phase) +
                  " out of range " + std::to_string(s.outOfRange);
  if (s.outOfRange > 0)
    d += " first at " + std::to_string(s.firstOutOfRange);
  if (s.phase == ReaderState::kInNumber) {
    d += " value " + std::to_string(s.value) + (s.negative ? " negative" : "");
  }
  if (s.phase == ReaderState::kAfterSign) {
    d += " sign at " + std::to_string(s.signOffset) + (s.negative ? " minus" : " plus");
  }
  if (s.joinedCrs > 0) {
    d += " joined " + std::to_string(s.joinedCrs) + " first at " + std::to_string(s.firstJoinedCr);
  }
  return d;
}

// Feeds `input` in blocks of `blockSize` bytes (the last one shorter), each block in a heap
// buffer of exactly its size and with an output buffer of exactly `outBytes(n)`, so that the
// sanitizer build catches any read or write outside them; `finish` ends the input into a
// buffer of `lastBytes`.
template <class OutBytes, class ReadOne, class Finish>
Outcome Feed(const std::string& input, size_t blockSize, OutBytes outBytes, ReadOne readOne,
             size_t lastBytes, Finish finish) {
  Outcome o;
  ReaderState state;
  auto take = [&](const BlockResult& r, const std::vector<uint8_t>& out) {
    o.data.append(reinterpret_cast<const char*>(out.data()), r.outBytes);
    o.stop = r.stop;
    o.stopOffset = r.stopOffset;
    o.outOfRange = state.outOfRange;
    o.firstOutOfRange = state.firstOutOfRange;
  };
  for (size_t from = 0; from < input.size() || from == 0; from += blockSize) {
    const size_t n = std::min(blockSize, input.size() - from);
    std::vector<uint8_t> block(input.begin() + static_cast<ptrdiff_t>(from),
                               input.begin() + static_cast<ptrdiff_t>(from + n));
    std::vector<uint8_t> out(outBytes(n));
    take(readOne(state, block.data(), n, out.data()), out);
    o.states.push_back(Describe(state));
    if (o.stop != ReadStop::kNone)
      return o;
    if (input.empty())
      break;
  }
  std::vector<uint8_t> last(lastBytes);
  take(finish(state, last.data()), last);
  return o;
}

Outcome Read(ReadBlockFn read, const std::string& input, int valueBytes, size_t blockSize) {
  return Feed(
      input, blockSize, [&](size_t n) { return MaxOutBytes(n, valueBytes); },
      [&](ReaderState& st, const uint8_t* in, size_t n, uint8_t* out) {
        return read(st, in, n, valueBytes, out);
      },
      static_cast<size_t>(valueBytes),
      [&](ReaderState& st, uint8_t* out) { return FinishInput(st, valueBytes, out); });
}

// Control bytes and bytes from 80 hex shown as \xNN, for the messages.
std::string Printable(const std::string& s) {
  std::string p;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      p += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      p += "\\x";
      p += kHex[c >> 4];
      p += kHex[c & 15];
    }
  }
  return p;
}

std::vector<ReaderChoice> VectorReaders() {
  std::vector<ReaderChoice> readers;
  for (const ReaderChoice& r : SupportedReaders())
    if (r.read != &ReadBlockScalar)
      readers.push_back(r);
  return readers;
}

// Reads `input` with every vector reader and the scalar reader in blocks of each size, with
// each of `widths` bytes a value, and expects the same outcome. Returns false after the
// first difference.
bool SameAsScalar(const std::string& input, const std::vector<size_t>& blockSizes,
                  const std::string& what, std::initializer_list<int> widths = {1, 2, 3, 4}) {
  for (int valueBytes : widths) {
    for (size_t blockSize : blockSizes) {
      const Outcome want = Read(&ReadBlockScalar, input, valueBytes, blockSize);
      for (const ReaderChoice& reader : VectorReaders()) {
        const Outcome got = Read(reader.read, input, valueBytes, blockSize);
        const bool same = got.data == want.data && got.stop == want.stop &&
                          got.stopOffset == want.stopOffset && got.states == want.states;
        EXPECT_TRUE(same) << reader.name << " " << 8 * valueBytes << "-bit values, blocks of "
                          << blockSize << ": " << what;
        if (!same)
          return false;
      }
    }
  }
  return true;
}

// Clean text of mixed numbers that the vector readers take in their fast path, long enough
// to span several 64-byte chunks.
std::string CleanText(size_t length, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* const kPieces[] = {"7",     "42", "255", "-128",  "+3",  "0",
                                        "31999", "-1", "007", "65535", "5-3", "12+4"};
  static const char kSeparators[] = {' ', ' ', '\n', '\t', '\v', '\f'};
  std::string s;
  while (s.size() < length) {
    s += kPieces[rng() % std::size(kPieces)];
    s += kSeparators[rng() % std::size(kSeparators)];
    if (rng() % 8 == 0)
      s += "\r\n";  // a CR before a line end stays in the fast path
  }
  s.resize(length);
  return s;
}

TEST(FastReaderTest, TheScalarReaderIsAlwaysOffered) {
  ASSERT_FALSE(SupportedReaders().empty());
  EXPECT_EQ(SupportedReaders().back().read, &ReadBlockScalar);
  EXPECT_EQ(BestReader(), SupportedReaders().front().read);
  EXPECT_STREQ(BestReaderName(), SupportedReaders().front().name);
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2.
  EXPECT_GE(VectorReaders().size(), 1u);
#endif
}

// The reading cases, each placed after clean text so that it falls at every position of a
// 64-byte chunk.
TEST(FastReaderTest, ReadingCasesAtEveryChunkPosition) {
  for (const testing::ReadingCase& c : testing::ReadingCases()) {
    const std::string base = CleanText(200, 1);
    for (size_t at = 60; at < 60 + 66; ++at) {
      // The clean text is cut after a separator so that the case starts a new number.
      std::string input = base.substr(0, at) + " " + c.input + " " + base.substr(at);
      if (!SameAsScalar(input, {4096, 64, 97}, std::string(c.name) + " at " + std::to_string(at)))
        return;
    }
  }
}

// Bytes that leave the fast path or end the input, at every position of a few chunks and
// across every block boundary of several block sizes.
TEST(FastReaderTest, AdversarialBytesAtEveryPosition) {
  static const char* const kInsertions[] = {
      "\r",   "\r\r", "1\r2", "-\r5", "-",       "+",  "--5",      "+-",    "\x1A", "x",
      "\x80", "\xFF", "\r\n", "5-3",  "-\r\r\n", "\v", "9\r\r\r8", "1\r-2", "- ",   "-\x1A",
  };
  const std::string base = CleanText(260, 2);
  for (const char* insertion : kInsertions) {
    for (size_t at = 0; at <= base.size(); ++at) {
      const std::string input = base.substr(0, at) + insertion + base.substr(at);
      std::string what = Printable(insertion);
      what += " at " + std::to_string(at);
      if (!SameAsScalar(input, {1, 63, 64, 65, 100, 128, 1 << 12}, what))
        return;
    }
  }
  // A NUL byte, which a C string cannot hold.
  for (size_t at = 0; at <= base.size(); ++at) {
    std::string input = base;
    input.insert(at, 1, '\0');
    if (!SameAsScalar(input, {64, 1 << 12}, "NUL at " + std::to_string(at)))
      return;
  }
}

// Long numbers, signed or not, starting at every position and cut by every block boundary:
// beyond 8 digits for bytes and 16 for 16-bit values only the last digits count.
TEST(FastReaderTest, LongNumbersAtEveryPosition) {
  static const char* const kNumbers[] = {
      "12345678",
      "123456789",
      "-99999999999",
      "+1234567890123456",
      "18446744073709551617",
      "-98765432109876543210",
      "00000000000000000000000000000000000256",
      "4294967295",
  };
  const std::string base = CleanText(200, 3);
  for (const char* number : kNumbers) {
    for (size_t at = 0; at <= 130; ++at) {
      const std::string input = base.substr(0, at) + " " + number + "\n" + base.substr(at);
      if (!SameAsScalar(input, {1, 7, 64, 65, 1 << 12},
                        std::string(number) + " at " + std::to_string(at)))
        return;
    }
  }
  // One number longer than a block and a chunk: the digits go through in many pieces.
  std::string huge = "-";
  for (int i = 0; i < 700; ++i)
    huge += static_cast<char>('0' + i % 10);
  EXPECT_TRUE(SameAsScalar(CleanText(90, 4) + " " + huge + " " + CleanText(90, 5),
                           {1, 64, 100, 333, 1 << 12}, "700 digits"));
}

// Values at and just past the limits of both sample widths, at every position of a few
// chunks: the vector readers count the ones that do not fit exactly as the scalar reader does
// (the count and the first one's offset are part of the compared state). The last ones are
// 16-bit values whose first four digits are at or next to the limit's.
TEST(FastReaderTest, OutOfRangeValuesAtEveryPosition) {
  static const char* const kValues[] = {
      "255",    "256",    "-128",   "-129",   "250",   "259",    "199",    "-120",
      "-130",   "1000",   "00256",  "0255",   "999",   "-999",   "65535",  "65536",
      "-32768", "-32769", "-32000", "69999",  "99999", "6553",   "65",     "100000",
      "-00129", "+300",   "25",     "258",    "260",   "-125",   "-12",    "026",
      "-32800", "65540",  "-99999", "+65536", "300",   "-200",   "-199",   "200",
      "-100",   "099",    "-099",   "65529",  "65530", "65539",  "-32759", "-32760",
      "-32770", "-32999", "-33000", "9999",   "-9999", "065535", "065536", "-032769",
  };
  // Mixed text, and text of values that fit 8 bits with no number of more than three digits
  // (nor one of 250 or more), where the chunks around the value have nothing to count; once
  // with negative numbers among them, once without (the readers take a shorter way through a
  // chunk with no negative number).
  auto fittingText = [](std::initializer_list<const char*> values) {
    const std::vector<const char*> v(values);
    std::string text;
    for (size_t i = 0; text.size() < 200; ++i)
      text += std::string(v[i * 5 % v.size()]) + (i % 3 == 0 ? "\n" : " ");
    return text;
  };
  const std::string fitting = fittingText({"7", "42", "199", "-128", "+3", "0", "249", "-99"});
  const std::string positive = fittingText({"7", "42", "199", "128", "+3", "0", "249", "99"});
  for (const std::string& base : {CleanText(200, 6), fitting, positive}) {
    for (const char* value : kValues) {
      for (size_t at = 0; at <= 140; ++at) {
        for (const char* after : {" ", "\r\n", "-7 "}) {
          const std::string input = base.substr(0, at) + " " + value + after + base.substr(at);
          if (!SameAsScalar(input, {64, 65, 1 << 12},
                            std::string(value) + " at " + std::to_string(at)))
            return;
        }
      }
    }
  }
}

// Values at and past the limits of three- and four-byte samples, and numbers of up to 16
// digits and just beyond (which the vector readers read in two words, or digit by digit), at
// every position of a few chunks, amid text of such values.
TEST(FastReaderTest, WideValuesAtEveryPosition) {
  static const char* const kValues[] = {
      "8388607",          "8388608",           "-8388608",
      "-8388609",         "16777215",          "16777216",
      "-16777216",        "2147483647",        "-2147483648",
      "-2147483649",      "4294967295",        "4294967296",
      "99999999",         "-100000000",        "1234567890123456",
      "9999999999999999", "12345678901234567", "-00000000000000004294967295",
      "0000016777215",    "+4294967296000",
  };
  std::mt19937 rng(22);
  std::string base;
  while (base.size() < 220) {
    base += std::to_string(static_cast<int32_t>(rng()) >> (rng() % 28));
    base += " \n\t"[rng() % 3];
  }
  for (const char* value : kValues) {
    for (size_t at = 0; at <= 140; ++at) {
      for (const char* after : {" ", "\r\n", "-7 "}) {
        const std::string input = base.substr(0, at) + " " + value + after + base.substr(at);
        if (!SameAsScalar(input, {64, 65, 1 << 12},
                          std::string(value) + " at " + std::to_string(at), {3, 4}))
          return;
      }
    }
  }
}

// Seeded random text from an alphabet weighted towards what the fast path sees, with now and
// then a byte that leaves it; random block sizes.
TEST(FastReaderTest, RandomTextMatchesTheScalarReader) {
  std::mt19937 rng(20261218);
  static const char kAlphabet[] = "0123456789012345678901234567890123456789    \n\n\t-+-\r";
  for (int round = 0; round < 600; ++round) {
    std::string input;
    const size_t length = rng() % 700;
    for (size_t i = 0; i < length; ++i)
      input += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    if (rng() % 4 == 0 && !input.empty())
      input[rng() % input.size()] = "x\x1A\x00"[rng() % 3];
    const size_t blockSize = 1 + rng() % 300;
    if (!SameAsScalar(input, {blockSize, 1 << 12}, "round " + std::to_string(round)))
      return;
  }
}

// The densest input uses all the room that MaxOutBytes promises; the vector readers' wide
// stores must stay within its slack.
TEST(FastReaderTest, DensestInputStaysWithinTheOutputBound) {
  std::string input = "1";
  while (input.size() < 4001)
    input += "-1";
  EXPECT_TRUE(SameAsScalar(input, {64, 65, 1000, 1 << 13}, "1-1-1..."));
  std::string spaced = "1";
  while (spaced.size() < 4001)
    spaced += " 1";
  EXPECT_TRUE(SameAsScalar(spaced, {64, 1 << 13}, "1 1 1..."));
}

// The plain reader, which every vector reader is compared with, against the reference
// reader on every reading case and on random text, with every width and in blocks of every
// size.
TEST(FastReaderTest, ScalarReaderMatchesTheReference) {
  std::vector<std::string> inputs;
  for (const testing::ReadingCase& c : testing::ReadingCases())
    inputs.push_back(c.input.substr(c.input.starts_with("\xEF\xBB\xBF") ? 3 : 0));
  for (const char* extra :
       {"8388607 -8388608 16777216 16777215", "2147483647 -2147483648",
        "4294967296 -1 99999999999999999999", "123456789012345678901234567890",
        "4294967295 -2147483649 8589934597 429496729\r6\r\n", "-98765432109876543210 +70000"}) {
    inputs.push_back(extra);
  }
  std::mt19937 rng(13);
  static const char kAlphabet[] = "01234567890123456789   \n\t-+\r";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (size_t i = rng() % 300; i > 0; --i)
      text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    inputs.push_back(text);
  }
  for (const std::string& input : inputs) {
    for (int valueBytes = 1; valueBytes <= kMaxValueBytes; ++valueBytes) {
      const testing::ReferenceResult want = testing::ReferenceRead(input, valueBytes);
      for (size_t blockSize : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{1} << 12}) {
        const Outcome got = Read(&ReadBlockScalar, input, valueBytes, blockSize);
        const std::string what = Printable(input) + ", " + std::to_string(valueBytes) +
                                 " bytes, blocks of " + std::to_string(blockSize);
        ASSERT_EQ(got.data, std::string(want.data.begin(), want.data.end())) << what;
        ASSERT_EQ(got.stop, want.stop) << what;
        ASSERT_EQ(got.stopOffset, want.stopOffset) << what;
        ASSERT_EQ(got.outOfRange, want.outOfRange) << what;
        if (want.outOfRange > 0) {
          ASSERT_EQ(got.firstOutOfRange, want.firstOutOfRange) << what;
        }
      }
    }
  }
}

// The converter gives the same file with every reader and block size.
TEST(FastReaderTest, ConverterGivesTheSameFileWithEveryReader) {
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/quovel_fast_reader_in.txt";
  const std::string text = CleanText(50000, 6) + "\r\n-1 x";  // ends in an error
  const std::string good = CleanText(50000, 7);
  auto readFile = [](const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    std::string s;
    if (!f)
      return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      s.append(buf, n);
    fclose(f);
    return s;
  };
  auto writeFile = [](const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  };
  for (const std::string* content : {&good, &text}) {
    writeFile(input, *content);
    for (bool int16 : {false, true}) {
      // What each conversion gives: the file, or the report of the error.
      auto convert = [&](ReadBlockFn read, size_t blockSize, ConvertReport& report) {
        const std::string output = dir + "/quovel_fast_reader_out.wav";
        ConvertOptions options;
        options.readBlock = read;
        options.blockSize = blockSize;
        const bool ok = ConvertTextToWav(1, input, output, int16, &report, options);
        EXPECT_EQ(ok, content == &good);
        const std::string got = ok ? readFile(output) : DescribeReport(report);
        remove(output.c_str());
        return got;
      };
      ConvertReport wantReport;
      const std::string want = convert(&ReadBlockScalar, size_t{1} << 20, wantReport);
      for (const ReaderChoice& reader : VectorReaders()) {
        for (size_t blockSize : {size_t{4096}, size_t{1} << 20}) {
          ConvertReport report;
          EXPECT_EQ(convert(reader.read, blockSize, report), want)
              << reader.name << " blocks of " << blockSize;
          EXPECT_EQ(report.offset, wantReport.offset);
          EXPECT_EQ(report.line, wantReport.line);
          EXPECT_EQ(report.column, wantReport.column);
          EXPECT_EQ(report.outOfRange, wantReport.outOfRange);
          EXPECT_EQ(report.outOfRangeLine, wantReport.outOfRangeLine);
        }
      }
    }
  }
  remove(input.c_str());
}

}  // namespace
}  // namespace quovel
