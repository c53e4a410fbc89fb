// Reading the text as readings: numbers in file order, or chosen columns of records.
//
// Rules beyond the whole-number reading:
//  - A number is an optional sign and digits; where decimals are taken (TextLayout::decimals)
//    also with one point (before, among or after the digits, at least one digit in all) and
//    an exponent: e or E, an optional sign, digits ("-1.5e-3", as printf, numpy.savetxt and
//    spreadsheets write them). "inf", "infinity" and "nan" (any case) are refused as such.
//  - Numbers are separated by white space; CR is white space, so CR LF line ends read as LF.
//    A byte that is neither, directly after a number, is an error ("5-3" is no longer two).
//  - Records (TextLayout::columns): each line is a record whose fields are split at the
//    separator: ',', ';' or tab, with blanks around a field ignored, or runs of blanks and
//    tabs. With ';' a decimal comma reads as a point. Blank lines and lines whose first
//    non-blank byte is '#' are skipped. Only the listed columns are read, in the order
//    listed; a record without one of them, or with it empty, is an error at its line.
//  - The caller ends the text at its first 1A byte and skips a UTF-8 byte-order mark and a
//    header line (ScanLayout()).
//
// The text is handed over in pieces that end at a cut (LastCut(), NextCut()): after white
// space for numbers in file order, after LF for records. Whatever the pieces, the readings
// are the same.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quovel {

struct TextLayout {
  bool decimals = false;
  std::vector<int> columns;  // 0-based columns in channel order; empty: every number in order
  uint8_t separator = ' ';   // records: ',', ';', '\t', or ' ' for runs of blanks and tabs
  bool decimalComma = false;
};

enum class RecordStop : uint8_t {
  kNone,
  kBadByte,        // a byte outside the grammar
  kLoneSign,       // a sign with no digit after it
  kNotFinite,      // inf or nan
  kMissingColumn,  // a record without a listed column (or with it empty)
};

struct ParseResult {
  size_t values = 0;
  RecordStop stop = RecordStop::kNone;
  size_t stopAt = 0;  // the bad byte, the start of the sign or word, or the record's line
};

