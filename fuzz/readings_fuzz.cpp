// Fuzz target: readings (decimals, records, mapped samples) against a reference model.
//
// The first byte of an input chooses the settings: decimals or whole numbers, numbers in file
// order or one to three columns of records; the rest is the text. The model reads the text
// its own plain way (lines, fields and tokens split with the standard library, each number
// checked against the grammar written out as a regular expression and read with strtod) and
// gives the samples of two mappings; the converter reads the same file in several block
// sizes and thread counts. Any difference in the samples, in whether and where (the line) it
// stops, or a sanitizer report is a finding.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "frontend/messages/describe.h"
#include "fuzz/finding.h"
#include "fuzz/regex.h"
#include "fuzz/scratch.h"

namespace quovel {
namespace {

struct Model {
  std::vector<double> values;
  bool error = false;
  uint64_t errorLine = 0;  // of the first error
};

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<double> Number(std::string token, bool decimals, bool comma) {
  static const std::regex kWhole("[+-]?[0-9]+");
  static const std::regex kDecimal("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?");
  if (comma) {
    for (char& c : token)
      c = c == ',' ? '.' : c;
  }
  if (!std::regex_match(token, decimals ? kDecimal : kWhole))
    return std::nullopt;
  return std::strtod(token.c_str(), nullptr);
}

// A letter of a header: ASCII letters and bytes from 80 hex, but an exponent's e.
bool HasLetter(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (!(c >= 0x80 || std::isalpha(c)))
      continue;
    const bool exponent = (c == 'e' || c == 'E') && i > 0 && i + 1 < line.size() &&
                          (std::isdigit(static_cast<unsigned char>(line[i - 1])) ||
                           line[i - 1] == '.' || line[i - 1] == ',') &&
                          (std::isdigit(static_cast<unsigned char>(line[i + 1])) ||
                           line[i + 1] == '+' || line[i + 1] == '-');
    if (!exponent)
      return true;
  }
  return false;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
    ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
    --b;
  return s.substr(a, b - a);
}

Model Reference(std::string_view input, bool decimals, const std::vector<int>& columns) {
  std::string text(input);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);
  if (const size_t z = text.find('\x1A'); z != std::string::npos)
    text.resize(z);
  Model m;
  std::vector<std::string> lines;
  for (size_t at = 0;;) {
    const size_t lf = text.find('\n', at);
    lines.push_back(text.substr(at, lf == std::string::npos ? std::string::npos : lf - at));
    if (lf == std::string::npos)
      break;
    at = lf + 1;
  }
  if (columns.empty()) {
    for (size_t l = 0; l < lines.size() && !m.error; ++l) {
      std::string token;
      const std::string line = lines[l] + " ";
      for (char c : line) {
        if (!Space(c)) {
          token += c;
          continue;
        }
        if (token.empty())
          continue;
        const std::optional<double> v = Number(token, decimals, false);
        if (!v) {
          m.error = true;
          m.errorLine = l + 1;
          break;
        }
        m.values.push_back(*v);
        token.clear();
      }
    }
    return m;
  }
  bool seen = false;
  char separator = ' ';
  bool separatorKnown = false;
  size_t headerLine = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string t = Trim(lines[l]);
    if (t.empty() || t[0] == '#')
      continue;
    if (!seen) {
      seen = true;
      if (HasLetter(t)) {
        headerLine = l + 1;
        continue;
      }
    }
    separator = t.find(';') != std::string::npos    ? ';'
                : t.find(',') != std::string::npos  ? ','
                : t.find('\t') != std::string::npos ? '\t'
                                                    : ' ';
    separatorKnown = true;
    break;
  }
  if (!separatorKnown)
    return m;
  for (size_t l = 0; l < lines.size() && !m.error; ++l) {
    const std::string t = Trim(lines[l]);
    if (t.empty() || t[0] == '#' || l + 1 == headerLine)
      continue;
    std::vector<std::string> fields;
    if (separator == ' ') {
      std::string f;
      for (char c : t + " ") {
        if (c == ' ' || c == '\t' || c == '\r') {
          if (!f.empty())
            fields.push_back(f);
          f.clear();
        } else {
          f += c;
        }
      }
    } else {
      size_t at = 0;
      const std::string& raw = lines[l];
      while (true) {
        const size_t s = raw.find(separator, at);
        fields.push_back(Trim(raw.substr(at, s == std::string::npos ? std::string::npos : s - at)));
        if (s == std::string::npos)
          break;
        at = s + 1;
      }
    }
    for (int c : columns) {
      const size_t f = static_cast<size_t>(c - 1);
      std::optional<double> v;
      if (f < fields.size() && !fields[f].empty())
        v = Number(fields[f], decimals, separator == ';');
      if (!v) {
        m.error = true;
        m.errorLine = l + 1;
        break;
      }
      m.values.push_back(*v);
    }
  }
  return m;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return bytes;
  char buf[65536];
  for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<size_t>(r));
  close(fd);
  return bytes;
}

