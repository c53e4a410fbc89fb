#include "frontend/run_settings.h"

#include <algorithm>
#include <cctype>

#include "wav/wav_header.h"

namespace quovel {
namespace {

struct OptionEffect {
  int addToIndex;          // added to QualityIndex
  int textEntry;           // QualityTexts entry appended to QualityText
  int presetIndex;         // -1, or the index a preset sets (its text replaces QualityText)
  const char* presetText;  // marked with TrNoop, shown through Tr()
};

constexpr std::array<OptionEffect, 15> kQualityEffects = {{
    {0, 0, -1, nullptr},   // /8k
    {4, 1, -1, nullptr},   // /11k
    {8, 2, -1, nullptr},   // /22k
    {12, 3, -1, nullptr},  // /44k
    {0, 4, -1, nullptr},   // /mono
    {0, 4, -1, nullptr},   // /m
    {2, 5, -1, nullptr},   // /stereo
    {2, 5, -1, nullptr},   // /s
    {0, 6, -1, nullptr},   // /8
    {0, 6, -1, nullptr},   // /8bit
    {1, 7, -1, nullptr},   // /16
    {1, 7, -1, nullptr},   // /16bit
    {0, -1, 0, TrNoop(" телефон (8000 Гц; 8 бит; моно)")},
    {0, -1, 5, TrNoop(" АМ радио (11025 Гц; 16 бит; моно)")},
    {0, -1, 15, TrNoop(" компакт-диск (44100 Гц; 16 бит; стерео)")},
}};

constexpr int kInt16Option = 15;
constexpr int k24Option = kWidthOptionBase, k32Option = kWidthOptionBase + 1;
constexpr int kInt24Option = kWidthOptionBase + 2, kInt32Option = kWidthOptionBase + 3;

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
  return Fill(Tr("Неверный ключ %s: после %s нужна частота целым числом от 1 до %s (отсчётов в "
                 "секунду), например /rate:48000. Файлы не тронуты."),
              {argument, kRateOption, std::to_string(kMaxRate)});
}

std::string ByteRateTooLargeText(uint32_t rate, uint32_t channels, uint32_t bits) {
  return Fill(channels == 1
                  ? Tr("Частота %s Гц при %s канале и %s битах даёт %s байт в секунду, а поле "
                       "заголовка WAV вмещает не более %s: уменьшите частоту, число каналов или "
                       "разрядность. Файлы не тронуты.")
                  : Tr("Частота %s Гц при %s каналах и %s битах даёт %s байт в секунду, а поле "
                       "заголовка WAV вмещает не более %s: уменьшите частоту, число каналов или "
                       "разрядность. Файлы не тронуты."),
              {std::to_string(rate), std::to_string(channels), std::to_string(bits),
               std::to_string(ByteRateOf(rate, channels, bits)), std::to_string(kMaxRate)});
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

// The option nearest to `argument` among the tables, the rate option and the conventions, or
// "" when none is near enough to be what was meant (at most two edits, and fewer than half
// the option's letters). Only the word before a ':' or '=' is compared. The rate option is
// offered for its word with or without a number after it ("/rate", "/rate48000", "/RATE:48000",
// "/rtae="), as "/rate:" and that number, or "/rate:N" when there is none or it is no rate the
// option takes ("/RATE:0").
std::string NearestOption(std::string_view argument) {
  const std::string_view rateWord = kRateOption.substr(0, kRateOption.size() - 1);  // "/rate"
  const size_t separator = argument.find_first_of(":=");
  const std::string_view head = argument.substr(0, separator);
  std::string_view rateArgument = head;  // without the number after the word
  while (rateArgument.size() > 1 && std::isdigit(static_cast<unsigned char>(rateArgument.back())))
    rateArgument.remove_suffix(1);
  const std::string_view rateNumber = separator != std::string_view::npos
                                          ? argument.substr(separator + 1)
                                          : head.substr(rateArgument.size());
  const bool hasNumber = ParseRate(rateNumber) != 0;  // a rate the option takes
  auto shown = [&](std::string_view option) {
    if (option != rateWord)
      return std::string(option);
    return std::string(kRateOption) + (hasNumber ? std::string(rateNumber) : std::string("N"));
  };
  std::vector<std::string_view> options(OptionTable.begin(), OptionTable.end());
  options.insert(options.end(), WidthOptionTable.begin(), WidthOptionTable.end());
  options.push_back(rateWord);
  options.insert(options.end(), ConventionOptions.begin(), ConventionOptions.end());

  std::string_view best;
  size_t bestDistance = ~size_t{0};
  for (std::string_view option : options) {
    const size_t distance = EditDistance(option == rateWord ? rateArgument : head, option);
    if (distance < bestDistance) {
      best = option;
      bestDistance = distance;
    }
  }
  // "/nowindow" for "--no-window", "--help" for "/help": the same word with the other prefix.
  auto word = [](std::string_view text) {
    std::string w;
    for (char c : text)
      if (IsAsciiAlnum(c))
        w += Lower(c);
    return w;
  };
  for (std::string_view option : options)
    if (word(option) == word(option == rateWord ? rateArgument : head))
      return shown(option);
  // A rate in kilohertz as the presets write theirs ("/48k", "/16K"): the rate option for it,
  // never the nearest preset of another rate.
  if (head.size() >= 3 && head[0] == '/' && Lower(head.back()) == 'k') {
    const std::string_view digits = head.substr(1, head.size() - 2);
    if (digits.size() <= 3 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const int kilo = std::stoi(std::string(digits));
      const int rate = kilo == 88 ? 88200 : kilo == 176 ? 176400 : kilo * 1000;
      if (kilo > 0)
        return std::string(kRateOption) + std::to_string(rate);
    }
  }
  // A width with its unit ("/24bit", "/32bits"): the width option.
  for (std::string_view unit : {std::string_view("bits"), std::string_view("bit")}) {
    if (head.size() > unit.size() && word(head.substr(head.size() - unit.size())) == unit) {
      const std::string_view bare = head.substr(0, head.size() - unit.size());
      for (std::string_view option : WidthOptionTable)
        if (option == bare)
          return std::string(option);
    }
  }
  if (bestDistance > 2 || 2 * bestDistance >= best.size() - 1)
    return "";
  return shown(best);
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
  return false;
}

std::optional<UnknownOption> FindUnknownOption(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!HasOptionShape(argument) || MatchOption(argument) >= 0 ||
        std::string_view(argument).starts_with(kRateOption) ||  // its own message
        std::find(ConventionOptions.begin(), ConventionOptions.end(), argument) !=
            ConventionOptions.end())
      continue;
    return UnknownOption{argument, NearestOption(argument)};
  }
  return std::nullopt;
}

