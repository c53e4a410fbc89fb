#include "frontend/run_settings.h"

#include <algorithm>
#include <cctype>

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

// The option nearest to `argument` among both tables, or "" when none is near enough to be
// what was meant (at most two edits, and fewer than half the option's letters).
std::string NearestOption(std::string_view argument) {
  std::string_view best;
  size_t bestDistance = ~size_t{0};
  auto consider = [&](std::string_view option) {
    const size_t distance = EditDistance(argument, option);
    if (distance < bestDistance) {
      best = option;
      bestDistance = distance;
    }
  };
  for (std::string_view option : OptionTable)
    consider(option);
  for (std::string_view option : ConventionOptions)
    consider(option);
  // "/nowindow" for "--no-window", "--help" for "/help": the same word with the other prefix.
  auto word = [](std::string_view text) {
    std::string w;
    for (char c : text)
      if (IsAsciiAlnum(c))
        w += Lower(c);
    return w;
  };
  for (std::string_view option : OptionTable)
    if (word(option) == word(argument))
      return std::string(option);
  for (std::string_view option : ConventionOptions)
    if (word(option) == word(argument))
      return std::string(option);
  if (bestDistance > 2 || 2 * bestDistance >= best.size() - 1)
    return "";
  return std::string(best);
}

}  // namespace

bool HasOptionShape(std::string_view argument) {
  if (argument.size() >= 2 && argument[0] == '/') {
    return std::all_of(argument.begin() + 1, argument.end(), IsAsciiAlnum);
  }
  if (argument.size() >= 3 && argument.substr(0, 2) == "--") {
    return std::all_of(argument.begin() + 2, argument.end(),
                       [](char c) { return IsAsciiAlnum(c) || c == '-'; });
  }
  return false;
}

std::optional<UnknownOption> FindUnknownOption(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!HasOptionShape(argument) || MatchOption(argument) >= 0 ||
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
  return -1;
}

void ParseCommandLine(RunSettings& settings, const std::vector<std::string>& arguments) {
  if (arguments.size() < 2)
    return;
  for (const std::string& argument : arguments) {
    const int k = MatchOption(argument);
    if (k < 0) {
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
      } else {
        settings.QualityText += Tr(QualityTexts[static_cast<size_t>(e.textEntry)]);
        settings.QualityIndex += e.addToIndex;
      }
    } else if (k == kInt16Option) {
      settings.Int16Values = true;
    } else if (k == kNoWindowOption) {
      settings.NoWindow = true;
    } else {
      settings.CloseOnShow = true;  // /close, /silent
    }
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
