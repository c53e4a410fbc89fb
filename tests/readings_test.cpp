// Conversions with readings: decimals, records, mappings, float and extensible headers.
#include "convert/convert.h"
#include "frontend/messages/describe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

std::vector<float> Floats(const std::string& wav, size_t headerSize) {
  std::vector<float> v((wav.size() - headerSize) / 4);
  std::memcpy(v.data(), wav.data() + headerSize, v.size() * 4);
  return v;
}

Readings FloatReadings(std::vector<int> columns = {}) {
  Readings r;
  r.map.floatSamples = true;
  r.map.sampleBits = 32;
  r.columns = std::move(columns);
  return r;
}

class ReadingsTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string in = dir / "in.txt";
  std::string out = dir / "out.wav";
  ConvertReport report;

  // The samples the formula gives `readings`, `bits` wide, as the file holds them.
  static std::string Samples(const SampleMapper& mapper, const std::vector<double>& readings,
                             int bits) {
    std::string samples;
    for (double v : readings) {
      uint8_t b[4];
      mapper.Put(v, b);
      samples.append(reinterpret_cast<const char*>(b), static_cast<size_t>(bits / 8));
    }
    return samples;
  }
};

// The decimals give strtod's values, whatever the block size (every place a block can end)
// and however many threads read; among them numbers of up to 19 digits, far from the
// doubles' limits, and those just beyond.
TEST_F(ReadingsTest, DecimalsAtEveryChunkPosition) {
  const std::vector<std::string> numbers = {"0.5",
                                            "-0.25",
                                            "1e-3",
                                            "-2.5E-1",
                                            ".75",
                                            "-1",
                                            "1",
                                            "0",
                                            "3.0517578125e-05",
                                            "-.125",
                                            "+0.999999",
                                            "9.765625e-4",
                                            "-1.000000000000000000e+00",
                                            "0.1",
                                            "2",
                                            "-7e-1",
                                            "1.5e-299",
                                            "0.1234567890123456789",
                                            "0.12345678901234567891",
                                            "5.e-1",
                                            "0.00000000000000000001234",
                                            "9.999999999999999999e-01",
                                            "-4.9e-324",
                                            "-0.0"};
  std::string text;
  for (size_t i = 0; i < numbers.size(); ++i)
    text += numbers[i] + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? " " : "\t");
  WriteFile(in, text);
  std::vector<float> expected;
  for (const std::string& n : numbers) {
    const double v = std::strtod(n.c_str(), nullptr);
    expected.push_back(static_cast<float>(v < -1 ? -1 : v > 1 ? 1 : v));
  }
  const QualityFormat format = MakeFormat(8000, 1, 32);
  for (size_t threads : {size_t{1}, size_t{3}}) {
    for (size_t block = 1; block <= text.size() + 1; ++block) {
      SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(threads));
      ConvertOptions options;
      options.blockSize = block;
      options.threads = threads;
      ASSERT_TRUE(ConvertReadings(format, in, out, FloatReadings(), &report, options))
          << DescribeReport(report);
      const std::string wav = ReadFile(out);
      ASSERT_EQ(wav.size(), 58 + 4 * numbers.size());
      EXPECT_EQ(Floats(wav, 58), expected);
      EXPECT_EQ(report.clipped, 1u) << "the 2";
      EXPECT_EQ(report.clippedLine, 6u);
    }
  }
}

