// Any rate and width: the header, the converter, the command line and its texts.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "frontend/console.h"
#include "frontend/messages/describe.h"
#include "frontend/run_settings.h"
#include "tests/reading_cases.h"
#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Copies the header array into a string, zero bytes included, so one EXPECT_EQ compares it whole
// with the golden text.
std::string HeaderOf(const QualityFormat& f, uint32_t dataSize) {
  const WavHeader h = MakeWavHeader(f, dataSize);
  return std::string(h.begin(), h.end());
}

// Writes the low byte first, as WAV fields are stored: 48000 is 0xBB80 and becomes 80 BB 00 00.
// The shifts bind tighter than the mask, and the last byte needs no mask because only 8 bits are
// left after shifting by 24.
std::string Le32(uint32_t v) {
  return Bytes({int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24)});
}

// Golden headers, written out field by field.
TEST(FormatHeaderTest, GoldenHeaders) {
  // One header to check. The rate, byte rate and align are worked out by hand in the rows, so an
  // error in MakeFormat shows up as well as one in MakeWavHeader.
  struct Golden {
    const char* name;
    QualityFormat format;
    uint32_t dataSize;
    std::string fields;  // bytes 20 to 37: tag, channels, rate, byte rate, align, bits, extra
  };
  // Byte rate is rate times frame size: 48000 * 6 = 288000 for stereo 24 bit and 96000 * 4 =
  // 384000 for mono 32 bit. The last row puts the largest 32-bit number in both the rate and the
  // byte rate.
  const std::vector<Golden> cases = {
      {"48 kHz stereo 24 bit", MakeFormat(48000, 2, 24), 12,
       Bytes({1, 0, 2, 0}) + Le32(48000) + Le32(288000) + Bytes({6, 0, 24, 0, 0, 0})},
      {"96 kHz mono 32 bit", MakeFormat(96000, 1, 32), 8,
       Bytes({1, 0, 1, 0}) + Le32(96000) + Le32(384000) + Bytes({4, 0, 32, 0, 0, 0})},
      {"1 Hz mono 8 bit", MakeFormat(1, 1, 8), 0,
       Bytes({1, 0, 1, 0}) + Le32(1) + Le32(1) + Bytes({1, 0, 8, 0, 0, 0})},
      {"16 kHz mono 16 bit", MakeFormat(16000, 1, 16), 3,
       Bytes({1, 0, 1, 0}) + Le32(16000) + Le32(32000) + Bytes({2, 0, 16, 0, 0, 0})},
      {"largest byte rate", MakeFormat(0xFFFFFFFFu, 1, 8), 1,
       Bytes({1, 0, 1, 0}) + Le32(0xFFFFFFFFu) + Le32(0xFFFFFFFFu) + Bytes({1, 0, 8, 0, 0, 0})},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.name);
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 8 + 18 of the fmt chunk
    // and 8 of the data chunk's head make 38, plus the data. With 12 data bytes that is 50; with 3
    // it is 41, so an odd length adds no padding byte.
    const std::string want = "RIFF" + Le32(c.dataSize + 38) + "WAVEfmt " + Le32(18) + c.fields +
                             "data" + Le32(c.dataSize);
    EXPECT_EQ(HeaderOf(c.format, c.dataSize), want);
  }
}

// The sixteen rows are formats like any other, and only they have an index.
TEST(FormatHeaderTest, DesignRowsAreTheirOwnFormats) {
  for (int q = 0; q < kQualityCount; ++q) {
    const QualityFormat& row = kQualityTable[static_cast<size_t>(q)];
    // Built again from the three free fields alone, so the derived fields of the table row are
    // checked too once the headers are compared.
    const QualityFormat f = MakeFormat(row.sampleRate, row.channels, row.bitsPerSample);
    EXPECT_EQ(QualityOf(f), q);
    EXPECT_EQ(HeaderOf(f, 77), HeaderOf(row, 77)) << q;
    // The overload that takes a table index must give the same bytes as the one that takes a
    // format. The size 77 only has to be equal in all the calls.
    const WavHeader byIndex = MakeWavHeader(q, 77);
    EXPECT_EQ(HeaderOf(f, 77), std::string(byIndex.begin(), byIndex.end())) << q;
  }
  // A near miss is no table row: 44100 Hz stereo is row 15 with 16 bits, yet with 24 bits it has
  // no index. All of rate, channels and width have to match.
  EXPECT_EQ(QualityOf(MakeFormat(48000, 2, 16)), -1);
  EXPECT_EQ(QualityOf(MakeFormat(44100, 2, 24)), -1);
}

