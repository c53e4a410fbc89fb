// Inputs with the exact sample bytes (or the error) that reading them must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/read/number_reader.h"

namespace quovel::testing {

struct ReadingCase {
  const char* name;
  std::string input;
  bool int16;
  std::string data;                 // expected sample bytes, when stop is kNone
  ReadStop stop = ReadStop::kNone;  // kBadByte or kLoneSign for an error
  uint64_t offset = 0;              // error position
  uint64_t line = 0, column = 0;
};

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s.push_back(static_cast<char>(b));
  return s;
}

inline std::vector<ReadingCase> ReadingCases() {
  using std::string;
  const ReadStop bad = ReadStop::kBadByte, sign = ReadStop::kLoneSign;
  return {
      {"Empty", "", false, ""},
      {"OnlyWhiteSpace", " \t\n\v\f\r \r\n", false, ""},
      {"ThreeNumbers", "1 2 3", false, Bytes({1, 2, 3})},
      {"ThreeNumbersWithLineEnds", "1\n2\n3\n", false, Bytes({1, 2, 3})},
      {"MinusOne16", "-1", true, Bytes({0xFF, 0xFF})},
      {"ThreeHundred16", "300", true, Bytes({0x2C, 0x01})},
      {"Seventy16", "70000", true, Bytes({0x70, 0x11})},
      {"ThreeHundred8", "300", false, Bytes({0x2C})},
      {"MinusOne8", "-1", false, Bytes({0xFF})},
      {"CrLfReadsAsLf", "10\r\n20\r\n", false, Bytes({10, 20})},
      {"LoneCrJoinsDigits", "1\r2", false, Bytes({12})},
      {"CrBetweenSignAndDigit", "-\r5", false, Bytes({0xFB})},
      {"CtrlZEndsInput", string("10 20\x1A") + "30", false, Bytes({10, 20})},
      {"CtrlZEndsNumber", string("12\x1A") + "x", false, Bytes({12})},
      {"CtrlZAlone", "\x1A", false, ""},
      {"MinusSplitsNumbers", "5-3", false, Bytes({5, 0xFD})},
      {"PlusSplitsNumbers", "5+3", true, Bytes({5, 0, 3, 0})},
      {"LeadingZeros", "007 -0008", false, Bytes({7, 0xF8})},
      {"WrapsAt32Bits", "4294967295", true, Bytes({0xFF, 0xFF})},
      {"MostNegative32", "-2147483648", true, Bytes({0, 0})},
      {"TwentyDigits", "18446744073709551617", true, Bytes({1, 0})},
      {"TwentyNines", "99999999999999999999", true, Bytes({0xFF, 0xFF})},
      {"ThirtyDigits", "123456789012345678901234567890", true, Bytes({0xD2, 0x0A})},
      {"LongNegative", "-98765432109876543210", true, Bytes({0x16, 0x81})},
      {"ByteOrderMarkSkipped",
       "\xEF\xBB\xBF"
       "1 2",
       false, Bytes({1, 2})},
      {"NumberAtVeryEnd", "1\n2", false, Bytes({1, 2})},
      // Errors, with their offset (from 0) and line and column (from 1).
      {"Comma", "1,2", false, "", bad, 1, 1, 2},
      {"LetterOnSecondLine", "1 2\n3 x", false, "", bad, 6, 2, 3},
      {"LetterAfterCrLf", "1\r\n2\r\nx", false, "", bad, 6, 3, 1},
      {"DecimalPoint", "1.5", false, "", bad, 1, 1, 2},
      {"Nul", string("1 \0 2", 5), false, "", bad, 2, 1, 3},
      {"HighByte", "7 \x80", false, "", bad, 2, 1, 3},
      {"ByteOrderMarkLater", "1 \xEF\xBB\xBF", false, "", bad, 2, 1, 3},
      {"ColumnAfterByteOrderMark",
       "\xEF\xBB\xBF"
       "1 x",
       false, "", bad, 5, 1, 3},
      {"LoneSign", "+", false, "", sign, 0, 1, 1},
      {"SignThenBlank", "1 - 5", false, "", sign, 2, 1, 3},
      {"TwoSigns", "+-5", false, "", sign, 0, 1, 1},
      {"SignAtEnd", "12-", false, "", sign, 2, 1, 3},
      {"SignBeforeCtrlZ", "3 -\x1A", false, "", sign, 2, 1, 3},
      {"SignBeforeLineEnd", "5\r\n-\r\n3", false, "", sign, 3, 2, 1},
  };
}

}  // namespace quovel::testing
