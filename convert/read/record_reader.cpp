#include "convert/read/record_reader.h"

namespace quovel {
namespace {

// Whether a line holds a letter: an ASCII letter or a byte from 80 hex up (a Cyrillic word
// in UTF-8), an 'e' or 'E' of an exponent (after a digit or point, before a digit or sign)
// not counted.
bool HoldsLetter(const uint8_t* data, size_t s, size_t e) {
  for (size_t i = s; i < e; ++i) {
    const uint8_t c = data[i];
    const bool letter = c >= 0x80 || (record::Lower(c) >= 'a' && record::Lower(c) <= 'z');
    if (!letter)
      continue;
    if ((c == 'e' || c == 'E') && i > s && i + 1 < e &&
        (record::IsDigit(data[i - 1]) || data[i - 1] == '.' || data[i - 1] == ',') &&
        (record::IsDigit(data[i + 1]) || data[i + 1] == '+' || data[i + 1] == '-'))
      continue;
    return true;
  }
  return false;
}

}  // namespace

LayoutScan ScanLayout(const uint8_t* data, size_t n, bool atEnd) {
  LayoutScan scan;
  bool looked = false;  // a line other than blanks and comments has been seen
  uint64_t lineNumber = 1;
  for (size_t line = 0; line < n; ++lineNumber) {
    const void* lf = std::memchr(data + line, '\n', n - line);
    if (!lf && !atEnd)
      return scan;  // the line goes on beyond the data
    const size_t end = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) : n;
    size_t i = line;
    while (i < end && record::IsBlank(data[i]))
      ++i;
    line = end + 1;
    if (i == end || data[i] == '#')
      continue;
    if (!looked) {
      looked = true;
      if (HoldsLetter(data, i, end)) {
        scan.header = true;
        scan.headerAt = i;
        scan.headerLine = lineNumber;
        continue;
      }
    }
    // Between the line's first and last byte that are not blanks: a tab at either end is no
    // separator.
    size_t last = end;
    while (last > i && record::IsBlank(data[last - 1]))
      --last;
    const auto holds = [&](uint8_t c) { return std::memchr(data + i, c, last - i) != nullptr; };
    scan.separator = holds(';') ? ';' : holds(',') ? ',' : holds('\t') ? '\t' : ' ';
    scan.complete = true;
    return scan;
  }
  scan.complete = atEnd;
  return scan;
}

}  // namespace quovel
