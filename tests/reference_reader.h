// A reader of the input text for checking the converter's readers against: the whole input
// in, every sample byte out, written straight from the reading rules and slow on purpose.
//
//  1. Every CR byte is dropped, wherever it stands; the first 1A byte ends the input.
//  2. What is left is a series of numbers with white space (tab, LF, VT, FF, blank) around
//     them. A number is an optional + or - directly followed by one or more digits, and it
//     ends at the first byte that is not a digit.
//  3. A number gives its low 8 bits, or its low 16 (24, 32) bits low byte first.
//  4. Reading stops at the first byte that fits none of this (its offset is reported), or at a
//     sign that no digit follows (the sign's offset is reported).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/read/number_reader.h"

namespace quovel::testing {

struct ReferenceResult {
  std::vector<uint8_t> data;        // the sample bytes of every complete number
  ReadStop stop = ReadStop::kNone;  // why reading ended before the end of the text
  uint64_t stopOffset = 0;          // offset in the text of the 1A, bad byte or lone sign
  // Numbers outside the sample's range, and the offset of the byte before the first one's
  // terminator (the byte after its last digit, or the end of the text).
  uint64_t outOfRange = 0;
  uint64_t firstOutOfRange = 0;
};

// Reads `text` from offset `start` (a caller that skips a byte-order mark passes 3).
// Each number gives `valueBytes` bytes (1 to 4).
inline ReferenceResult ReferenceRead(std::string_view text, int valueBytes, size_t start = 0) {
  // Rule 1: the bytes that take part, each with its offset in the text.
  std::vector<std::pair<char, uint64_t>> bytes;
  bool endMark = false;
  uint64_t endMarkOffset = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\r')
      continue;
    if (text[i] == '\x1A') {
      endMark = true;
      endMarkOffset = i;
      break;
    }
    bytes.emplace_back(text[i], i);
  }

  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

  // Rules 2 to 4.
  ReferenceResult result;
  size_t k = 0;
  while (true) {
    while (k < bytes.size() && isSpace(bytes[k].first))
      ++k;
    if (k == bytes.size())
      break;
    bool negative = false;
    if (bytes[k].first == '+' || bytes[k].first == '-') {
      negative = bytes[k].first == '-';
      if (k + 1 == bytes.size() || !isDigit(bytes[k + 1].first)) {
        result.stop = ReadStop::kLoneSign;
        result.stopOffset = bytes[k].second;
        return result;
      }
      ++k;
    } else if (!isDigit(bytes[k].first)) {
      result.stop = ReadStop::kBadByte;
      result.stopOffset = bytes[k].second;
      return result;
    }
    // The value modulo 2^64: its low 32 bits are those of the exact value.
    uint64_t value = 0;
    std::string digits;  // without leading zeros, to compare with the limits as text
    for (; k < bytes.size() && isDigit(bytes[k].first); ++k) {
      value = value * 10 + static_cast<uint64_t>(bytes[k].first - '0');
      if (!digits.empty() || bytes[k].first != '0')
        digits += bytes[k].first;
    }
    static const char* const kLimits[4][2] = {
        {"255", "128"}, {"65535", "32768"}, {"16777215", "8388608"}, {"4294967295", "2147483648"}};
    const std::string limit = kLimits[valueBytes - 1][negative ? 1 : 0];
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
      if (result.outOfRange++ == 0) {
        const uint64_t terminator = k < bytes.size() ? bytes[k].second
                                    : endMark        ? endMarkOffset
                                                     : text.size();
        result.firstOutOfRange = terminator - 1;
      }
    }
    if (negative)
      value = 0 - value;
    for (int b = 0; b < valueBytes; ++b, value /= 256)
      result.data.push_back(static_cast<uint8_t>(value % 256));
  }
  if (endMark) {
    result.stop = ReadStop::kEndMark;
    result.stopOffset = endMarkOffset;
  }
  return result;
}

}  // namespace quovel::testing