namespace record {

inline bool IsDigit(uint8_t c) {
  return static_cast<uint8_t>(c - '0') <= 9;
}
// White space of the text: blank, tab, LF, VT, FF, CR.
inline bool IsSpace(uint8_t c) {
  return c == ' ' || static_cast<uint8_t>(c - '\t') <= 4;
}
// Inside a record, around fields: blank, tab, CR.
inline bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r';
}
inline uint8_t Lower(uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

// Whether data[s, e) spells `word` in any case.
inline bool Spells(const uint8_t* data, size_t s, size_t e, const char* word) {
  const size_t len = std::strlen(word);
  if (e - s != len)
    return false;
  for (size_t i = 0; i < len; ++i) {
    if (Lower(data[s + i]) != static_cast<uint8_t>(word[i]))
      return false;
  }
  return true;
}

// Reads the number data[s, e) step by step: a decimal comma, an error's place, a value too
// large or too small for a double.
inline bool ParseNumberSlow(const uint8_t* data, size_t s, size_t e, bool decimals, bool comma,
                            double& value, RecordStop& stop, size_t& at);

// Reads the number data[s, e). On an error, `stop` and `at` say what and where.
inline bool ParseNumber(const uint8_t* data, size_t s, size_t e, bool decimals, bool comma,
                        double& value, RecordStop& stop, size_t& at) {
  // The usual case: the library reads the whole of it, from a digit or point on (so never a
  // word such as inf), with no decimal comma. Anything else is read step by step below.
  size_t i = s;
  const bool negative = data[i] == '-';
  if (data[i] == '-' || data[i] == '+')
    ++i;
  if (i < e && (IsDigit(data[i]) || (decimals && data[i] == '.'))) {
    uint64_t whole = 0;
    size_t j = i;
    while (j < e && j - i < 18 && IsDigit(data[j]))
      whole = whole * 10 + (data[j++] - '0');
    if (j == e && j > i) {
      const double v = static_cast<double>(whole);
      value = negative ? -v : v;
      return true;
    }
    if (decimals) {
      const char* first = reinterpret_cast<const char*>(data + i);
      const char* last = reinterpret_cast<const char*>(data + e);
      double v;
      const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
      if (r.ec == std::errc() && r.ptr == last) {
        value = negative ? -v : v;
        return true;
      }
    }
  }
  return ParseNumberSlow(data, s, e, decimals, comma, value, stop, at);
}

inline bool ParseNumberSlow(const uint8_t* data, size_t s, size_t e, bool decimals, bool comma,
                            double& value, RecordStop& stop, size_t& at) {
  size_t i = s;
  const bool negative = data[i] == '-';
  if (data[i] == '-' || data[i] == '+')
    ++i;
  const size_t digitsStart = i;
  uint64_t whole = 0;
  while (i < e && IsDigit(data[i])) {
    whole = whole * 10 + (data[i] - '0');
    ++i;
  }
  size_t intDigits = i - digitsStart;
  if (i == e && intDigits > 0 && intDigits <= 18) {  // the usual case: a whole number
    const double v = static_cast<double>(whole);
    value = negative ? -v : v;
    return true;
  }
  bool point = false;
  size_t fracDigits = 0;
  if (decimals && i < e && (data[i] == '.' || (comma && data[i] == ','))) {
    point = true;
    ++i;
    while (i < e && IsDigit(data[i]))
      ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) {
    if (i == e && !point) {
      stop = RecordStop::kLoneSign;
      at = s;
    } else if (i == digitsStart && (Spells(data, i, e, "inf") || Spells(data, i, e, "infinity") ||
                                    Spells(data, i, e, "nan"))) {
      stop = RecordStop::kNotFinite;
      at = s;
    } else {
      stop = RecordStop::kBadByte;
      at = i < e ? i : point ? i - 1 : s;
    }
    return false;
  }
  bool exponent = false;
  if (decimals && i < e && (data[i] == 'e' || data[i] == 'E')) {
    exponent = true;
    size_t j = i + 1;
    if (j < e && (data[j] == '+' || data[j] == '-'))
      ++j;
    if (j == e || !IsDigit(data[j])) {
      stop = RecordStop::kBadByte;
      at = j < e ? j : i;
      return false;
    }
    while (j < e && IsDigit(data[j]))
      ++j;
    i = j;
  }
  if (i != e) {
    stop = RecordStop::kBadByte;
    at = i;
    return false;
  }
  // The library reads it, from the digits on; the sign and a decimal comma are ours.
  const char* first = reinterpret_cast<const char*>(data + digitsStart);
  const char* last = reinterpret_cast<const char*>(data + e);
  std::string copy;
  if (comma && point) {
    copy.assign(first, last);
    for (char& c : copy) {
      if (c == ',')
        c = '.';
    }
    first = copy.data();
    last = copy.data() + copy.size();
  }
  double v = 0;
  const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the order of magnitude tells which.
    long magnitude = 0;
    size_t k = digitsStart;
    while (k < e && data[k] == '0')
      ++k;
    for (; k < e && IsDigit(data[k]); ++k)
      ++magnitude;
    if (exponent) {
      size_t x = digitsStart;
      while (data[x] != 'e' && data[x] != 'E')
        ++x;
      ++x;
      const bool minus = data[x] == '-';
      if (data[x] == '+' || data[x] == '-')
        ++x;
      long ex = 0;
      for (; x < e && ex < 100000; ++x)
        ex = ex * 10 + (data[x] - '0');
      magnitude += minus ? -ex : ex;
    }
    v = magnitude > 0 ? HUGE_VAL : 0.0;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace record

// The index just past the last cut in data[0, n), or 0 when there is none.
inline size_t LastCut(const TextLayout& layout, const uint8_t* data, size_t n) {
  if (!layout.columns.empty()) {
    for (size_t i = n; i > 0; --i) {
      if (data[i - 1] == '\n')
        return i;
    }
    return 0;
  }
  for (size_t i = n; i > 0; --i) {
    if (record::IsSpace(data[i - 1]))
      return i;
  }
  return 0;
}

// The first cut at or after `from` in data[0, n), or n.
inline size_t NextCut(const TextLayout& layout, const uint8_t* data, size_t from, size_t n) {
  if (!layout.columns.empty()) {
    const void* lf = from < n ? std::memchr(data + from, '\n', n - from) : nullptr;
    return lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1 : n;
  }
  for (size_t i = from; i < n; ++i) {
    if (record::IsSpace(data[i]))
      return i + 1;
  }
  return n;
}

namespace record {

// Eight bytes of text as a word, the first byte lowest.
inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native == std::endian::big)
    x = __builtin_bswap64(x);
  return x;
}

// The top bit of each byte of x that is no digit. Exact for every byte up to the first such
// one (no carry or borrow reaches a byte from the digits below it), which is all that is
// looked at.
inline uint64_t NonDigits(uint64_t x) {
  return ((x + 0x4646464646464646) | (x - 0x3030303030303030)) & 0x8080808080808080;
}

// The value of eight digits (byte values 0 to 9, the first digit lowest): pairs, then fours,
// then the eight, by three multiplications.
inline uint32_t EightDigits(uint64_t d) {
  d = d * 10 + (d >> 8);  // each even byte: its pair's value
  d = ((d & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32)) +
       ((d >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32))) >>
      32;
  return static_cast<uint32_t>(d);
}