// Records: header, comments, each separator, decimal comma, CR LF, a missing field.
TEST_F(ReadingsTest, RecordCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> columns;
    std::vector<float> samples;  // empty: an error
    uint8_t separator;
    uint64_t headerLine;  // 0: none; with an error, the error's line
    ConvertError error;
  };
  const Case cases[] = {
      {"logger with header",
       "time,left,right\n0,0.5,-0.5\n1,0.25,-0.25\n",
       {2, 3},
       {0.5f, -0.5f, 0.25f, -0.25f},
       ',',
       1,
       ConvertError::kNone},
      {"columns swapped", "0,0.5,-0.5\n", {3, 2}, {-0.5f, 0.5f}, ',', 0, ConvertError::kNone},
      {"decimal comma",
       "t;x\n0;0,5\n1;-0,125\n",
       {2},
       {0.5f, -0.125f},
       ';',
       1,
       ConvertError::kNone},
      {"tabs and CR LF", "0\t0.5\r\n1\t0.75\r\n", {2}, {0.5f, 0.75f}, '\t', 0, ConvertError::kNone},
      {"blanks", "  0   0.5\n1 0.75  \n", {2}, {0.5f, 0.75f}, ' ', 0, ConvertError::kNone},
      {"comments and blank lines",
       "# numpy.savetxt\n\n# second\n0.5 1\n\n0.25 1\n",
       {1},
       {0.5f, 0.25f},
       ' ',
       0,
       ConvertError::kNone},
      {"header after a comment, with a mark",
       "\xEF\xBB\xBF# x\nвремя;уровень\n0;0,5\n",
       {2},
       {0.5f},
       ';',
       2,
       ConvertError::kNone},
      {"missing field", "a,b\n0,0.5\n1\n2,0.5\n", {2}, {}, ',', 3, ConvertError::kMissingColumn},
      {"empty field", "0,0.5\n1,\n", {2}, {}, ',', 2, ConvertError::kMissingColumn},
      {"a letter in a listed field", "0,0.5\n1,O.5\n", {2}, {}, ',', 2, ConvertError::kBadByte},
      {"nan", "0,0.5\n1,nan\n", {2}, {}, ',', 2, ConvertError::kNotFinite},
      {"end mark",
       "0,0.5\n\x1A"
       "1,x\n",
       {2},
       {0.5f},
       ',',
       0,
       ConvertError::kNone},
  };
  for (const Case& c : cases) {
    WriteFile(in, c.text);
    for (const auto& [block, threads] :
         {std::pair<size_t, size_t>{1, 1}, {7, 1}, {1 << 20, 1}, {3, 3}, {7, 3}, {16, 2}}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block) + ", threads " +
                   std::to_string(threads));
      ConvertOptions options;
      options.blockSize = block;
      options.threads = threads;
      const QualityFormat format = MakeFormat(8000, static_cast<uint16_t>(c.columns.size()), 32);
      const bool ok = ConvertReadings(format, in, out, FloatReadings(c.columns), &report, options);
      if (c.error != ConvertError::kNone) {
        ASSERT_FALSE(ok);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(report.line, c.headerLine);
        continue;
      }
      ASSERT_TRUE(ok) << DescribeReport(report);
      const std::string wav = ReadFile(out);
      const size_t header = WavHeaderSize(format, true);
      EXPECT_EQ(Floats(wav, header), c.samples);
      EXPECT_EQ(report.separator, c.separator);
      EXPECT_EQ(report.headerSkipped, c.headerLine > 0);
      EXPECT_EQ(report.headerLine, c.headerLine);
    }
  }
}

// A 10-bit ADC log: centred, scaled to 16 bits, the readings beyond 1023 clipped and told.
TEST_F(ReadingsTest, AdcReadingsCentredAndClipped) {
  WriteFile(in, "0\n512\n1023\n1500\n-3\n");
  Readings r;
  r.map.reading = Reading::kUnsigned;
  r.map.readingBits = 10;
  r.map.sampleBits = 16;
  ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 1, 16), in, out, r, &report));
  const std::string wav = ReadFile(out);
  ASSERT_EQ(wav.size(), 46u + 10);
  const int16_t expected[] = {-32768, 0, 32704, 32704, -32768};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(static_cast<int16_t>(U16(wav, 46 + 2 * i)), expected[i]) << i;
  EXPECT_EQ(report.clipped, 2u);
  EXPECT_EQ(report.clippedLine, 4u);
  EXPECT_EQ(report.outOfRange, 0u);
  EXPECT_EQ(ReadingsText(report),
            "10-битные отсчёты центрированы и масштабированы до 16 бит; 2 отсчёта вне "
            "диапазона обрезаны (первый — в строке 4).");
}