int MatchOption(std::string_view argument) {
  for (size_t k = 0; k < OptionTable.size(); ++k) {
    if (OptionTable[k] == argument)
      return static_cast<int>(k);
  }
  for (size_t k = 0; k < WidthOptionTable.size(); ++k) {
    if (WidthOptionTable[k] == argument)
      return kWidthOptionBase + static_cast<int>(k);
  }
  return -1;
}

void ParseCommandLine(RunSettings& settings, const std::vector<std::string>& arguments) {
  if (arguments.size() < 2)
    return;
  for (const std::string& argument : arguments) {
    const int k = MatchOption(argument);
    if (std::string_view(argument).starts_with(kRateOption)) {
      // Replaces the rate part: the other parts and the text stay, as after a rate option.
      settings.CommandLineMode = true;
      const uint32_t rate = ParseRate(std::string_view(argument).substr(kRateOption.size()));
      if (rate == 0) {
        if (settings.CommandLineError.empty())
          settings.CommandLineError = BadRateText(argument);
        continue;
      }
      settings.SampleRate = rate;
      settings.QualityText += RateText(rate);
    } else if (k == k24Option || k == k32Option) {
      settings.CommandLineMode = true;
      settings.SampleBits = k == k24Option ? 24 : 32;
      settings.QualityText += BitsText(settings.SampleBits);
    } else if (k == kInt24Option || k == kInt32Option) {
      settings.ValueBytes = k == kInt24Option ? 3 : 4;
    } else if (k < 0) {
      (settings.FileCount == 0 ? settings.InputPath : settings.OutputPath) = argument;
      ++settings.FileCount;
      settings.FileNames.push_back(argument);
    } else if (k <= kLastQualityOption) {
      settings.CommandLineMode = true;
      settings.QualityOptions.push_back(k);
      const OptionEffect& e = kQualityEffects[static_cast<size_t>(k)];
      if (e.presetIndex >= 0) {
        settings.QualityText = Tr(e.presetText);
        settings.QualityIndex = e.presetIndex;
        // A preset is a whole quality: its own rate and bits.
        settings.SampleRate = 0;
        settings.SampleBits = 0;
      } else {
        settings.QualityText += Tr(QualityTexts[static_cast<size_t>(e.textEntry)]);
        settings.QualityIndex += e.addToIndex;
      }
    } else if (k == kInt16Option) {
      settings.Int16Values = true;
      settings.ValueBytes = 0;  // the last width given holds
    } else if (k == kNoWindowOption) {
      settings.NoWindow = true;
    } else {
      settings.CloseOnShow = true;  // /close, /silent
    }
  }
  // A rate that, with the channels and bits of the rest of the line, overflows the header's
  // byte-rate field. (An index outside the table is the converter's to refuse.)
  if (settings.CommandLineError.empty() && settings.SampleRate != 0 &&
      IsValidQuality(settings.QualityIndex)) {
    const QualityFormat& row = kQualityTable[static_cast<size_t>(settings.QualityIndex)];
    const uint32_t bits =
        settings.SampleBits != 0 ? static_cast<uint32_t>(settings.SampleBits) : row.bitsPerSample;
    if (ByteRateOf(settings.SampleRate, row.channels, bits) > kMaxRate)
      settings.CommandLineError = ByteRateTooLargeText(settings.SampleRate, row.channels, bits);
  }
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