// The bytes the word-wise reading below may look at from a number's start: a sign and two
// words.
inline constexpr size_t kWholeWordBytes = 17;

// The usual whole number at data[i], read a word at a time: an optional sign, then 1 to 15
// digits, ended by white space. Needs kWholeWordBytes bytes of data from i. Gives the index
// just past the digits, the magnitude and the sign; 0 for anything else (which the rules
// then read byte by byte).
inline size_t ReadWholeWords(const uint8_t* data, size_t i, uint64_t& magnitude, bool& negative) {
  const uint8_t* p = data + i;
  negative = *p == '-';
  const size_t k = (*p == '-' || *p == '+') ? 1 : 0;
  const uint64_t first = LoadWord(p + k) - 0x3030303030303030;
  const uint64_t m = NonDigits(first + 0x3030303030303030);
  size_t digits;
  if (m != 0) {
    digits = static_cast<size_t>(std::countr_zero(m)) >> 3;
    if (digits == 0 || !IsSpace(p[k + digits]))
      return 0;
    magnitude = EightDigits(first << (8 * (8 - digits)));
    return i + k + digits;
  }
  const uint64_t second = LoadWord(p + k + 8) - 0x3030303030303030;
  const uint64_t m2 = NonDigits(second + 0x3030303030303030);
  if (m2 == 0)
    return 0;  // 16 digits or more
  digits = static_cast<size_t>(std::countr_zero(m2)) >> 3;
  if (!IsSpace(p[k + 8 + digits]))
    return 0;
  static constexpr uint32_t kPowers[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  magnitude = uint64_t{EightDigits(first)} * kPowers[digits] +
              (digits == 0 ? 0 : EightDigits(second << (8 * (8 - digits))));
  return i + k + 8 + digits;
}

// The usual decimal at data[i], which is not white space, of data[0, n) (which ends at a cut
// or at the end of the text): an optional sign, then what the library reads from a digit or
// point on, ended by white space or the end. Calls emit(value, i) and gives the index after
// it; 0 for anything else, which ReadNumberRest() then reads or refuses.
template <class Emit>
inline size_t ReadDecimalAt(const uint8_t* data, size_t n, size_t i, Emit&& emit) {
  size_t j = i;
  const bool negative = data[j] == '-';
  if (data[j] == '-' || data[j] == '+')
    ++j;
  if (j == n || !(IsDigit(data[j]) || data[j] == '.'))
    return 0;
  const char* last = reinterpret_cast<const char*>(data + n);
  double v;
  const std::from_chars_result fc =
      std::from_chars(reinterpret_cast<const char*>(data + j), last, v, std::chars_format::general);
  if (fc.ec != std::errc() || (fc.ptr != last && !IsSpace(static_cast<uint8_t>(*fc.ptr))))
    return 0;
  emit(negative ? -v : v, i);
  return static_cast<size_t>(reinterpret_cast<const uint8_t*>(fc.ptr) - data);
}

// The number at data[i] that the usual ways did not read, byte by byte up to the white space
// after it: a decimal comma, a value beyond a double's range, or an error.
template <class Emit>
size_t ReadNumberRest(const TextLayout& layout, const uint8_t* data, size_t n, size_t i,
                      Emit&& emit, ParseResult& r) {
  size_t e = i + 1;
  while (e < n && !IsSpace(data[e]))
    ++e;
  double v = 0;
  if (!ParseNumber(data, i, e, layout.decimals, false, v, r.stop, r.stopAt))
    return 0;
  emit(v, i);
  return e;
}

// Reads the number at data[i], which is not white space, of data[0, n) (which ends at a cut
// or at the end of the text), calling emit(value, i). Gives the index after it, or 0 at an
// error, which `r` then describes.
template <class Emit>
size_t ReadNumberAt(const TextLayout& layout, const uint8_t* data, size_t n, size_t i, Emit&& emit,
                    ParseResult& r) {
  // The usual number, read where it stands; the library finds its end.
  {
    size_t j = i;
    const bool negative = data[j] == '-';
    if (data[j] == '-' || data[j] == '+')
      ++j;
    if (j < n && (IsDigit(data[j]) || (layout.decimals && data[j] == '.'))) {
      // A whole number of up to 18 digits is read here; anything else by the library.
      uint64_t whole = 0;
      size_t k = j;
      while (k < n && k - j < 18 && IsDigit(data[k]))
        whole = whole * 10 + (data[k++] - '0');
      if (k > j && (k == n || IsSpace(data[k]))) {
        const double w = static_cast<double>(whole);
        emit(negative ? -w : w, i);
        return k;
      }
      if (layout.decimals) {
        if (const size_t e = ReadDecimalAt(data, n, i, emit))
          return e;
      }
    }
  }
  return ReadNumberRest(layout, data, n, i, emit, r);
}

}  // namespace record