// Unsigned readings of up to 15 bits take the vector reader where the text allows it; a sign,
// a CR between digits, a decimal or a reading to clip sends a piece to the exact reader. Either
// way the samples are the formula's, at every block size and thread count.
TEST_F(ReadingsTest, UnsignedReadingsAtEveryChunkPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<double> readings;
  };
  const Case cases[] = {
      {"plain", "0 1 511 512\n1023\r\n77\t4\n", {0, 1, 511, 512, 1023, 77, 4}},
      {"a CR between digits", "5 1\r2 7\n", {5, 1, 2, 7}},
      {"a sign", "3 +4 8\n", {3, 4, 8}},
      {"a decimal", "3 512.5 8\n", {3, 512.5, 8}},
      {"one to clip", "3 1024 8 0\n", {3, 1024, 8, 0}},
      {"leading zeros", "0001023 00 000000000000000000000007\n", {1023, 0, 7}},
  };
  for (int bits : {8, 16, 24}) {
    Readings r;
    r.map.reading = Reading::kUnsigned;
    r.map.readingBits = 10;
    r.map.sampleBits = bits;
    const SampleMapper mapper(r.map);
    for (const Case& c : cases) {
      WriteFile(in, c.text);
      const std::string expected = Samples(mapper, c.readings, bits);
      for (size_t threads : {size_t{1}, size_t{3}}) {
        for (size_t block = 1; block <= c.text.size() + 1; ++block) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits, block " +
                       std::to_string(block) + ", threads " + std::to_string(threads));
          ConvertOptions options;
          options.blockSize = block;
          options.threads = threads;
          ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 1, static_cast<uint16_t>(bits)), in, out, r,
                                      &report, options))
              << DescribeReport(report);
          EXPECT_EQ(ReadFile(out).substr(46), expected);
        }
      }
    }
  }
}

// Signed readings take the same vector reader where every sign stands before a number's first
// digit after white space and no positive number is read as a negative one; a sign out of
// place, a minus zero, a CR between digits or a reading to clip sends a piece to the exact
// reader. Either way the samples, and the errors, are the formula's and the rules', at every
// block size and thread count.
TEST_F(ReadingsTest, SignedReadingsAtEveryChunkPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<double> readings;  // empty: an error
    ConvertError error;
    uint64_t column;  // of the error, on line 1
  };
  const ConvertError none = ConvertError::kNone;
  const Case cases[] = {
      {"plain", "0 -1 32767 -32768\n5\r\n-77\t4\n", {0, -1, 32767, -32768, 5, -77, 4}, none, 0},
      {"beyond 15 bits", "3 40000 -3 8 -40000\n", {3, 40000, -3, 8, -40000}, none, 0},
      {"positive read as negative", "-5 49152 7\n", {-5, 49152, 7}, none, 0},
      {"minus zero", "-0 49152 7 -00\n", {0, 49152, 7, 0}, none, 0},
      {"plus signs", "+3 +0 -4 +17\n", {3, 0, -4, 17}, none, 0},
      {"a CR between digits", "5 1\r2 -7\r-8\n", {5, 1, 2, -7, -8}, none, 0},
      {"leading zeros", "-0001 00032767 -000000000000000000032768\n", {-1, 32767, -32768}, none, 0},
      {"a minus after a digit", "1 5-3 2\n", {}, ConvertError::kBadByte, 4},
      {"a lone minus", "1 - 5\n", {}, ConvertError::kLoneSign, 3},
      {"a CR after the minus", "1 -\r5\n", {}, ConvertError::kLoneSign, 3},
      {"a sign at the end", "1 2 -", {}, ConvertError::kLoneSign, 5},
  };
  for (const auto& [readingBits, bits] : {std::pair<int, int>{16, 16}, {16, 8}, {12, 24}}) {
    Readings r;
    r.map.reading = Reading::kSigned;
    r.map.readingBits = readingBits;
    r.map.sampleBits = bits;
    const SampleMapper mapper(r.map);
    for (const Case& c : cases) {
      WriteFile(in, c.text);
      const std::string expected = Samples(mapper, c.readings, bits);
      for (size_t threads : {size_t{1}, size_t{3}}) {
        for (size_t block = 1; block <= c.text.size() + 1; ++block) {
          SCOPED_TRACE(std::string(c.name) + ", s" + std::to_string(readingBits) + " to " +
                       std::to_string(bits) + " bits, block " + std::to_string(block) +
                       ", threads " + std::to_string(threads));
          ConvertOptions options;
          options.blockSize = block;
          options.threads = threads;
          const bool ok = ConvertReadings(MakeFormat(8000, 1, static_cast<uint16_t>(bits)), in, out,
                                          r, &report, options);
          if (c.error != none) {
            ASSERT_FALSE(ok);
            EXPECT_EQ(report.error, c.error);
            EXPECT_EQ(report.line, 1u);
            EXPECT_EQ(report.column, c.column);
            continue;
          }
          ASSERT_TRUE(ok) << DescribeReport(report);
          EXPECT_EQ(ReadFile(out).substr(46), expected);
        }
      }
    }
  }
}

