// Inputs with the exact sample bytes (or the error) that reading them must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/read/number_reader.h"

namespace quovel::testing {

// The rows below fill the members by position, so a new member belongs at the end, with a default;
// put elsewhere, it would shift the values of every row.
struct ReadingCase {
  const char* name;
  // A std::string, not a C string, because one input has a zero byte in its middle.
  std::string input;
  int valueBytes;                   // bytes per value
  // Low byte first, cut to valueBytes: 70000 is 0x11170, so two bytes give 0x70, 0x11. Error rows
  // leave it empty.
  std::string data;                 // expected sample bytes, when stop is kNone
  ReadStop stop = ReadStop::kNone;  // kBadByte or kLoneSign for an error
  // Counts every input byte from 0, carriage returns and the byte order mark too. For kLoneSign it
  // is the place of the sign, not of what follows: 2 for "1 - 5".
  uint64_t offset = 0;              // error position
  // The column leaves out the byte order mark: with the mark before "1 x", the x is at offset 5
  // but column 3. Rows without an error keep 0 in both.
  uint64_t line = 0, column = 0;
};

// Takes ints because 0xFF in braces would be a narrowing error where char is signed. Zero bytes
// are kept, so {5, 0, 3, 0} gives four bytes.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s.push_back(static_cast<char>(b));
  return s;
}

inline std::vector<ReadingCase> ReadingCases() {
  using std::string;
  const ReadStop bad = ReadStop::kBadByte, sign = ReadStop::kLoneSign;
  // Literals are split after a hex escape where a digit follows, since "\x1A30" would be read as
  // one escape. The input with a zero byte passes its length, 5, or the string would end at that
  // byte.
  return {
      {"Empty", "", 1, ""},
      {"OnlyWhiteSpace", " \t\n\v\f\r \r\n", 1, ""},
      {"ThreeNumbers", "1 2 3", 1, Bytes({1, 2, 3})},
      {"ThreeNumbersWithLineEnds", "1\n2\n3\n", 1, Bytes({1, 2, 3})},
      {"MinusOne16", "-1", 2, Bytes({0xFF, 0xFF})},
      {"ThreeHundred16", "300", 2, Bytes({0x2C, 0x01})},
      {"Seventy16", "70000", 2, Bytes({0x70, 0x11})},
      {"ThreeHundred8", "300", 1, Bytes({0x2C})},
      {"MinusOne8", "-1", 1, Bytes({0xFF})},
      {"CrLfReadsAsLf", "10\r\n20\r\n", 1, Bytes({10, 20})},
      {"LoneCrJoinsDigits", "1\r2", 1, Bytes({12})},
      {"CrBetweenSignAndDigit", "-\r5", 1, Bytes({0xFB})},
      {"CtrlZEndsInput", string("10 20\x1A") + "30", 1, Bytes({10, 20})},
      {"CtrlZEndsNumber", string("12\x1A") + "x", 1, Bytes({12})},
      {"CtrlZAlone", "\x1A", 1, ""},
      {"MinusSplitsNumbers", "5-3", 1, Bytes({5, 0xFD})},
      {"PlusSplitsNumbers", "5+3", 2, Bytes({5, 0, 3, 0})},
      {"LeadingZeros", "007 -0008", 1, Bytes({7, 0xF8})},
      {"WrapsAt32Bits", "4294967295", 2, Bytes({0xFF, 0xFF})},
      {"MostNegative32", "-2147483648", 2, Bytes({0, 0})},
      {"TwentyDigits", "18446744073709551617", 2, Bytes({1, 0})},
      {"TwentyNines", "99999999999999999999", 2, Bytes({0xFF, 0xFF})},
      {"ThirtyDigits", "123456789012345678901234567890", 2, Bytes({0xD2, 0x0A})},
      {"LongNegative", "-98765432109876543210", 2, Bytes({0x16, 0x81})},
      {"ByteOrderMarkSkipped",
       "\xEF\xBB\xBF"
       "1 2",
       1, Bytes({1, 2})},
      {"NumberAtVeryEnd", "1\n2", 1, Bytes({1, 2})},
      // Errors, with their offset (from 0) and line and column (from 1).
      {"Comma", "1,2", 1, "", bad, 1, 1, 2},
      {"LetterOnSecondLine", "1 2\n3 x", 1, "", bad, 6, 2, 3},
      {"LetterAfterCrLf", "1\r\n2\r\nx", 1, "", bad, 6, 3, 1},
      {"DecimalPoint", "1.5", 1, "", bad, 1, 1, 2},
      {"Nul", string("1 \0 2", 5), 1, "", bad, 2, 1, 3},
      {"HighByte", "7 \x80", 1, "", bad, 2, 1, 3},
      {"ByteOrderMarkLater", "1 \xEF\xBB\xBF", 1, "", bad, 2, 1, 3},
      {"ColumnAfterByteOrderMark",
       "\xEF\xBB\xBF"
       "1 x",
       1, "", bad, 5, 1, 3},
      {"LoneSign", "+", 1, "", sign, 0, 1, 1},
      {"SignThenBlank", "1 - 5", 1, "", sign, 2, 1, 3},
      {"TwoSigns", "+-5", 1, "", sign, 0, 1, 1},
      {"SignAtEnd", "12-", 1, "", sign, 2, 1, 3},
      {"SignBeforeCtrlZ", "3 -\x1A", 1, "", sign, 2, 1, 3},
      {"SignBeforeLineEnd", "5\r\n-\r\n3", 1, "", sign, 3, 2, 1},
  };
}

}  // namespace quovel::testing