// Two limits meet here: rate times frame bytes must fit 32 bits, and frame bytes must fit 16 bits.
// Most checks come in pairs, the largest value that passes and the next one that does not.
TEST(FormatHeaderTest, ByteRateLimit) {
  EXPECT_TRUE(IsValidFormat(0xFFFFFFFFu, 1, 8));
  // 4294967295 * 2 is 8589934590. A product kept in 32 bits would wrap and could look valid, so
  // this case needs wider arithmetic.
  EXPECT_FALSE(IsValidFormat(0xFFFFFFFFu, 1, 16));
  EXPECT_TRUE(IsValidFormat(0x7FFFFFFFu, 2, 8));  // 4294967294
  EXPECT_FALSE(IsValidFormat(0x80000000u, 2, 8));
  EXPECT_TRUE(IsValidFormat(1073741823u, 1, 32));
  // 1073741824 * 4 is exactly 2^32, which wraps to 0 in 32 bits; one hertz less gives 4294967292
  // and fits.
  EXPECT_FALSE(IsValidFormat(1073741824u, 1, 32));
  EXPECT_TRUE(IsValidFormat(715827882u, 2, 24));  // 4294967292
  // 715827883 * 6 is 4294967298, two past 2^32.
  EXPECT_FALSE(IsValidFormat(715827883u, 2, 24));
  EXPECT_TRUE(IsValidFormat(1, 65535, 8));
  EXPECT_FALSE(IsValidFormat(1, 65535, 16));  // a frame of 131070 bytes
  // 16383 channels of 4 bytes make a frame of 65532 bytes; one channel more makes 65536, one past
  // what the 16-bit align field holds.
  EXPECT_TRUE(IsValidFormat(1, 16383, 32));
  EXPECT_FALSE(IsValidFormat(1, 16384, 32));
  EXPECT_FALSE(IsValidFormat(0, 1, 8));
  EXPECT_FALSE(IsValidFormat(8000, 0, 8));
  // Widths that are not 8, 16, 24 or 32 are refused, even 64, which is a whole number of bytes.
  for (uint32_t bits : {0u, 4u, 12u, 20u, 33u, 64u})
    EXPECT_FALSE(IsValidFormat(8000, 1, bits)) << bits;
}

// Gives each test its own scratch folder, since the test framework builds a new fixture object for
// every test.
class FormatConvertTest : public ::testing::Test {
 protected:
  // Must stay declared before in and out: members are initialized in order of declaration, and
  // both paths are built from it.
  ScratchDir dir;
  std::string in = dir / "in.txt";
  std::string out = dir / "out.wav";
  // Passed again for every case of a test, so a field that a conversion failed to set would still
  // hold the last case's value and fail the checks.
  ConvertReport report;
};