// The scan that decides whether a piece of N-bit readings can take the vector reader goes 32
// bytes at a time, for signed readings each byte with its neighbours: a sign out of place is
// found, and a sign in place passes, wherever it stands in a long piece, in the middle or at
// its end. ("5+3" is two numbers to the whole-number reading, so only the scan stops it.)
TEST_F(ReadingsTest, SignsAnywhereInALongPiece) {
  struct Case {
    const char* token;
    std::vector<double> readings;  // empty: an error
    ConvertError error;
    uint64_t column;  // of the error: its index in the token
  };
  const ConvertError none = ConvertError::kNone;
  const Case cases[] = {
      {"5-3", {}, ConvertError::kBadByte, 1},
      {"5+3", {}, ConvertError::kBadByte, 1},
      {"- 5", {}, ConvertError::kLoneSign, 0},
      {"-\r5", {}, ConvertError::kLoneSign, 0},
      {"-0", {0}, none, 0},
      {"+7", {7}, none, 0},
      {"-8", {-8}, none, 0},
      {"-40000", {-40000}, none, 0},
  };
  for (const Reading reading : {Reading::kSigned, Reading::kUnsigned}) {
    Readings r;
    r.map.reading = reading;
    r.map.readingBits = reading == Reading::kSigned ? 16 : 10;
    r.map.sampleBits = 16;
    const SampleMapper mapper(r.map);
    // Readings the vector reader takes, after the token.
    const double after = reading == Reading::kSigned ? -2 : 2;
    for (const Case& c : cases) {
      for (size_t lead = 0; lead < 80; ++lead) {
        for (const bool atEnd : {false, true}) {
          // `lead` bytes of ones before the token: "1 1 1" and a blank when odd.
          std::string text;
          std::vector<double> readings;
          for (size_t i = 0; i + 2 <= lead; i += 2, readings.push_back(1))
            text += "1 ";
          if (lead % 2 == 1)
            text += ' ';
          const size_t tokenAt = text.size();
          text += c.token;
          readings.insert(readings.end(), c.readings.begin(), c.readings.end());
          if (!atEnd) {
            for (int i = 0; i < 40; ++i, readings.push_back(after))
              text += after < 0 ? " -2" : " 2";
          }
          text += '\n';
          SCOPED_TRACE(std::string(reading == Reading::kSigned ? "s16" : "u10") + ": token " +
                       c.token + " after " + std::to_string(lead) + " bytes" +
                       (atEnd ? ", at the end" : ""));
          WriteFile(in, text);
          const bool ok = ConvertReadings(MakeFormat(8000, 1, 16), in, out, r, &report);
          if (c.error != none) {
            ASSERT_FALSE(ok);
            EXPECT_EQ(report.error, c.error);
            EXPECT_EQ(report.column, tokenAt + c.column + 1);
            continue;
          }
          ASSERT_TRUE(ok) << DescribeReport(report);
          EXPECT_EQ(ReadFile(out).substr(46), Samples(mapper, readings, 16));
        }
      }
    }
  }
}

