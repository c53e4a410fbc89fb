#include "frontend/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

#include "convert/place/file_ops.h"
#include "frontend/version.h"

namespace quovel {
namespace {

// Whether `path` names this process's standard output (/dev/stdout, or a file that standard
// output is redirected to): then the report must not go there, into the WAV data.
bool IsStandardOutput(const std::string& path) {
  return IsSameFile(STDOUT_FILENO, path);
}

// Whether `stream` is the program's standard output or error and that is a terminal.
bool IsTerminal(const std::ostream& stream) {
  return (&stream == &std::cout && quovel::IsTerminal(STDOUT_FILENO)) ||
         (&stream == &std::cerr && quovel::IsTerminal(STDERR_FILENO));
}

// The length of the UTF-8 sequence at `s[at]` and its code point, or 0 where it is none.
size_t Utf8At(const std::string& s, size_t at, unsigned* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = byte(at);
  const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  if (length == 0 || at + length > s.size())
    return 0;
  *code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    *code = (*code << 6) | (byte(at + i) & 0x3F);
  }
  const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (*code < least[length] || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string ForTerminal(const std::string& text) {
  std::string shown;
  char escape[16];
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(text[at++]);
      continue;
    }
    unsigned code = 0;
    const size_t length = byte < 0x80 ? 0 : Utf8At(text, at, &code);
    if (length == 0) {  // a control character, DEL, or a byte that is not UTF-8
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
      ++at;
      continue;
    }
    if (code < 0xA0) {  // the second set of control characters
      std::snprintf(escape, sizeof escape, "\\u%04X", code);
      shown += escape;
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  return shown;
}

int ExitStatusOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kConverted:
      return kExitConverted;
    case RunOutcome::kFailed:
      return kExitFailed;
    case RunOutcome::kNoFiles:
    case RunOutcome::kRefused:
      break;
  }
  return kExitNothingConverted;
}

std::string OptionListText() {
  // Each line: the options that share it, then its words, in one column for all.
  std::vector<std::pair<std::string, const char*>> lines;
  for (const OptionGroup group :
       {OptionGroup::kRate, OptionGroup::kChannels, OptionGroup::kBits, OptionGroup::kPreset,
        OptionGroup::kValues, OptionGroup::kReadings, OptionGroup::kWindow,
        OptionGroup::kConvention}) {
    for (int k = 0; k < kOptionCount; ++k) {
      const Option& option = OptionTable[k];
      if (option.group != group || option.help == nullptr)
        continue;
      std::string names = OptionSyntax(option);
      for (int j = k + 1; j < kOptionCount && OptionTable[j].help == nullptr; ++j)
        names += ", " + OptionSyntax(OptionTable[j]);
      lines.emplace_back(std::move(names), option.help);
    }
  }
  size_t width = 0;
  for (const auto& line : lines)
    width = std::max(width, line.first.size());
  std::string text = std::string(Tr("Ключи командной строки")) + "\n";
  for (const auto& [names, help] : lines)
    text += "  " + names + std::string(width + 3 - names.size(), ' ') + Tr(help) + "\n";
  return text;
}

std::string UsageText() {
  return std::string(Tr("Использование: quovel КАЧЕСТВО [/int16 | /int24 | /int32] [/close] "
                        "[/nowindow] ВХОД.txt ВЫХОД.wav\n")) +
         "\n" + OptionListText() +
         Tr("Вместо имени файла «-» — стандартный ввод (вход) или стандартный вывод (выход).\n"
            "ВХОД.txt: целые числа, разделённые пробелами или переводами строк.\n"
            "Коды завершения: 0 — файл создан, 1 — ошибка, 2 — нечего делать или неверный ключ.\n"
            "Пример: quovel /cd sine.txt sine.wav\n");
}

std::string VersionText() {
  return std::string("quovel ") + kVersion + "\n";
}

bool OutputIsStandardOutput(const RunSettings& settings) {
  return settings.FileCount >= 2 &&
         (settings.OutputPath == kStandardStream || IsStandardOutput(settings.OutputPath));
}

void PrintReport(const ConsoleView& view, RunOutcome outcome, bool outputIsStandardOutput,
                 std::ostream& out, std::ostream& err, const HelpText& helpText) {
  // With the WAV file on standard output, the words must not join its bytes.
  std::ostream& report = outputIsStandardOutput ? err : out;
  // File names are shown as given, but a terminal gets no control characters from them.
  const auto shown = [](const std::ostream& stream, const std::string& text) {
    return IsTerminal(stream) ? ForTerminal(text) : text;
  };
  if (!view.activity.empty())
    report << shown(report, view.activity) << '\n';
  // A failure goes to standard error; the reason (or a warning) always does.
  std::ostream& statusStream = outcome == RunOutcome::kConverted ? report : err;
  statusStream << shown(statusStream, view.status) << '\n';
  if (!view.summary.empty())
    report << view.summary << '\n';
  if (!view.reason.empty())
    err << shown(err, view.reason) << '\n';
  if (view.helpTopic == kHelpTopicNoParameters && helpText)
    err << helpText();
  out.flush();
  err.flush();
}

int RunConsole(RunSettings& settings, std::ostream& out, std::ostream& err,
               const HelpText& helpText) {
  if (!settings.CommandLineMode) {
    if (helpText)
      err << helpText();
    return kExitNothingConverted;
  }
  ConsoleView view;
  // Asked before the run, which may replace the file standard output is redirected to.
  const bool toStandardOutput = &out == &std::cout ? OutputIsStandardOutput(settings)
                                                   : settings.OutputPath == kStandardStream;
  const RunOutcome outcome = RunAndReport(settings, view);
  PrintReport(view, outcome, toStandardOutput, out, err, helpText);
  return ExitStatusOf(outcome);
}

int RunConsole(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const HelpText& helpText) {
  RunSettings settings;
  ParseCommandLine(settings, arguments);
  return RunConsole(settings, out, err, helpText);
}

}  // namespace quovel
