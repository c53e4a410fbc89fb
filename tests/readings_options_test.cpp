/*
 * Exercises the command line's keys for readings, from parsed text to the format a conversion is
 * given. Each test is a table: a row's options go through `Parse`, and the resulting `RunSettings`
 * are compared with the row. An empty `CommandLineError` means the line was accepted, so the other
 * settings are compared only then. Accepted rows of the quality test go on through
 * `ReadingsFormatOf` and then `ReadingsOf`, whose result must be valid for that same format.
 */
#include "frontend/readings_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quovel {
namespace {

// Takes the options by value so the two paths can be appended to a copy; a caller's table row
// stays as written and can still be printed in a failure message.
RunSettings Parse(std::vector<std::string> options) {
  options.push_back("in.txt");
  options.push_back("out.wav");
  RunSettings s;
  // The outcome is read from `s.CommandLineError`, which is why no result is taken here and
  // refused lines come back to the caller like accepted ones.
  ParseCommandLine(s, options);
  return s;
}

TEST(ReadingsOptionsTest, ValuesOfIn) {
  struct Case {
    const char* argument;
    bool ok;
    // The defaults let a refused row give only its argument and `false`.
    Reading reading = Reading::kPlain;
    int bits = 0;
    double low = 0, high = 0;
  };
  // The bit count runs from 1 to 32, so u0 and u33 sit just outside it. A range needs its low end
  // strictly below its high end, hence 1..1 is refused, and each end takes at most one sign and no
  // exponent.
  const Case cases[] = {
      {"/in:u10", true, Reading::kUnsigned, 10, 0, 0},
      {"/in:u1", true, Reading::kUnsigned, 1, 0, 0},
      {"/in:u32", true, Reading::kUnsigned, 32, 0, 0},
      {"/in:s8", true, Reading::kSigned, 8, 0, 0},
      {"/in:-1..1", true, Reading::kRange, 0, -1, 1},
      {"/in:0..3.3", true, Reading::kRange, 0, 0, 3.3},
      {"/in:+.5..2.", true, Reading::kRange, 0, 0.5, 2},
      {"/in:auto", true, Reading::kAuto, 0, 0, 0},
      {"/in:u0", false},
      {"/in:u33", false},
      {"/in:s", false},
      {"/in:u+5", false},
      {"/in:1..1", false},
      {"/in:2..-1", false},
      {"/in:0..1e3", false},
      {"/in:+-1..1", false},
      {"/in:1.2.3..4", false},
      {"/in:0...1", true, Reading::kRange, 0, 0, 0.1},  // 0 to .1
      {"/in:", false},
      {"/in:AUTO", false},
  };
  for (const Case& c : cases) {
    const RunSettings s = Parse({"/cd", c.argument});
    EXPECT_EQ(s.CommandLineError.empty(), c.ok) << c.argument << ": " << s.CommandLineError;
    if (!c.ok) {
      // A refusal has to quote the offending key, so that the user can find it among several.
      EXPECT_NE(s.CommandLineError.find(c.argument), std::string::npos) << c.argument;
      continue;
    }
    EXPECT_EQ(s.InputReading, c.reading) << c.argument;
    EXPECT_EQ(s.ReadingBits, c.bits) << c.argument;
    // Exact comparison is intended: 3.3 must parse to the same double the compiler gives the
    // literal.
    EXPECT_EQ(s.ReadingLow, c.low) << c.argument;
    EXPECT_EQ(s.ReadingHigh, c.high) << c.argument;
  }
}

TEST(ReadingsOptionsTest, ValuesOfCol) {
  struct Case {
    const char* argument;
    std::vector<int> columns;  // empty: refused
  };
  const Case cases[] = {
      {"/col:2", {2}}, {"/col:3,1", {3, 1}}, {"/col:0", {}},    {"/col:1,1", {}},
      {"/col:", {}},   {"/col:1,", {}},      {"/col:1,,2", {}}, {"/col:a", {}},
  };
  for (const Case& c : cases) {
    // A plain rate leaves the channel count to follow the columns, so both {2} and {3, 1} can
    // pass. A quality with fixed channels would refuse one of them for its count.
    const RunSettings s = Parse({"/rate:8000", c.argument});
    EXPECT_EQ(s.CommandLineError.empty(), !c.columns.empty()) << c.argument;
    if (!c.columns.empty()) {
      EXPECT_EQ(s.Columns, c.columns) << c.argument;
    }
  }
}

// Once the line is read: the columns against the channels, the value width against the bits,
// and the format the converter gets.
TEST(ReadingsOptionsTest, CheckedAgainstTheQuality) {
  struct Case {
    std::vector<std::string> options;
    bool ok;
    int channels = 0, bits = 0;
  };
  // /cd stands for 2 channels of 16 bits and /tf for 1 of 8, which decides most rows: /int16 with
  // a mapping agrees with the first and contradicts the second. /float raises the bits to 32, so
  // /int16 then conflicts even with /cd.
  const Case cases[] = {
      {{"/cd", "/col:2,3", "/in:u10"}, true, 2, 16},
      {{"/cd", "/int16", "/in:u10"}, true, 2, 16},  // agrees with the bits
      {{"/tf", "/int16", "/in:u10"}, false},
      {{"/rate:48000", "/24", "/int32", "/in:s24"}, false},
      {{"/rate:48000", "/24", "/int24", "/in:s24"}, true, 1, 24},
      {{"/cd", "/float"}, true, 2, 32},
      {{"/cd", "/float", "/int16"}, false},
      {{"/cd", "/float", "/int32"}, true, 2, 32},
      {{"/cd", "/col:2"}, false},
      {{"/tf", "/col:1,2"}, false},
      {{"/rate:1000", "/col:1,2,3", "/in:-5..5", "/16"}, true, 3, 16},
      {{"/rate:1000", "/col:1,2,3,4,5,6,7,8"}, true, 8, 8},
      {{"/rate:1000", "/col:1,2,3,4,5,6,7,8,9"}, false},
      {{"/rate:1000", "/stereo", "/col:1,2,3"}, false},  // the channels were chosen
      {{"/tf", "/col:1", "/int16"}, true, 1, 8},         // no mapping: values as ever
  };
  for (const Case& c : cases) {
    const RunSettings s = Parse(c.options);
    std::string line;
    for (const std::string& o : c.options)
      line += o + " ";
    EXPECT_EQ(s.CommandLineError.empty(), c.ok) << line << s.CommandLineError;
    if (!c.ok)
      continue;
    QualityFormat format{};
    // A failure here ends the test, since the checks below would read a format that was never
    // filled in.
    ASSERT_TRUE(ReadingsFormatOf(s, format)) << line;
    EXPECT_EQ(format.channels, c.channels) << line;
    EXPECT_EQ(format.bitsPerSample, c.bits) << line;
    EXPECT_TRUE(IsValidReadings(format, ReadingsOf(s, format))) << line;
  }
}

// Each refusal whole: what was wrong, with the values, and that no file was touched.
TEST(ReadingsOptionsTest, RefusalsSayWhyWhole) {
  struct Case {
    std::vector<std::string> options;
    const char* text;
  };
  // The numbers inside the texts are computed: 32 bits comes from /float although /cd has 16, and
  // 9 is the count of the columns listed. Rewording a message means changing it here too.
  const Case cases[] = {
      {{"/cd", "/in:u33"},
       "Неверный ключ /in:u33: после /in: нужно uN или sN (N от 1 до 32), LO..HI (LO меньше HI) "
       "или auto, например /in:u10, /in:-1..1. Файлы не тронуты."},
      {{"/rate:8000", "/col:1,1"},
       "Неверный ключ /col:1,1: после /col: нужны номера столбцов с 1 через запятую, без "
       "повторов, например /col:2,3. Файлы не тронуты."},
      {{"/cd", "/float", "/int16"},
       "С /in: и /float число байтов на отсчёт следует разрядности качества (32 бит), а /int16 с "
       "ней не согласуется: уберите его. Файлы не тронуты."},
      {{"/rate:1000", "/col:1,2,3,4,5,6,7,8,9"},
       "В /col: указано столбцов: 9, а с /rate:N столбцы дают не больше 8 каналов. Файлы не "
       "тронуты."},
      {{"/tf", "/col:1,2,3"},
       "В /col: указано столбцов: 3, а каналов у качества: 1. Укажите столько столбцов, сколько "
       "каналов (или /rate:N без ключа каналов: тогда каналов столько, сколько столбцов, до 8). "
       "Файлы не тронуты."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(c.options).CommandLineError, c.text) << c.options.back();
}

}  // namespace
}  // namespace quovel
