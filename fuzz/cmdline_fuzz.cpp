// Fuzz target: the command-line splitter and ParseCommandLine.
//
// The input is one command line. SplitCommandLine must agree with a plain splitter written
// here from the splitting rules and keep its promises (no empty argument, none longer than
// the limit, no quotation mark left); ParseCommandLine must agree with a plain fold over the
// arguments, "/rate:N" and the width options included.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "frontend/run_settings.h"
#include "fuzz/finding.h"
#include "fuzz/regex.h"

namespace quovel {
namespace {

// The line is read up to its first NUL. Quotation marks toggle a quoted stretch and are
// dropped; outside one, bytes 01 to 20 separate arguments. Then every argument longer than
// the limit is cut into pieces of the limit, the rest last.
std::vector<std::string> PlainSplit(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (size_t i = 0; i < line.size() && line[i] != '\0'; ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && static_cast<unsigned char>(c) <= 0x20) {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty())
    words.push_back(word);

  std::vector<std::string> arguments;
  for (const std::string& w : words) {
    for (size_t at = 0; at < w.size(); at += kMaxArgumentLength) {
      arguments.push_back(w.substr(at, kMaxArgumentLength));
    }
  }
  return arguments;
}

// The options by their texts, with what each does to the quality.
struct PlainOption {
  const char* text;
  int add;            // added to the quality index by a rate, channel or bits option
  int preset;         // -1, or the index a preset sets
  const char* words;  // appended by an adding option; the whole text of a preset
};
constexpr PlainOption kPlainOptions[] = {
    {"/8k", 0, -1, " 8000 Гц;"},
    {"/11k", 4, -1, " 11025 Гц;"},
    {"/22k", 8, -1, " 22050 Гц;"},
    {"/44k", 12, -1, " 44100 Гц;"},
    {"/mono", 0, -1, " моно;"},
    {"/m", 0, -1, " моно;"},
    {"/stereo", 2, -1, " стерео;"},
    {"/s", 2, -1, " стерео;"},
    {"/8", 0, -1, " 8 бит;"},
    {"/8bit", 0, -1, " 8 бит;"},
    {"/16", 1, -1, " 16 бит;"},
    {"/16bit", 1, -1, " 16 бит;"},
    {"/tf", 0, 0, " телефон (8000 Гц; 8 бит; моно)"},
    {"/radio", 0, 5, " АМ радио (11025 Гц; 16 бит; моно)"},
    {"/cd", 0, 15, " компакт-диск (44100 Гц; 16 бит; стерео)"},
    {"/int16", 0, -1, nullptr},
    {"/close", 0, -1, nullptr},
    {"/silent", 0, -1, nullptr},
    {"/nowindow", 0, -1, nullptr},
    // Beyond the design's table: header widths (quality options), then value widths.
    {"/24", 0, -1, " 24 бит;"},
    {"/32", 0, -1, " 32 бит;"},
    {"/int24", 0, -1, nullptr},
    {"/int32", 0, -1, nullptr},
    // The conventions: answered before parsing, no file names.
    {"--help", 0, -1, nullptr},
    {"-h", 0, -1, nullptr},
    {"--version", 0, -1, nullptr},
    {"--stats", 0, -1, nullptr},
    // Readings; /in: and /col: take values, like /rate:.
    {"/float", 0, -1, nullptr},
    // Many files, on any command line; /dir: takes a value, like /rate:.
    {"/each", 0, -1, nullptr},
};
constexpr int kOptionCount = sizeof kPlainOptions / sizeof kPlainOptions[0];

int PlainMatch(const std::string& argument) {
  for (int k = 0; k < kOptionCount; ++k) {
    if (argument == kPlainOptions[k].text)
      return k;
  }
  return -1;
}

// Whether a suggested "/rate:NUMBER" is one the parser takes: a rate with no error.
bool IsTakenRate(const std::string& suggestion) {
  if (suggestion.rfind("/rate:", 0) != 0)
    return false;
  RunSettings s;
  ParseCommandLine(s, {suggestion, "x", "y"});
  return s.CommandLineError.empty() && s.SampleRate != 0;
}

// The values of /in: and /col:, by regular expressions.
bool PlainReading(const std::string& value, RunSettings& s) {
  static const std::regex kBits("([us])0*([0-9]{1,2})");
  static const std::regex kDecimal("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)");
  std::smatch m;
  if (value == "auto") {
    s.InputReading = Reading::kAuto;
    return true;
  }
  if (std::regex_match(value, m, kBits)) {
    const int n = std::stoi(m[2].str());
    if (n < 1 || n > 32)
      return false;
    s.InputReading = m[1].str() == "u" ? Reading::kUnsigned : Reading::kSigned;
    s.ReadingBits = n;
    return true;
  }
  const size_t dots = value.find("..");
  if (dots == std::string::npos)
    return false;
  const std::string lo = value.substr(0, dots), hi = value.substr(dots + 2);
  if (!std::regex_match(lo, kDecimal) || !std::regex_match(hi, kDecimal))
    return false;
  const double l = std::strtod(lo.c_str(), nullptr), h = std::strtod(hi.c_str(), nullptr);
  if (!(l < h) || !std::isfinite(l) || !std::isfinite(h))
    return false;
  s.InputReading = Reading::kRange;
  s.ReadingLow = l;
  s.ReadingHigh = h;
  return true;
}

bool PlainColumns(const std::string& value, RunSettings& s) {
  static const std::regex kList("[0-9]{1,9}(,[0-9]{1,9})*");
  if (!std::regex_match(value, kList))
    return false;
  std::vector<int> columns;
  for (size_t at = 0; at <= value.size();) {
    const size_t comma = std::min(value.find(',', at), value.size());
    const int c = std::stoi(value.substr(at, comma - at));
    if (c < 1 || c > kMaxColumn || std::find(columns.begin(), columns.end(), c) != columns.end())
      return false;
    columns.push_back(c);
    at = comma + 1;
  }
  s.Columns = columns;
  return true;
}

// Whether a suggested "/in:VALUE" or "/col:VALUE" is one the parser takes.
bool IsTakenValue(const std::string& suggestion) {
  if (suggestion.rfind("/in:", 0) != 0 && suggestion.rfind("/col:", 0) != 0)
    return false;
  RunSettings s;
  ParseCommandLine(s, {suggestion, "x", "y"});
  return s.CommandLineError.empty();
}

RunSettings PlainParse(const std::vector<std::string>& arguments) {
  RunSettings s;
  for (const std::string& a : arguments) {
    if (a == "/each") {
      s.EachFile = true;
    } else if (a.rfind("/dir:", 0) == 0) {
      s.OutputFolderGiven = true;
      s.OutputFolder = a.substr(5);
    }
  }
  if (arguments.size() < 2)
    return s;
  std::vector<std::string> files;
  for (const std::string& a : arguments) {
    const int k = PlainMatch(a);
    if (a == "/each" || a.rfind("/dir:", 0) == 0) {
      // Seen above.
    } else if (a.rfind("/in:", 0) == 0 || a.rfind("/col:", 0) == 0) {
      const bool in = a[1] == 'i';
      if (!(in ? PlainReading(a.substr(4), s) : PlainColumns(a.substr(5), s)) &&
          s.CommandLineError.empty())
        s.CommandLineError = "bad reading";
    } else if (PlainMatch(a) >= 0 && std::string(kPlainOptions[PlainMatch(a)].text) == "/float") {
      s.FloatSamples = true;
    } else if (a.rfind("/rate:", 0) == 0) {
      // Digits only, 1 to 4294967295.
      const std::string digits = a.substr(6);
      bool number = !digits.empty() && digits.size() <= 10;
      for (const char c : digits)
        number = number && c >= '0' && c <= '9';
      const unsigned long long rate = number ? std::stoull(digits) : 0;
      s.CommandLineMode = true;
      if (rate == 0 || rate > 0xFFFFFFFFull) {
        if (s.CommandLineError.empty())
          s.CommandLineError = "bad rate";
      } else {
        s.SampleRate = static_cast<uint32_t>(rate);
        // The design's rates have these same words in their table.
        s.QualityText.append(" ").append(digits.substr(digits.find_first_not_of('0')));
        s.QualityText.append(" Гц;");
      }
    } else if (k < 0) {
      files.push_back(a);
    } else if (k >= 23) {
      // A convention: no effect on the settings.
    } else if (k == 21 || k == 22) {
      s.ValueBytes = k == 21 ? 3 : 4;
    } else if (kPlainOptions[k].words == nullptr) {
      if (k == 15)
        s.ValueBytes = 0;
      (k == 15 ? s.Int16Values : k == 18 ? s.NoWindow : s.CloseOnShow) = true;
    } else {
      s.CommandLineMode = true;
      if (k == 19 || k == 20) {
        s.SampleBits = k == 19 ? 24 : 32;
        s.QualityText += kPlainOptions[k].words;
      } else if (kPlainOptions[k].preset >= 0) {
        s.QualityIndex = kPlainOptions[k].preset;
        s.QualityText = kPlainOptions[k].words;
        s.SampleRate = 0;
        s.SampleBits = 0;
      } else {
        s.QualityIndex += kPlainOptions[k].add;
        s.QualityText += kPlainOptions[k].words;
      }
    }
  }
  if (s.FloatSamples)
    s.QualityText += " отсчёты с плавающей точкой, 32 бит;";
  s.FileCount = static_cast<int>(files.size());
  s.FileNames = files;
  if (!files.empty())
    s.InputPath = files.front();
  if (files.size() >= 2)
    s.OutputPath = files.back();
  return s;
}

void CheckLine(std::string_view line) {
  const std::vector<std::string> arguments = SplitCommandLine(line);
  for (const std::string& a : arguments) {
    CHECK(!a.empty(), "an empty argument");
    CHECK(a.size() <= kMaxArgumentLength, "an argument longer than the limit");
    CHECK(a.find('"') == std::string::npos, "a quotation mark left in an argument");
    CHECK(a.find('\0') == std::string::npos, "a NUL in an argument");
  }
  CHECK(arguments == PlainSplit(line), "SplitCommandLine differs from the plain splitter");

  // The program's own name is first and not examined.
  const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1),
                                      arguments.end());
  for (const std::string& a : rest) {
    // The option found is the one of that text ("/rate:" takes the rest as its value).
    const int k = MatchOption(a);
    const int plain = PlainMatch(a);
    const bool rate = a.rfind("/rate:", 0) == 0;
    const bool valued =
        a.rfind("/in:", 0) == 0 || a.rfind("/col:", 0) == 0 || a.rfind("/dir:", 0) == 0;
    CHECK(valued ? k >= 0 && OptionTable[k].text == a.substr(0, a.find(':') + 1)
          : rate ? k >= 0 && OptionTable[k].text == "/rate:"
                 : (k < 0) == (plain < 0) &&
                       (k < 0 || OptionTable[k].text == kPlainOptions[plain].text),
          "MatchOption(\"" + a + "\") is wrong");
  }
  RunSettings got;
  ParseCommandLine(got, rest);
  const RunSettings want = PlainParse(rest);
  CHECK(got.FileCount == want.FileCount, "FileCount is wrong");
  CHECK(got.InputPath == want.InputPath, "InputPath is wrong");
  CHECK(got.OutputPath == want.OutputPath, "OutputPath is wrong");
  CHECK(got.QualityIndex == want.QualityIndex, "QualityIndex is wrong");
  CHECK(got.QualityText == want.QualityText, "QualityText is wrong");
  CHECK(got.CommandLineMode == want.CommandLineMode, "CommandLineMode is wrong");
  CHECK(got.Int16Values == want.Int16Values, "Int16Values is wrong");
  CHECK(got.CloseOnShow == want.CloseOnShow, "CloseOnShow is wrong");
  CHECK(got.SampleRate == want.SampleRate, "SampleRate is wrong");
  CHECK(got.SampleBits == want.SampleBits, "SampleBits is wrong");
  CHECK(got.ValueBytes == want.ValueBytes, "ValueBytes is wrong");
  // A bad rate is refused; a good one may still be refused for its byte rate.
  CHECK(want.CommandLineError.empty() || !got.CommandLineError.empty(), "a bad rate accepted");
  // More than two file names are refused in either mode; anything else only with a quality.
  // (--stats takes any number of WAV files.)
  CHECK(
      got.FileNames.size() <= 2 || !got.CommandLineError.empty() || got.StatsAsked || got.EachFile,
      "three file names accepted");
  CHECK(got.CommandLineError.empty() || got.CommandLineMode || !want.CommandLineError.empty() ||
            got.FileNames.size() > 2 || got.EachFile || got.OutputFolderGiven,
        "a refusal outside command-line mode (but for a value no option takes, or /each)");
  // /each needs names and a quality and takes no "-"; /dir: needs /each and a folder.
  CHECK(got.EachFile == want.EachFile, "EachFile is wrong");
  CHECK(got.OutputFolderGiven == want.OutputFolderGiven && got.OutputFolder == want.OutputFolder,
        "OutputFolder is wrong");
  const bool eachRefused =
      !got.StatsAsked && ((got.OutputFolderGiven && !got.EachFile) ||
                          (got.EachFile && (got.FileNames.empty() || !got.CommandLineMode ||
                                            (got.OutputFolderGiven && got.OutputFolder.empty()) ||
                                            std::find(got.FileNames.begin(), got.FileNames.end(),
                                                      "-") != got.FileNames.end())));
  CHECK(!eachRefused || !got.CommandLineError.empty(), "a wrong use of /each or /dir: accepted");
  CHECK(got.InputReading == want.InputReading, "InputReading is wrong");
  CHECK(got.ReadingBits == want.ReadingBits, "ReadingBits is wrong");
  CHECK(got.ReadingLow == want.ReadingLow && got.ReadingHigh == want.ReadingHigh,
        "the reading range is wrong");
  CHECK(got.FloatSamples == want.FloatSamples, "FloatSamples is wrong");
  CHECK(got.Columns == want.Columns, "Columns is wrong");
  CHECK(got.NoWindow == want.NoWindow, "NoWindow is wrong");
  CHECK(got.FileNames == want.FileNames, "FileNames is wrong");
  // An option-shaped argument in neither table is named as unknown (a slash and letters and
  // digits, perhaps then ':' or '=' and a value of letters, digits, '.', '+' and '-'); the rate
  // option has its own refusal.
  const std::optional<UnknownOption> unknown = FindUnknownOption(rest);
  constexpr const char* kAlnum =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "0123456789";
  for (const std::string& a : rest) {
    const size_t separator = a.find_first_of(":=");
    const std::string word = a.substr(0, separator);
    const bool valueShaped =
        separator == std::string::npos ||
        a.find_first_not_of(std::string(kAlnum) + ".+-", separator + 1) == std::string::npos;
    const bool shaped = word.size() >= 2 && word[0] == '/' &&
                        word.find_first_not_of(kAlnum, 1) == std::string::npos && valueShaped &&
                        a.rfind("/rate:", 0) != 0 && a.rfind("/in:", 0) != 0 &&
                        a.rfind("/col:", 0) != 0 && a.rfind("/dir:", 0) != 0;
    if (shaped && PlainMatch(a) < 0) {
      CHECK(unknown.has_value(), "an unknown option \"" + a + "\" is not refused");
      break;
    }
  }
  if (unknown.has_value()) {
    CHECK(PlainMatch(unknown->argument) < 0, "a known option named as unknown");
    CHECK(unknown->suggestion.empty() || PlainMatch(unknown->suggestion) >= 0 ||
              unknown->suggestion == "/rate:N" || IsTakenRate(unknown->suggestion) ||
              unknown->suggestion == "/in:uN|sN|LO..HI|auto" ||
              unknown->suggestion == "/col:LIST" || IsTakenValue(unknown->suggestion) ||
              unknown->suggestion.rfind("/dir:", 0) == 0,
          "the suggestion is no option");
  }
  CHECK(!got.Converted, "Converted set by parsing");
  CHECK(got.FileCount >= 2 || got.OutputPath.empty(), "an output path without two file names");
}

}  // namespace
}  // namespace quovel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  quovel::g_input = line;
  quovel::CheckLine(line);
  return 0;
}