// Numbers in file order (no columns) in data[0, n), which ends at a cut or at the end of the
// text: whole(magnitude, negative, at) for each usual whole number (a sign and up to 15
// digits), emit(value, at) for any other, in order. With kDecimalsFirst every number goes
// to the library first (whole ones too, to the same double) and `whole` is not called.
// Stops at the first error.
template <bool kDecimalsFirst = false, class Whole, class Emit>
ParseResult ParseInOrder(const TextLayout& layout, const uint8_t* data, size_t n, Whole&& whole,
                         Emit&& emit) {
  ParseResult r;
  size_t i = 0;
  while (i < n) {
    if (record::IsSpace(data[i])) {
      ++i;
      continue;
    }
    if constexpr (kDecimalsFirst) {
      if (const size_t e = record::ReadDecimalAt(data, n, i, emit)) {
        ++r.values;
        i = e;
        continue;
      }
    } else if (n - i >= record::kWholeWordBytes) {
      uint64_t magnitude;
      bool negative;
      if (const size_t e = record::ReadWholeWords(data, i, magnitude, negative)) {
        whole(magnitude, negative, i);
        ++r.values;
        i = e;
        continue;
      }
    }
    // (What the library did not read above, it will not read here either.)
    const size_t e = kDecimalsFirst ? record::ReadNumberRest(layout, data, n, i, emit, r)
                                    : record::ReadNumberAt(layout, data, n, i, emit, r);
    if (e == 0)
      return r;
    ++r.values;
    i = e;
  }
  return r;
}

