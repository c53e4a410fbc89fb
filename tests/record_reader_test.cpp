/*
 * Checks the text reader beneath the conversions: `ParseReadings`, which hands numbers to a
 * callback until the text ends or something stops it, and `ScanLayout`, which works out the header
 * and separator from the first lines. A `TextLayout` tells the parser whether decimals are
 * allowed, which columns to take and what separates them. The local `Parse` gathers the values
 * together with the final result, so a test can see both what was delivered and where reading
 * stopped.
 */
#include "convert/read/record_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace quovel {
namespace {

struct Parsed {
  std::vector<double> values;
  std::vector<size_t> starts;
  ParseResult result;
};

// Values delivered before a stop stay in `values`, which lets a test check what came out ahead of
// an error.
Parsed Parse(const TextLayout& layout, const std::string& text) {
  Parsed p;
  p.result = ParseReadings(layout, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                           [&](double v, size_t at) {
                             p.values.push_back(v);
                             p.starts.push_back(at);
                           });
  return p;
}

// No columns are listed, so the text is read as a plain run of numbers rather than as records.
TextLayout Decimals() {
  TextLayout layout;
  layout.decimals = true;
  return layout;
}

// Every form a writer of decimals uses, against the C library's strtod.
TEST(RecordReaderTest, DecimalsReadAsStrtodReadsThem) {
  // Includes values that are hard to round: 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and goes to the even one, 9007199254740992. The exponents of 400 go past the double's
  // limits, where infinity or zero is expected as from strtod, not a refusal.
  const char* const numbers[] = {
      "0",
      "-0",
      "+7",
      "1.5",
      "-0.25",
      ".5",
      "5.",
      "-.5",
      "1e3",
      "1E-3",
      "-1.5e+2",
      "+2.5E02",
      "0.1",
      "3.3",
      "-9.999999999999999e-01",
      "1.000000000000000000e+00",
      "-5.000000000000000000e-01",
      "123456789012345678",
      "1234567890123456789",
      "123456789012345678901234567890",
      "0.000000000000000000000000000001",
      "4.9e-324",
      "1.7976931348623157e308",
      "2.2250738585072011e-308",
      "9007199254740993",
      "0.30000000000000004",
      "00012.5000",
      "1e400",
      "-1e400",
      "1e-400",
      "123.456e-400",
  };
  std::string text;
  for (const char* n : numbers)
    text += std::string(n) + "\n";
  const Parsed p = Parse(Decimals(), text);
  ASSERT_EQ(p.result.stop, RecordStop::kNone);
  // Must hold before the loop, which indexes `values` by the position in `numbers`.
  ASSERT_EQ(p.values.size(), std::size(numbers));
  for (size_t i = 0; i < std::size(numbers); ++i) {
    const double expected = std::strtod(numbers[i], nullptr);
    EXPECT_EQ(p.values[i], expected) << numbers[i];
    // Equality cannot tell -0 from 0, so the sign is compared separately.
    EXPECT_EQ(std::signbit(p.values[i]), std::signbit(expected)) << numbers[i];
  }
}

// What is refused, and where: the byte's index, or the start of a sign or word.
TEST(RecordReaderTest, RefusesWithThePlace) {
  struct Case {
    const char* text;
    bool decimals;
    RecordStop stop;
    size_t at;
  };
  // Indexes count from 0. In "1 1.2.3" the second point, at 5, is the culprit, while an exponent
  // without digits is blamed on its "e", so "1e+" stops at 1. A word must match whole: "infinite"
  // is a bad byte at 0 although it begins with "inf". Words for non-finite values are recognised
  // even when decimals are off.
  const Case cases[] = {
      {"1 2.5", false, RecordStop::kBadByte, 3},  // no decimals without the options
      {"1 1.2.3", true, RecordStop::kBadByte, 5},
      {"1e", true, RecordStop::kBadByte, 1},
      {"1e+", true, RecordStop::kBadByte, 1},  // the exponent without digits
      {"1.5x", true, RecordStop::kBadByte, 3},
      {"5-3", true, RecordStop::kBadByte, 1},
      {"1,5", true, RecordStop::kBadByte, 1},  // a decimal comma only in ';' records
      {"  .", true, RecordStop::kBadByte, 2},
      {"-.", true, RecordStop::kBadByte, 1},
      {"e5", true, RecordStop::kBadByte, 0},
      {"0x10", true, RecordStop::kBadByte, 1},
      {"1 inf", true, RecordStop::kNotFinite, 2},
      {"-INF", true, RecordStop::kNotFinite, 0},
      {"+Infinity", true, RecordStop::kNotFinite, 0},
      {"2\nnan\n", true, RecordStop::kNotFinite, 2},
      {"NaN", false, RecordStop::kNotFinite, 0},
      {"infinite", true, RecordStop::kBadByte, 0},
      {"1 - 2", true, RecordStop::kLoneSign, 2},
      {"+", false, RecordStop::kLoneSign, 0},
      {"\xEF\xBB\xBF"
       "1",
       true, RecordStop::kBadByte, 0},  // the caller skips the mark
  };
  for (const Case& c : cases) {
    TextLayout layout;
    layout.decimals = c.decimals;
    const Parsed p = Parse(layout, c.text);
    EXPECT_EQ(p.result.stop, c.stop) << c.text;
    EXPECT_EQ(p.result.stopAt, c.at) << c.text;
  }
}

TEST(RecordReaderTest, RecordsGiveTheListedColumnsInOrder) {
  TextLayout layout;
  layout.decimals = true;
  // Column indexes count from 0 here, and their order is the output order: "1,2,3" gives the third
  // field and then the first, 3 and 1.
  layout.columns = {2, 0};
  struct Case {
    uint8_t separator;
    const char* text;
    std::vector<double> values;
  };
  // Blanks around a field are dropped, and with a blank as separator a run of blanks or tabs
  // counts as one. Lines holding only white space or a comment give no record. Fields beyond the
  // listed ones are ignored, as in "4 5 6 7 8", which gives 6 and 4.
  const Case cases[] = {
      {',', "1,2,3\n4 , 5 ,6\r\n", {3, 1, 6, 4}},
      {';', "1;2;3,5\n\n# a comment\n  # another\n-1,25;x;0\n", {3.5, 1, 0, -1.25}},
      {'\t', "1\t2\t3\n\t\n7\t \t9", {3, 1, 9, 7}},
      {' ', "  1   2\t3\n4 5 6 7 8\n", {3, 1, 6, 4}},
      {',', "1,text,3\n", {3, 1}},  // the columns not listed are not read
  };
  for (const Case& c : cases) {
    layout.separator = c.separator;
    // A comma can be the decimal point only while it does not separate fields, so "2;3,5" ends in
    // 3.5 in the ';' rows.
    layout.decimalComma = c.separator == ';';
    const Parsed p = Parse(layout, c.text);
    EXPECT_EQ(p.result.stop, RecordStop::kNone) << c.text;
    EXPECT_EQ(p.values, c.values) << c.text;
  }
}

TEST(RecordReaderTest, RecordWithoutAListedColumnStopsAtItsLine) {
  TextLayout layout;
  layout.columns = {1};
  layout.separator = ',';
  // A field that is absent, empty or only blank counts as missing alike.
  for (const char* text : {"1,2\n3\n", "1,2\n3,\n", "1,2\n3, \r\n"}) {
    const Parsed p = Parse(layout, text);
    EXPECT_EQ(p.result.stop, RecordStop::kMissingColumn) << text;
    // The stop is the start of the faulty record, not the place of the gap: "1,2" and its line
    // feed take bytes 0 to 3, so the second line begins at 4.
    EXPECT_EQ(p.result.stopAt, 4u) << text;
    EXPECT_EQ(p.values, std::vector<double>{2}) << text;
  }
}

TEST(RecordReaderTest, ScanFindsHeaderAndSeparator) {
  struct Case {
    const char* text;
    bool header;
    uint64_t headerLine;
    uint8_t separator;
  };
  const Case cases[] = {
      {"time,left,right\n0,1,2\n", true, 1, ','},
      {"# made by a logger\n\ntime;a;b\n0;1,5;2\n", true, 3, ';'},
      {"1.5e-3\t2E+4\n", false, 0, '\t'},
      {"1 2 3\n", false, 0, ' '},
      {"время,лево\n1,2\n", true, 1, ','},
      {"1,2\nx,y\n", false, 0, ','},  // only the first line can be a header
      {"t v\n", true, 1, ' '},        // a header and nothing else
      {"\t2\t\n", false, 0, ' '},     // tabs at the ends separate nothing
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    // The last argument says that the text ends here, so even a header with no data after it makes
    // a complete scan.
    const LayoutScan scan =
        ScanLayout(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
    EXPECT_TRUE(scan.complete) << c.text;
    EXPECT_EQ(scan.header, c.header) << c.text;
    EXPECT_EQ(scan.headerLine, c.headerLine) << c.text;
    EXPECT_EQ(scan.separator, c.separator) << c.text;
  }
  // The data line has no line feed and more text may follow, so its separator cannot be settled
  // yet: a later ';' could make this comma a decimal one.
  const std::string open = "a,b\n1,2";
  EXPECT_FALSE(
      ScanLayout(reinterpret_cast<const uint8_t*>(open.data()), open.size(), false).complete)
      << "the first data line may go on";
}

}  // namespace
}  // namespace quovel