// The file's own range: its smallest and largest reading; one value throughout is silence.
TEST_F(ReadingsTest, AutoRangeFromTheFile) {
  Readings r;
  r.map.reading = Reading::kAuto;
  r.map.sampleBits = 8;
  WriteFile(in, "2.5\n0.5\n1.5\n");
  ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 1, 8), in, out, r, &report));
  EXPECT_EQ(ReadFile(out).substr(46), std::string("\xFF\x00\x80", 3));
  EXPECT_EQ(report.map.low, 0.5);
  EXPECT_EQ(report.map.high, 2.5);
  EXPECT_FALSE(report.uniform);
  WriteFile(in, "3 3 3");
  ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 1, 8), in, out, r, &report));
  EXPECT_EQ(ReadFile(out).substr(46), "\x80\x80\x80");
  EXPECT_TRUE(report.uniform);
  EXPECT_NE(ReadingsText(report).find("тишина"), std::string::npos);
#if !defined(_WIN32)
  // The first pass needs an input that can be read again: a pipe's text is kept for it, and
  // gives the file a regular file gives.
  WriteFile(in, "1 2\n");
  ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 1, 8), in, out, r, &report));
  const std::string fromFile = ReadFile(out);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "1 2\n", 4), 4);
  close(pipeFds[1]);
  const std::string fromPipe = "/dev/fd/" + std::to_string(pipeFds[0]);
  EXPECT_TRUE(ConvertReadings(MakeFormat(8000, 1, 8), fromPipe, out, r, &report));
  close(pipeFds[0]);
  EXPECT_EQ(report.error, ConvertError::kNone);
  EXPECT_EQ(report.map.low, 1);
  EXPECT_EQ(report.map.high, 2);
  EXPECT_EQ(ReadFile(out), fromFile);
#endif
}

// Float samples: format 3 with a fact chunk; integer samples in more than two channels: the
// extensible format, with one too.
TEST_F(ReadingsTest, FloatAndExtensibleHeaders) {
  WriteFile(in, "0.5 -0.5 0.25 1 0 -1\n");
  ASSERT_TRUE(ConvertReadings(MakeFormat(48000, 2, 32), in, out, FloatReadings(), &report));
  std::string wav = ReadFile(out);
  ASSERT_EQ(wav.size(), 58u + 24);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(wav, 4), wav.size() - 8);
  EXPECT_EQ(U32(wav, 16), 18u);
  EXPECT_EQ(U16(wav, 20), 3) << "IEEE float";
  EXPECT_EQ(U16(wav, 22), 2);
  EXPECT_EQ(U32(wav, 28), 48000u * 8);
  EXPECT_EQ(U16(wav, 34), 32);
  EXPECT_EQ(wav.substr(38, 4), "fact");
  EXPECT_EQ(U32(wav, 46), 3u) << "frames";
  EXPECT_EQ(wav.substr(50, 4), "data");
  EXPECT_EQ(U32(wav, 54), 24u);

  WriteFile(in, "1,2,3,4\n5,6,7,8\n");
  Readings r;
  r.map.reading = Reading::kRange;
  r.map.low = 0;
  r.map.high = 8;
  r.map.sampleBits = 16;
  r.columns = {4, 3, 1};
  ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 3, 16), in, out, r, &report))
      << DescribeReport(report);
  wav = ReadFile(out);
  ASSERT_EQ(wav.size(), 80u + 12);
  EXPECT_EQ(U32(wav, 16), 40u);
  EXPECT_EQ(U16(wav, 20), 0xFFFE);
  EXPECT_EQ(U16(wav, 22), 3);
  EXPECT_EQ(U16(wav, 32), 6) << "block align";
  EXPECT_EQ(U16(wav, 38), 16) << "valid bits";
  EXPECT_EQ(U32(wav, 40), 7u) << "front left, right, centre";
  EXPECT_EQ(U16(wav, 44), 1) << "PCM sub-format";
  EXPECT_EQ(wav.substr(60, 4), "fact");
  EXPECT_EQ(U32(wav, 68), 2u) << "frames";
  EXPECT_EQ(wav.substr(72, 4), "data");
  EXPECT_EQ(static_cast<int16_t>(U16(wav, 80)), 0) << "column 4's 4: the middle";
  EXPECT_EQ(static_cast<int16_t>(U16(wav, 84)), -24576) << "column 1's 1";
}

