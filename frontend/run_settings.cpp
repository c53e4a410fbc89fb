#include "frontend/run_settings.h"

#include "frontend/readings_options.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "frontend/messages/each_messages.h"
#include "frontend/messages/run_messages.h"
#include "wav/wav_header.h"

namespace quovel {
namespace {

constexpr uint32_t kMaxRate = 0xFFFFFFFFu;

// The N of "/rate:N": decimal digits only, 1 to 4294967295; 0 when it is none.
uint32_t ParseRate(std::string_view digits) {
  if (digits.empty() || digits.size() > 10)
    return 0;
  uint64_t rate = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    rate = rate * 10 + static_cast<uint64_t>(c - '0');
  }
  return rate <= kMaxRate ? static_cast<uint32_t>(rate) : 0;
}

std::string BadRateText(std::string_view argument) {
  return quovel::BadRateText(argument, FindOption("/rate:")->text, kMaxRate);
}

std::string ByteRateTooLargeText(uint32_t rate, uint32_t channels, uint32_t bits) {
  return quovel::ByteRateTooLargeText(rate, channels, bits, ByteRateOf(rate, channels, bits),
                                      kMaxRate);
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Edits from one text to the other, letter case aside: insertions, deletions, replacements
// and swaps of two neighbours ("/clsoe" is one swap from "/close").
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// An argument taken apart for the comparison: the word before a ':' or '=', that word without
// a number after it ("/rate" of "/rate48000"), and the value given (after the separator, or
// that number).
struct ArgumentWords {
  std::string_view head;
  std::string_view bareHead;
  std::string_view value;
};

ArgumentWords SplitArgument(std::string_view argument) {
  ArgumentWords w;
  const size_t separator = argument.find_first_of(":=");
  w.head = argument.substr(0, separator);
  w.bareHead = w.head;
  while (w.bareHead.size() > 1 && std::isdigit(static_cast<unsigned char>(w.bareHead.back())))
    w.bareHead.remove_suffix(1);
  w.value = separator != std::string_view::npos ? argument.substr(separator + 1)
                                                : w.head.substr(w.bareHead.size());
  return w;
}

// The word an option is compared by: its text, without the ':' of one that takes a value.
std::string_view WordOf(const Option& option) {
  return TakesValue(option) ? option.text.substr(0, option.text.size() - 1) : option.text;
}

// What of the argument is compared with `option`'s word: the bare word for an option that
// takes a value.
std::string_view ComparedHead(const Option& option, const ArgumentWords& words) {
  return TakesValue(option) ? words.bareHead : words.head;
}

// The option as offered: its text, and for one that takes a value the value given where the
// option takes it without a refusal, else the value's name ("/rate:N").
std::string Offered(const Option& option, std::string_view value) {
  if (!TakesValue(option))
    return std::string(option.text);
  RunSettings trial;
  option.effect(trial, option, value);
  return !value.empty() && trial.CommandLineError.empty()
             ? std::string(option.text) + std::string(value)
             : OptionSyntax(option);
}

// The letters and digits of a text, in lower case.
std::string Letters(std::string_view text) {
  std::string w;
  for (char c : text)
    if (IsAsciiAlnum(c))
      w += Lower(c);
  return w;
}

// The option of the same word with the other prefix: "/nowindow" for "--no-window", "--help"
// for "/help".
const Option* SameWordOtherPrefix(const ArgumentWords& words) {
  for (const Option& option : OptionTable)
    if (Letters(WordOf(option)) == Letters(ComparedHead(option, words)))
      return &option;
  return nullptr;
}

// A rate in kilohertz as the presets write theirs ("/48k", "/16K"): the rate option for it,
// never the nearest preset of another rate; "" for any other word.
std::string RateOptionForKilohertz(std::string_view head) {
  if (head.size() < 3 || head[0] != '/' || Lower(head.back()) != 'k')
    return "";
  const std::string_view digits = head.substr(1, head.size() - 2);
  if (digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "";
  const int kilo = std::stoi(std::string(digits));
  const int rate = kilo == 88 ? 88200 : kilo == 176 ? 176400 : kilo * 1000;
  return kilo > 0 ? std::string(FindOption("/rate:")->text) + std::to_string(rate) : "";
}

// A width with its unit ("/24bit", "/32bits"): the width option; "" for any other word.
std::string WidthOptionWithoutUnit(std::string_view head) {
  for (std::string_view unit : {std::string_view("bits"), std::string_view("bit")}) {
    if (head.size() > unit.size() && Letters(head.substr(head.size() - unit.size())) == unit) {
      const std::string_view bare = head.substr(0, head.size() - unit.size());
      for (const Option& option : OptionTable)
        if (option.effect == SetSampleBits && option.text == bare)
          return std::string(option.text);
    }
  }
  return "";
}

// The option whose word is fewest edits from the argument's (the first of them), with the
// edits; nullptr for an empty table.
std::pair<const Option*, size_t> FewestEdits(const ArgumentWords& words) {
  const Option* best = nullptr;
  size_t bestDistance = ~size_t{0};
  for (const Option& option : OptionTable) {
    const size_t distance = EditDistance(ComparedHead(option, words), WordOf(option));
    if (distance < bestDistance) {
      best = &option;
      bestDistance = distance;
    }
  }
  return {best, bestDistance};
}

// The option nearest to `argument` among the table's, or "" when none is near enough to be
// what was meant (at most two edits, and fewer than half the option's letters). Only the word
// before a ':' or '=' is compared. An option that takes a value is offered for its word with
// or without a value after it ("/rate", "/rate48000", "/RATE:48000", "/rtae="), as its text
// and that value where the option takes it, else with the value's name ("/rate:N" for
// "/RATE:0").
std::string NearestOption(std::string_view argument) {
  const ArgumentWords words = SplitArgument(argument);
  if (const Option* same = SameWordOtherPrefix(words))
    return Offered(*same, words.value);
  if (std::string rate = RateOptionForKilohertz(words.head); !rate.empty())
    return rate;
  if (std::string width = WidthOptionWithoutUnit(words.head); !width.empty())
    return width;
  const auto [best, distance] = FewestEdits(words);
  if (best == nullptr || distance > 2 || 2 * distance >= WordOf(*best).size() - 1)
    return "";
  return Offered(*best, words.value);
}

// The option of this program for a single-dash option of a sound tool's, with the value that
// follows it ("-r 8000": "/rate:8000"; "-c 2": "/stereo"; "-b 16": "/16"; "-e signed" with the
// bits of a "-b" elsewhere on the line: "/in:s16"); "" where there is none.
std::string OtherToolOption(const std::vector<std::string>& arguments, size_t at) {
  const std::string& flag = arguments[at];
  const std::string next = at + 1 < arguments.size() ? arguments[at + 1] : "";
  const auto option = [](std::string_view text) -> std::string {
    return FindOption(text) != nullptr ? std::string(text) : "";
  };
  std::string bits;  // of a "-b N" anywhere on the line
  for (size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "-b")
      bits = arguments[i + 1];
  if (flag == "-r") {
    const Option& rate = *FindOption("/rate:");
    return ParseRate(next) != 0 ? std::string(rate.text) + next : OptionSyntax(rate);
  }
  if (flag == "-c")
    return next == "1" ? option("/mono") : next == "2" ? option("/stereo") : "";
  if (flag == "-b")
    return next == "8" || next == "16" || next == "24" || next == "32" ? option("/" + next) : "";
  if (flag == "-e") {
    // A value option of the input's encoding, where the program has one.
    const bool wide = bits == "8" || bits == "16" || bits == "24" || bits == "32";
    if (next == "signed" || next == "signed-integer")
      return FindOption("/in:") != nullptr ? "/in:s" + (wide ? bits : std::string("16")) : "";
    if (next == "unsigned" || next == "unsigned-integer")
      return FindOption("/in:") != nullptr ? "/in:u" + (wide ? bits : std::string("8")) : "";
    if (next == "float" || next == "floating-point")
      return option("/float");
  }
  return "";
}

// The option `arguments[at]` was most likely meant to be.
std::string SuggestionFor(const std::vector<std::string>& arguments, size_t at) {
  const std::string& argument = arguments[at];
  if (argument.size() >= 2 && argument[0] == '-' && argument[1] != '-') {
    if (std::string other = OtherToolOption(arguments, at); !other.empty())
      return other;
  }
  return NearestOption(argument);
}

// The byte rate the rate of /rate:N gives with the channels and bits of the rest of the line,
// where it overflows the header's 32-bit field. (An index outside the table is the
// converter's to refuse.)
void CheckByteRate(RunSettings& settings) {
  if (!settings.CommandLineError.empty() || settings.SampleRate == 0 ||
      !IsValidQuality(settings.QualityIndex))
    return;
  const QualityFormat& row = kQualityTable[static_cast<size_t>(settings.QualityIndex)];
  const uint32_t bits =
      settings.SampleBits != 0 ? static_cast<uint32_t>(settings.SampleBits) : row.bitsPerSample;
  if (ByteRateOf(settings.SampleRate, row.channels, bits) > kMaxRate)
    settings.CommandLineError = ByteRateTooLargeText(settings.SampleRate, row.channels, bits);
}

// More than two file names, as a shell glob gives them: refused, since a third name would
// otherwise replace the second and the names between would be lost to the run.
void CheckFileCount(RunSettings& settings) {
  if (!settings.CommandLineError.empty() || settings.FileNames.size() <= 2 || settings.StatsAsked ||
      settings.EachFile)
    return;
  settings.CommandLineError = TooManyFilesText(settings.FileNames);
}

// /each and /dir:, on any command line: /each needs names and a quality and takes no "-"
// (every name is an input, and its output is named after it); /dir: goes with /each.
void CheckEach(RunSettings& settings) {
  if (!settings.CommandLineError.empty() || settings.StatsAsked)
    return;
  if (settings.OutputFolderGiven && !settings.EachFile) {
    settings.CommandLineError = DirWithoutEachText(settings.OutputFolder);
  } else if (!settings.EachFile) {
    return;
  } else if (settings.FileNames.empty()) {
    settings.CommandLineError = EachWithoutNamesText();
  } else if (std::find(settings.FileNames.begin(), settings.FileNames.end(), kStandardStream) !=
             settings.FileNames.end()) {
    settings.CommandLineError = EachStandardStreamText();
  } else if (settings.OutputFolderGiven && settings.OutputFolder.empty()) {
    settings.CommandLineError = DirWithoutFolderText();
  } else if (!settings.CommandLineMode) {
    settings.CommandLineError = EachWithoutQualityText();
  }
}

int NumberOf(const Option& option) {
  return static_cast<int>(&option - OptionTable);
}

}  // namespace

std::string RateText(uint32_t sampleRate) {
  for (size_t r = 0; r < kSampleRates.size(); ++r) {
    if (kSampleRates[r] == sampleRate)
      return Tr(QualityTexts[r]);
  }
  return Fill(Tr(" %s Гц;"), {std::to_string(sampleRate)});
}

std::string BitsText(int bits) {
  if (bits == 8 || bits == 16)
    return Tr(QualityTexts[bits == 8 ? 6 : 7]);
  return Fill(Tr(" %s бит;"), {std::to_string(bits)});
}

std::string ChannelsText(int channels) {
  return Tr(QualityTexts[channels == 1 ? 4 : 5]);
}

bool FormatOf(const RunSettings& settings, QualityFormat& format) {
  if (!IsValidQuality(settings.QualityIndex))
    return false;
  const QualityFormat& row = kQualityTable[static_cast<size_t>(settings.QualityIndex)];
  const uint32_t rate = settings.SampleRate != 0 ? settings.SampleRate : row.sampleRate;
  const auto bits =
      static_cast<uint16_t>(settings.SampleBits != 0 ? settings.SampleBits : row.bitsPerSample);
  if (!IsValidFormat(rate, row.channels, bits))
    return false;
  format = MakeFormat(rate, row.channels, bits);
  return true;
}

int ValueBytesOf(const RunSettings& settings) {
  if (settings.ValueBytes != 0)
    return settings.ValueBytes;
  return settings.Int16Values ? 2 : 1;
}

bool UsesWideFormat(const RunSettings& settings) {
  return settings.SampleRate != 0 || settings.SampleBits != 0 || settings.ValueBytes != 0;
}

bool HasOptionShape(std::string_view argument) {
  // A value after ':' or '=' ("/RATE:48000", "--rate=8000") may hold digits, letters, '.', '+'
  // and '-', but no further slash.
  const size_t separator = argument.find_first_of(":=");
  const std::string_view word = argument.substr(0, separator);
  if (separator != std::string_view::npos &&
      !std::all_of(argument.begin() + static_cast<std::ptrdiff_t>(separator) + 1, argument.end(),
                   [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '+' || c == '-'; }))
    return false;
  if (word.size() >= 2 && word[0] == '/') {
    return std::all_of(word.begin() + 1, word.end(), IsAsciiAlnum);
  }
  if (word.size() >= 3 && word.substr(0, 2) == "--") {
    return std::all_of(word.begin() + 2, word.end(),
                       [](char c) { return IsAsciiAlnum(c) || c == '-'; });
  }
  // Other tools' single-dash options ("-r", "-platform"): a hyphen, a letter, then letters,
  // digits and hyphens. A file of such a name is written "./-r".
  if (word.size() >= 2 && word[0] == '-' && IsAsciiAlnum(word[1]) &&
      !std::isdigit(static_cast<unsigned char>(word[1]))) {
    return std::all_of(word.begin() + 1, word.end(),
                       [](char c) { return IsAsciiAlnum(c) || c == '-'; });
  }
  return false;
}

std::string OptionSyntax(const Option& option) {
  return TakesValue(option) ? std::string(option.text) + option.value : std::string(option.text);
}

void AddQualityPart(RunSettings& settings, const Option& option, std::string_view) {
  settings.QualityOptions.push_back(NumberOf(option));
  settings.QualityText += Tr(option.quality);
  settings.QualityIndex += option.amount;
}

void SetPreset(RunSettings& settings, const Option& option, std::string_view) {
  settings.QualityOptions.push_back(NumberOf(option));
  settings.QualityText = Tr(option.quality);
  settings.QualityIndex = option.amount;
  // A preset is a whole quality: its own rate and bits.
  settings.SampleRate = 0;
  settings.SampleBits = 0;
}

void SetAnyRate(RunSettings& settings, const Option& option, std::string_view value) {
  // Replaces the rate part: the other parts and the text stay, as after a rate option.
  const uint32_t rate = ParseRate(value);
  if (rate == 0) {
    if (settings.CommandLineError.empty())
      settings.CommandLineError = BadRateText(std::string(option.text) + std::string(value));
    return;
  }
  settings.SampleRate = rate;
  settings.QualityText += RateText(rate);
}

void SetSampleBits(RunSettings& settings, const Option& option, std::string_view) {
  settings.SampleBits = option.amount;
  settings.QualityText += BitsText(option.amount);
}

void SetValueBytes(RunSettings& settings, const Option& option, std::string_view) {
  // The last width given holds.
  if (option.amount == 2) {
    settings.Int16Values = true;
    settings.ValueBytes = 0;
  } else {
    settings.ValueBytes = option.amount;
  }
}

void SetCloseOnShow(RunSettings& settings, const Option&, std::string_view) {
  settings.CloseOnShow = true;
}

void SetNoWindow(RunSettings& settings, const Option&, std::string_view) {
  settings.NoWindow = true;
}

void AskHelp(RunSettings& settings, const Option&, std::string_view) {
  settings.HelpAsked = true;
}

void SetEachFile(RunSettings& settings, const Option&, std::string_view) {
  settings.EachFile = true;
}

void SetOutputFolder(RunSettings& settings, const Option&, std::string_view value) {
  settings.OutputFolderGiven = true;
  settings.OutputFolder = value;
}

void AskVersion(RunSettings& settings, const Option&, std::string_view) {
  settings.VersionAsked = true;
}

void AskStats(RunSettings& settings, const Option&, std::string_view) {
  settings.StatsAsked = true;
}

int MatchOption(std::string_view argument) {
  for (const Option& option : OptionTable) {
    if (TakesValue(option) ? argument.starts_with(option.text) : argument == option.text)
      return NumberOf(option);
  }
  return -1;
}

std::optional<UnknownOption> FindUnknownOption(const std::vector<std::string>& arguments) {
  for (size_t at = 0; at < arguments.size(); ++at) {
    if (HasOptionShape(arguments[at]) && MatchOption(arguments[at]) < 0)
      return UnknownOption{arguments[at], SuggestionFor(arguments, at)};
  }
  return std::nullopt;
}

void ParseCommandLine(RunSettings& settings, const std::vector<std::string>& arguments) {
  const bool fill = arguments.size() >= 2;
  for (size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    const int k = MatchOption(argument);
    if (k < 0) {
      if (!settings.Unknown && HasOptionShape(argument))
        settings.Unknown = UnknownOption{argument, SuggestionFor(arguments, at)};
      if (fill) {
        (settings.FileCount == 0 ? settings.InputPath : settings.OutputPath) = argument;
        ++settings.FileCount;
        settings.FileNames.push_back(argument);
      }
      continue;
    }
    const Option& option = OptionTable[k];
    if (!fill && option.group != OptionGroup::kConvention && option.group != OptionGroup::kFiles)
      continue;
    if (IsQualityGroup(option.group))
      settings.CommandLineMode = true;
    option.effect(settings, option, std::string_view(argument).substr(option.text.size()));
  }
  if (fill) {
    CheckByteRate(settings);
    // The quality is known here only in command-line mode; otherwise the window's choice is
    // checked when it runs.
    if (settings.CommandLineError.empty() && settings.CommandLineMode)
      settings.CommandLineError = ReadingsConflictText(FindReadingsConflict(settings));
    // Float samples replace whatever width the quality gives.
    if (settings.FloatSamples)
      settings.QualityText += Tr(" отсчёты с плавающей точкой, 32 бит;");
    CheckFileCount(settings);
  }
  CheckEach(settings);
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  auto finish = [&] {
    if (!current.empty())
      arguments.push_back(std::move(current));
    current.clear();
  };
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == 0)
      break;  // a NUL ends the line
    if (!quoted && c <= 0x20) {
      finish();
      continue;
    }
    if (current.size() == kMaxArgumentLength)
      finish();
    current.push_back(ch);
  }
  finish();
  return arguments;
}

}  // namespace quovel