// Reads data[0, n), which ends at a cut or at the end of the text, calling emit(value, at)
// for each reading in order (`at`: the index of its first byte). Stops at the first error.
template <class Emit>
ParseResult ParseReadings(const TextLayout& layout, const uint8_t* data, size_t n, Emit&& emit) {
  if (layout.columns.empty() && layout.decimals)
    return ParseInOrder<true>(
        layout, data, n, [](uint64_t, bool, size_t) {}, emit);
  if (layout.columns.empty()) {
    return ParseInOrder(
        layout, data, n,
        [&](uint64_t magnitude, bool negative, size_t at) {
          const double w = static_cast<double>(magnitude);
          emit(negative ? -w : w, at);
        },
        emit);
  }
  ParseResult r;
  double v = 0;

  // Records. The fields' bounds, up to the last listed column.
  int maxColumn = 0;
  for (int c : layout.columns)
    maxColumn = c > maxColumn ? c : maxColumn;
  std::vector<size_t> fieldStart(static_cast<size_t>(maxColumn) + 1);
  std::vector<size_t> fieldEnd(static_cast<size_t>(maxColumn) + 1);
  const uint8_t sep = layout.separator;
  const bool comma = layout.decimalComma;
  size_t line = 0;
  while (line < n) {
    const void* lf = std::memchr(data + line, '\n', n - line);
    const size_t end = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) : n;
    const size_t next = lf ? end + 1 : n;
    size_t i = line;
    while (i < end && record::IsBlank(data[i]))
      ++i;
    if (i == end || data[i] == '#') {
      line = next;
      continue;
    }
    int fields = 0;
    if (sep == ' ') {
      while (i < end && fields <= maxColumn) {
        size_t e = i;
        while (e < end && !record::IsBlank(data[e]))
          ++e;
        fieldStart[static_cast<size_t>(fields)] = i;
        fieldEnd[static_cast<size_t>(fields)] = e;
        ++fields;
        i = e;
        while (i < end && record::IsBlank(data[i]))
          ++i;
      }
    } else {
      i = line;
      while (fields <= maxColumn) {
        size_t e = i;
        while (e < end && data[e] != sep)
          ++e;
        size_t s = i, t = e;
        while (s < t && record::IsBlank(data[s]))
          ++s;
        while (t > s && record::IsBlank(data[t - 1]))
          --t;
        fieldStart[static_cast<size_t>(fields)] = s;
        fieldEnd[static_cast<size_t>(fields)] = t;
        ++fields;
        if (e == end)
          break;
        i = e + 1;
      }
    }
    for (int c : layout.columns) {
      const size_t f = static_cast<size_t>(c);
      if (c >= fields || fieldStart[f] == fieldEnd[f]) {
        r.stop = RecordStop::kMissingColumn;
        r.stopAt = line;
        return r;
      }
      if (!record::ParseNumber(data, fieldStart[f], fieldEnd[f], layout.decimals, comma, v, r.stop,
                               r.stopAt))
        return r;
      emit(v, fieldStart[f]);
      ++r.values;
    }
    line = next;
  }
  return r;
}

// What the start of the text says about its records: a header line (the first line that is
// neither blank nor a comment, when it holds a letter: a byte that is no digit, sign, point,
// separator or exponent), and the separator, from the first data line: ';' if it holds one,
// else ',', else tab, else runs of blanks.
struct LayoutScan {
  bool complete = false;  // the first data line (or the end of the text) is within the data
  bool header = false;
  size_t headerAt = 0;      // the header's first non-blank byte
  uint64_t headerLine = 0;  // counted from 1
  uint8_t separator = ' ';
};
LayoutScan ScanLayout(const uint8_t* data, size_t n, bool atEnd);

}  // namespace quovel