// Errors name their line and column, also with several threads.
TEST_F(ReadingsTest, ErrorsNameLineAndColumn) {
  struct Case {
    std::string text;
    ConvertError error;
    uint64_t line, column;
  };
  const std::string many(200000, ' ');
  std::string lines;  // line feeds in every place of a block and of a vector
  for (int i = 0; i < 3000; ++i)
    lines += i % 3 == 0 ? "0.5\n" : i % 3 == 1 ? "-0.25\r\n" : "1\n";
  const Case cases[] = {
      {lines + "0.5 x", ConvertError::kBadByte, 3001, 5},
      {"0.5\n0.25 inf\n", ConvertError::kNotFinite, 2, 6},
      {"0.5\n-nan\n", ConvertError::kNotFinite, 2, 1},
      {"0.5\n 1.2.3\n", ConvertError::kBadByte, 2, 5},
      {"0.5 -\n", ConvertError::kLoneSign, 1, 5},
      {many + "0.5\n" + many + "\n0.5 x", ConvertError::kBadByte, 3, 5},
      {"0.5\n 0.25 " + std::string((size_t{1} << 20) + 10, '1') + "\n0.5\n",
       ConvertError::kReadingTooLong, 2, 7},
      {"0.5\n 1.2.3 " + std::string((size_t{1} << 20) + 10, '1') + "\n0.5\n",
       ConvertError::kBadByte, 2, 5},
  };
  for (const Case& c : cases) {
    WriteFile(in, c.text);
    for (size_t threads : {size_t{1}, size_t{4}}) {
      ConvertOptions options;
      options.threads = threads;
      options.blockSize = 4096;
      EXPECT_FALSE(
          ConvertReadings(MakeFormat(8000, 1, 32), in, out, FloatReadings(), &report, options));
      EXPECT_EQ(report.error, c.error);
      EXPECT_EQ(report.line, c.line);
      EXPECT_EQ(report.column, c.column);
      EXPECT_FALSE(testing::Exists(out));
    }
  }
}

// Whole numbers from columns, with no mapping: their low bits, as the whole-number reading
// writes them, the numbers outside the value's range counted.
TEST_F(ReadingsTest, PlainColumnsKeepTheWholeNumberRule) {
  WriteFile(in, "x,y\n1,-1\n2,300\n");
  Readings r;
  r.map.valueBytes = 1;
  r.map.sampleBits = 8;
  r.columns = {2};
  ASSERT_TRUE(ConvertReadings(MakeFormat(8000, 1, 8), in, out, r, &report));
  EXPECT_EQ(ReadFile(out).substr(46), "\xFF\x2C");
  EXPECT_EQ(report.outOfRange, 1u);
  EXPECT_EQ(report.outOfRangeLine, 3u);
  WriteFile(in, "1,2.5\n");
  EXPECT_FALSE(ConvertReadings(MakeFormat(8000, 1, 8), in, out, r, &report));
  EXPECT_EQ(report.error, ConvertError::kBadByte) << "no decimals without a mapping";
}

TEST_F(ReadingsTest, RefusesReadingsTheFormatCannotTake) {
  WriteFile(in, "1,2\n");
  Readings r = FloatReadings({1, 2});
  EXPECT_FALSE(ConvertReadings(MakeFormat(8000, 1, 32), in, out, r, &report))
      << "2 columns, 1 channel";
  EXPECT_EQ(report.error, ConvertError::kBadReading);
  r.columns = {1, 1};
  EXPECT_FALSE(ConvertReadings(MakeFormat(8000, 2, 32), in, out, r, &report)) << "a column twice";
  EXPECT_FALSE(ConvertReadings(MakeFormat(8000, 2, 16), in, out, FloatReadings(), &report))
      << "float samples in a 16-bit format";
  EXPECT_FALSE(testing::Exists(out));
}

}  // namespace
}  // namespace quovel
