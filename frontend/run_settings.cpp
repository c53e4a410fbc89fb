#include "frontend/run_settings.h"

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

}  // namespace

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
    } else if (k <= kLastQualityOption) {
      settings.CommandLineMode = true;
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