// Each case through files, read in small and large blocks.
TEST_F(FormatConvertTest, RatesAndWidths) {
  struct Case {
    const char* name;
    QualityFormat format;
    // Bytes written for each number. It is independent of the width named in the header.
    int valueBytes;
    std::string input;
    std::string data;
  };
  // Numbers keep their low bytes and wrap, they are not clamped: 16777217 is 2^24 + 1 and gives 1
  // 0 0 in three bytes, 4294967296 gives four zeros, and 300 (0x12C) gives 0x2C. The thirty-digit
  // number shows that this holds for digits far beyond 64 bits.
  const std::vector<Case> cases = {
      {"24-bit values", MakeFormat(48000, 2, 24), 3, "1 -1 8388607 -8388608 16777217",
       Bytes({1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0x80, 1, 0, 0})},
      {"32-bit values", MakeFormat(96000, 1, 32), 4, "-2 2147483647 -2147483648 4294967296",
       Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80, 0, 0, 0, 0})},
      {"32 bits of a long number", MakeFormat(1000, 1, 32), 4, "123456789012345678901234567890",
       Bytes({0xD2, 0x0A, 0x3F, 0x4E})},
      {"any rate with bytes", MakeFormat(16000, 1, 8), 1, "128 300 -1", Bytes({128, 0x2C, 0xFF})},
      {"any rate with 16-bit values", MakeFormat(1, 2, 16), 2, "70000 -2",
       Bytes({0x70, 0x11, 0xFE, 0xFF})},
      // The header and the width of each number are separate choices.
      {"bytes under a 24-bit header", MakeFormat(8000, 1, 24), 1, "1 2 3", Bytes({1, 2, 3})},
      {"32-bit values under an 8-bit header", MakeFormat(8000, 1, 8), 4, "258",
       Bytes({2, 1, 0, 0})},
      {"empty", MakeFormat(48000, 2, 32), 4, " \n", ""},
  };
  for (const Case& c : cases) {
    WriteFile(in, c.input);
    // A block of 1 splits every number and sign between reads, so the parser has to carry its
    // state over; the block of 2^20 bytes takes each input whole.
    for (size_t block : {size_t{1}, size_t{5}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      ConvertOptions options;
      options.blockSize = block;
      ASSERT_TRUE(ConvertTextToWav(c.format, in, out, c.valueBytes, &report, options))
          << DescribeReport(report);
      // The size in the header comes from the bytes really written, so the expected header is
      // built from the data and not from the input text.
      EXPECT_EQ(ReadFile(out), HeaderOf(c.format, static_cast<uint32_t>(c.data.size())) + c.data);
      EXPECT_EQ(report.quality, QualityOf(c.format));
      EXPECT_EQ(report.dataBytes, c.data.size());
      // Five 24-bit values are 15 bytes in stereo frames of 6, which leaves a partial frame of 3.
      // Three single bytes under the mono 24-bit header fill one frame exactly, and no data at all
      // is not partial.
      EXPECT_EQ(report.partialFrame, c.data.size() % c.format.blockAlign != 0);
    }
  }
}

// A design format through the general call gives the file of its index, byte for byte.
TEST_F(FormatConvertTest, DesignFormatsGiveTheDesignFile) {
  // Holds a negative number, one too large for a byte, one too large for 16 bits and a CR LF. Five
  // values also leave a partial frame in stereo.
  WriteFile(in, "1 -2 300 70000\r\n5");
  for (int q = 0; q < kQualityCount; ++q) {
    for (bool int16 : {false, true}) {
      SCOPED_TRACE(std::to_string(q) + (int16 ? " int16" : ""));
      ASSERT_TRUE(ConvertTextToWav(q, in, out, int16));
      // Read now, because the second conversion writes to the same path.
      const std::string design = ReadFile(out);
      const QualityFormat& row = kQualityTable[static_cast<size_t>(q)];
      // The index overload chooses the value width by a flag, the general one by a byte count:
      // true stands for 2 and false for 1.
      ASSERT_TRUE(ConvertTextToWav(MakeFormat(row.sampleRate, row.channels, row.bitsPerSample), in,
                                   out, int16 ? 2 : 1, &report));
      EXPECT_EQ(ReadFile(out), design);
      EXPECT_EQ(report.quality, q);
    }
  }
}