void Check(std::string_view input) {
  if (input.empty())
    return;
  const uint8_t settings = static_cast<uint8_t>(input[0]);
  const std::string_view text = input.substr(1);
  const bool floats = settings & 1;
  static const std::vector<std::vector<int>> kColumns = {{}, {1}, {2, 1}, {1, 3, 2}};
  const std::vector<int>& columns = kColumns[(settings >> 1) & 3];

  static Scratch scratch;
  const std::string in = scratch.Path("in.txt");
  const std::string out = scratch.Path("out.wav");
  {
    const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CHECK(fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
          "cannot write the input file");
    close(fd);
  }
  const uint16_t channels = static_cast<uint16_t>(columns.empty() ? 1 : columns.size());
  // Two mappings: float samples (values near full scale) or whole numbers as their low bits
  // (no decimals then), and a wide range in 32-bit samples (the magnitudes).
  Readings maps[3];
  maps[0].map.floatSamples = floats;
  maps[0].map.valueBytes = 4;
  maps[0].map.sampleBits = 32;
  maps[1].map.reading = Reading::kRange;
  maps[1].map.low = -1e9;
  maps[1].map.high = 1e9;
  maps[1].map.sampleBits = 32;
  // 12-bit readings in 16-bit samples: the vector reader's way where it applies.
  maps[2].map.reading = Reading::kUnsigned;
  maps[2].map.readingBits = 12;
  maps[2].map.sampleBits = static_cast<uint16_t>(settings & 8 ? 8 : 16);
  struct Split {
    size_t block, threads;
  };
  const Split splits[] = {{text.size() + 1, 1}, {size_t{1} + settings % 13u, 1}, {7, 3}};
  for (Readings& r : maps) {
    r.columns = columns;
    const Model want = Reference(text, TakesDecimals(r.map), columns);
    const QualityFormat format =
        MakeFormat(8000, channels, static_cast<uint16_t>(r.map.sampleBits));
    const SampleMapper mapper(r.map);
    std::string expected;
    for (double v : want.values) {
      uint8_t b[4];
      mapper.Put(v, b);
      expected.append(reinterpret_cast<const char*>(b), static_cast<size_t>(SampleBytes(r.map)));
    }
    for (const Split& s : splits) {
      ConvertOptions options;
      options.blockSize = s.block;
      options.threads = s.threads;
      ConvertReport report;
      const bool ok = ConvertReadings(format, in, out, r, &report, options);
      const std::string where =
          "block " + std::to_string(s.block) + ", threads " + std::to_string(s.threads) + ": ";
      CHECK(ok == !want.error, where + "the model " + (want.error ? "stops" : "reads it all") +
                                   ", the converter " + (ok ? "reads it all" : "stops: ") +
                                   DescribeReport(report));
      if (!ok) {
        CHECK(report.line == want.errorLine,
              where + "stops on line " + std::to_string(report.line) + ", the model on line " +
                  std::to_string(want.errorLine));
        continue;
      }
      const std::string wav = ReadWhole(out);
      const size_t header = WavHeaderSize(format, r.map.floatSamples);
      CHECK(wav.size() >= header && wav.substr(header) == expected,
            where + "samples differ from the model's (" + std::to_string(want.values.size()) +
                " readings)");
    }
  }
}

}  // namespace
}  // namespace quovel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quovel::g_input = input;
  quovel::Check(input);
  return 0;
}