// What no header can name is refused before any file is touched.
TEST_F(FormatConvertTest, RefusedFormatsTouchNothing) {
  WriteFile(in, "1 2 3");
  // An existing output shows a premature open for writing: that would empty or replace the old
  // text.
  WriteFile(out, "old");
  QualityFormat inconsistent = MakeFormat(48000, 2, 16);
  // Stereo 16 bit has frames of 4 bytes. With 2 here the fields contradict each other, though each
  // alone could stand in a header.
  inconsistent.blockAlign = 2;
  QualityFormat overflowing = MakeFormat(0x80000000u, 1, 8);
  overflowing.channels = 2;  // the byte rate 2^32 no longer fits
  struct Case {
    const char* name;
    QualityFormat format;
    int valueBytes;
  };
  // The fields are rate, channels, bits, byte rate and align, in that order. The last two rows
  // have a sound format and fail on the value width, which has to be from 1 to 4, and they report
  // the same kBadFormat.
  const std::vector<Case> cases = {
      {"rate 0", QualityFormat{0, 1, 8, 0, 1}, 1},
      {"12 bits", QualityFormat{8000, 1, 12, 12000, 1}, 2},
      {"no channels", QualityFormat{8000, 0, 8, 0, 0}, 1},
      {"byte rate beyond 32 bits", overflowing, 1},
      {"derived fields wrong", inconsistent, 2},
      {"no bytes a value", MakeFormat(8000, 1, 8), 0},
      {"five bytes a value", MakeFormat(8000, 1, 32), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ConvertTextToWav(c.format, in, out, c.valueBytes, &report));
    EXPECT_EQ(report.error, ConvertError::kBadFormat);
    EXPECT_EQ(ReadFile(out), "old");
    // The listing also catches a temporary file left beside the output, which the check of the old
    // text would not see.
    EXPECT_EQ(testing::Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
    EXPECT_NE(DescribeReport(report).find("Файлы не тронуты."), std::string::npos);
  }
}

// The warning about CRs that join digits: where they do, with how many and the first one.
TEST_F(FormatConvertTest, LoneCrBetweenDigitsIsCounted) {
  // joined counts the places where a CR stands between two digits; first is the byte offset, from
  // 0, of the first such CR and stays 0 when there is none.
  struct Case {
    const char* name;
    std::string input;
    uint64_t joined, first;
    std::string data;
  };
  // A CR is skipped, so digits on both sides run together: 10, 20 and 30 become 102030, or
  // 0x18E8E, whose low byte is 0x8E. A sign or blank beside the CR, or the end of the text, means
  // nothing was joined. In the last row the CRs are at offsets 5 and 9, so the first is 5. The end
  // mark row is put together from two strings because "\x1A8" would read as one longer escape.
  const std::vector<Case> cases = {
      {"lone CR", "1\r2", 1, 1, Bytes({12})},
      {"CR LF", "1\r\n2", 0, 0, Bytes({1, 2})},
      {"lines ending in CR", "10\r20\r30\r", 2, 2, Bytes({0x8E})},  // 102030
      {"several CRs count once", "1\r\r\r2 3", 1, 1, Bytes({12, 3})},
      {"CR then blank", "5\r 6", 0, 0, Bytes({5, 6})},
      {"CR after a sign", "-\r5", 0, 0, Bytes({0xFB})},
      {"CR before a sign", "4\r-1", 0, 0, Bytes({4, 0xFF})},
      {"CR at the end", "7\r", 0, 0, Bytes({7})},
      {"CR before the end mark", std::string("7\r\x1A") + "8", 0, 0, Bytes({7})},
      {"later in the file", "1 2 3\r4 5\r6", 2, 5, Bytes({1, 2, 34, 56})},
  };
  for (const Case& c : cases) {
    WriteFile(in, c.input);
    // Blocks of 1 and 2 bytes put a CR and its neighbouring digits in different reads. Both the
    // count and the offset within the whole file have to survive that.
    for (size_t block : {size_t{1}, size_t{2}, size_t{1} << 20}) {
      // The count depends on the text alone, so it must be the same for one-byte and three-byte
      // values.
      for (int valueBytes : {1, 3}) {
        SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
        ConvertOptions options;
        options.blockSize = block;
        ASSERT_TRUE(
            ConvertTextToWav(MakeFormat(8000, 1, 8), in, out, valueBytes, &report, options));
        EXPECT_EQ(report.joinedCrs, c.joined);
        EXPECT_EQ(report.firstJoinedCr, c.first);
        // The expected data is written for one-byte values only. It shows that counting the CRs
        // does not change what is converted.
        if (valueBytes == 1) {
          EXPECT_EQ(ReadFile(out).substr(kWavHeaderSize), c.data);  // the bytes stay
        }
        const std::string words = DescribeReport(report);
        // The warning has to appear exactly when something was joined; a file with harmless CRs
        // must not bring it up.
        EXPECT_EQ(words.find("числа, разделённые только CR, слились в одно") != std::string::npos,
                  c.joined > 0)
            << words;
      }
    }
  }
}

// A large input read on several threads counts the same places as one thread does.
TEST_F(FormatConvertTest, LoneCrCountOnSeveralThreads) {
  // Builds about 1.38 million bytes: 400000 numbers, each with one separator after it. Every
  // thousandth separator is a CR, the others are LF.
  std::string text;
  uint64_t first = 0;
  for (int i = 0; i < 400000; ++i) {
    text += std::to_string(i % 200);
    if (i % 1000 == 999) {
      // Taken before the CR is added, so it is that CR's own offset, 3449. Zero can mark "not yet
      // set" because digits always come before a CR here.
      if (first == 0)
        first = text.size();
      text += "\r";
    } else {
      text += "\n";
    }
  }
  WriteFile(in, text);
  for (size_t threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    ConvertOptions options;
    options.threads = threads;
    // Blocks of 65536 bytes cut this text into more than twenty parts, so there is work to share
    // and the offsets have to be added up across parts.
    options.blockSize = size_t{1} << 16;
    ASSERT_TRUE(ConvertTextToWav(13, in, out, false, &report, options));
    // There are 400 CRs, but no digit follows the last one.
    EXPECT_EQ(report.joinedCrs, 399u);  // the last CR ends the file
    EXPECT_EQ(report.firstJoinedCr, first);
  }
}

// Three- and four-byte values read on several threads give the file and the report of one
// thread, with stops and errors anywhere.
TEST_F(FormatConvertTest, WideValuesOnSeveralThreads) {
  std::string base;
  // Grows to just over 3000 bytes of long numbers. Those whose i divides by 7, the first included,
  // end in CR LF and the rest in a space, so block edges fall on all sorts of characters.
  for (int i = 0; base.size() < 3000; ++i)
    base +=
        std::to_string((i * 2654435761u) % 4294967296ull - 2147483648ll) + (i % 7 ? " " : "\r\n");
  // Runs one conversion and packs its outcome into one string: the output file or the error text,
  // then both CR figures. Comparing two strings then also tells success from failure.
  auto convert = [&](const std::string& text, int valueBytes, size_t threads, size_t block) {
    WriteFile(in, text);
    ConvertOptions options;
    options.threads = threads;
    options.blockSize = block;
    const bool ok =
        ConvertTextToWav(MakeFormat(48000, 2, 24), in, out, valueBytes, &report, options);
    return (ok ? ReadFile(out) : DescribeReport(report)) + "|" + std::to_string(report.joinedCrs) +
           "|" + std::to_string(report.firstJoinedCr);
  };
  // In turn: nothing, a CR that joins digits, a letter, the end mark and a sign without a number.
  // Each goes in at steps of 389 bytes, often in the middle of a number.
  for (const char* insertion : {"", "1\r2", "x", "\x1A", " - "}) {
    for (size_t at = 0; at < base.size(); at += 389) {
      const std::string text = base.substr(0, at) + insertion + base.substr(at);
      for (int valueBytes : {3, 4}) {
        // The single-threaded run with the whole text in one block is the reference for the four
        // combinations below.
        const std::string want = convert(text, valueBytes, 1, 1 << 20);
        for (size_t threads : {2, 3}) {
          // A ten-digit number does not fit in a block of 7, so numbers are spread over blocks and
          // perhaps over threads.
          for (size_t block : {7, 64}) {
            EXPECT_EQ(convert(text, valueBytes, threads, block), want)
                << "insertion at " << at << ", " << valueBytes << " bytes, " << threads
                << " threads, blocks of " << block;
          }
        }
      }
    }
  }
}

// What one command line must leave in RunSettings, and the format FormatOf then makes of it.
struct WideParseCase {
  const char* name;
  std::vector<std::string> arguments;
  // QualityIndex, which the options add up: /stereo adds 2, /16 adds 1 and /44k adds 12.
  int index;
  std::string text;
  uint32_t rate;  // SampleRate
  int bits;       // SampleBits
  // ValueBytes is 3 or 4 when /int24 or /int32 holds; 0 means neither does, also after a later
  // /int16.
  int valueBytes;
  bool commandLine = true;
  // What FormatOf gives: rate, channels, bits (0 rate: no format).
  uint32_t formatRate = 0;
  int channels = 0, formatBits = 0;
};

TEST(WideCommandLineTest, Cases) {
  const std::string cd = " компакт-диск (44100 Гц; 16 бит; стерео)";
  // /rate, /24 and /32 leave the index alone and override its rate or width: /cd with /rate:96000
  // stays at 15 and takes stereo and 16 bits from there. A preset given later clears both
  // overrides. Two /44k make 24, past the last row 15, so there is no format although a rate was
  // given. The words of replaced options stay in the text.
  const std::vector<WideParseCase> cases = {
      {"RateAlone", {"/rate:48000", "x", "y"}, 0, " 48000 Гц;", 48000, 0, 0, true, 48000, 1, 8},
      {"RateStereo24",
       {"/rate:48000", "/stereo", "/24", "x", "y"},
       2,
       " 48000 Гц; стерео; 24 бит;",
       48000,
       24,
       0,
       true,
       48000,
       2,
       24},
      {"DesignRateKeepsItsWords",
       {"/rate:22050", "/16", "x", "y"},
       1,
       " 22050 Гц; 16 бит;",
       22050,
       0,
       0,
       true,
       22050,
       1,
       16},
      {"RateAfterPresetReplacesItsRate",
       {"/cd", "/rate:96000", "x", "y"},
       15,
       cd + " 96000 Гц;",
       96000,
       0,
       0,
       true,
       96000,
       2,
       16},
      {"PresetAfterRateSetsItsOwn",
       {"/rate:96000", "/32", "/cd", "x", "y"},
       15,
       cd,
       0,
       0,
       0,
       true,
       44100,
       2,
       16},
      {"RateReplacesRateOptions",
       {"/44k", "/rate:1000", "/mono", "x", "y"},
       12,
       " 44100 Гц; 1000 Гц; моно;",
       1000,
       0,
       0,
       true,
       1000,
       1,
       8},
      {"ThirtyTwoBitsWithPreset",
       {"/tf", "/32", "/int32", "x", "y"},
       0,
       " телефон (8000 Гц; 8 бит; моно) 32 бит;",
       0,
       32,
       4,
       true,
       8000,
       1,
       32},
      {"Int24AloneIsNoQuality", {"/int24", "x", "y"}, 0, "", 0, 0, 3, false, 8000, 1, 8},
      {"LastValueWidthHolds",
       {"/int32", "/int16", "/cd", "x", "y"},
       15,
       cd,
       0,
       0,
       0,
       true,
       44100,
       2,
       16},
      {"LastValueWidthHolds2",
       {"/int16", "/int24", "/cd", "x", "y"},
       15,
       cd,
       0,
       0,
       3,
       true,
       44100,
       2,
       16},
      {"LargestRate",
       {"/rate:4294967295", "x", "y"},
       0,
       " 4294967295 Гц;",
       4294967295u,
       0,
       0,
       true,
       4294967295u,
       1,
       8},
      {"IndexOutsideTable",
       {"/44k", "/44k", "/rate:48000", "x", "y"},
       24,
       " 44100 Гц; 44100 Гц; 48000 Гц;",
       48000,
       0,
       0,
       true,
       0,
       0,
       0},
  };
  for (const WideParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case, because options add to what is already in the settings.
    RunSettings s;
    ParseCommandLine(s, c.arguments);
    EXPECT_EQ(s.QualityIndex, c.index);
    EXPECT_EQ(s.QualityText, c.text);
    EXPECT_EQ(s.SampleRate, c.rate);
    EXPECT_EQ(s.SampleBits, c.bits);
    EXPECT_EQ(s.ValueBytes, c.valueBytes);
    EXPECT_EQ(s.CommandLineMode, c.commandLine);
    EXPECT_EQ(s.CommandLineError, "");
    EXPECT_EQ(s.InputPath, "x");
    EXPECT_EQ(s.OutputPath, "y");
    QualityFormat f{};
    EXPECT_EQ(FormatOf(s, f), c.formatRate != 0);
    // f is looked at only when a format is expected; a refusal promises nothing about its fields.
    if (c.formatRate != 0) {
      EXPECT_EQ(f.sampleRate, c.formatRate);
      EXPECT_EQ(f.channels, c.channels);
      EXPECT_EQ(f.bitsPerSample, c.formatBits);
    }
  }
}

TEST(WideCommandLineTest, WidthOptionsAreOptions) {
  for (const char* option : {"/nowindow", "/24", "/32", "/int24", "/int32"}) {
    const int k = MatchOption(option);
    // Stops the test on -1, which would otherwise index the table out of bounds on the next line.
    ASSERT_GE(k, 0) << option;
    EXPECT_EQ(OptionTable[k].text, option);
  }
  // The rate option takes the rest of the argument as its value.
  EXPECT_EQ(OptionTable[MatchOption("/rate:48000")].text, "/rate:");
  // An option must match in full and in case: a missing colon, extra letters after /24 or capitals
  // make it unknown.
  for (const char* other : {"/rate", "/24bit", "/int8", "/INT24", "/rate48000"})
    EXPECT_EQ(MatchOption(other), -1) << other;
}

// The command line through the console path: exit status, what is printed, what is written.
TEST(WideCommandLineTest, ConsoleTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int status;
    std::string out;  // standard output, with IN and OUT for the file names
    std::string err;  // standard error
    bool written;
  };
  const std::string badRate =
      ": после /rate: нужна частота целым числом от 1 до 4294967295 (отсчётов в секунду), "
      "например /rate:48000. Файлы не тронуты.\n";
  // The eight numbers give 24 bytes at 3 bytes each, or 4 frames of 6; at one byte each they give
  // 8 bytes, or 2 frames of 4. In the refused byte rates, 2147483648 * 2 and 1073741824 * 4 both
  // come to 2^32, one more than fits.
  const std::vector<Case> cases = {
      {"48 kHz stereo 24 bit",
       {"/rate:48000", "/stereo", "/24", "/int24"},
       0,
       "Создание OUT из IN\nЗвуковой файл WAV готов! Качество 48000 Гц; стерео; 24 бит;\n"
       "4 отсчёта на канал, меньше 0,01 с\n",
       "",
       true},
      {"design rate",
       {"/rate:44100", "/stereo", "/16"},
       0,
       "Создание OUT из IN\nЗвуковой файл WAV готов! Качество 44100 Гц; стерео; 16 бит;\n"
       "2 отсчёта на канал, меньше 0,01 с\n",
       "",
       true},
      {"rate 0", {"/rate:0", "/16"}, 2, "", "Неверный ключ /rate:0" + badRate, false},
      {"no rate", {"/rate:"}, 2, "", "Неверный ключ /rate:" + badRate, false},
      {"not a number", {"/rate:48k"}, 2, "", "Неверный ключ /rate:48k" + badRate, false},
      {"rate beyond 32 bits",
       {"/rate:4294967296"},
       2,
       "",
       "Неверный ключ /rate:4294967296" + badRate,
       false},
      {"sign", {"/rate:+8000"}, 2, "", "Неверный ключ /rate:+8000" + badRate, false},
      {"byte rate beyond 32 bits",
       {"/rate:2147483648", "/stereo"},
       2,
       "",
       "Частота 2147483648 Гц при 2 каналах и 8 битах даёт 4294967296 байт в секунду, а поле "
       "заголовка WAV вмещает не более 4294967295: уменьшите частоту, число каналов или "
       "разрядность. Файлы не тронуты.\n",
       false},
      {"byte rate beyond 32 bits, mono",
       {"/32", "/rate:1073741824"},
       2,
       "",
       "Частота 1073741824 Гц при 1 канале и 32 битах даёт 4294967296 байт в секунду, а поле "
       "заголовка WAV вмещает не более 4294967295: уменьшите частоту, число каналов или "
       "разрядность. Файлы не тронуты.\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that an output written by an earlier case cannot be taken for
    // this one's.
    ScratchDir dir;
    const std::string in = dir / "in.txt", out = dir / "out.wav";
    WriteFile(in, "1 2 3 4 5 6 7 8");
    std::vector<std::string> arguments = c.options;
    arguments.push_back(in);
    arguments.push_back(out);
    std::ostringstream stdOut, stdErr;
    EXPECT_EQ(RunConsole(arguments, stdOut, stdErr), c.status);
    std::string wantOut = c.out;
    // Puts the real paths in place of the two names, each of which occurs at most once. Refused
    // cases expect no output, so find gives npos and nothing is replaced.
    for (const auto& [name, path] : {std::pair{"OUT", out}, std::pair{"IN", in}}) {
      const size_t at = wantOut.find(name);
      if (at != std::string::npos)
        wantOut.replace(at, std::strlen(name), path);
    }
    EXPECT_EQ(stdOut.str(), wantOut);
    // A refused command line ends by saying where the help is.
    EXPECT_EQ(stdErr.str(), c.status == 2 ? c.err + "Попробуйте «quovel --help»\n" : c.err);
    EXPECT_EQ(testing::Exists(out), c.written);
  }
}

}  // namespace
}  // namespace quovel
