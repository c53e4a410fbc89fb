#include "frontend/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

#include "convert/place/file_ops.h"
#include "frontend/version.h"
#include "text/utf8.h"

namespace quovel {
namespace {

// Whether `path` names this process's standard output (/dev/stdout, or a file that standard
// output is redirected to): then the report must not go there, into the WAV data.
bool SameFileAsStandardOutput(const std::string& path) {
  return IsSameFile(STDOUT_FILENO, path);
}

// Whether `stream` is the program's standard output or error and that is a terminal.
bool IsTerminal(const std::ostream& stream) {
  return (&stream == &std::cout && quovel::IsTerminal(STDOUT_FILENO)) ||
         (&stream == &std::cerr && quovel::IsTerminal(STDERR_FILENO));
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
    uint32_t code = 0;
    const size_t length = byte < 0x80 ? 0 : Utf8Sequence(std::string_view(text).substr(at), &code);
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

std::string ShownOn(const std::ostream& stream, const std::string& text) {
  return IsTerminal(stream) ? ForTerminal(text) : text;
}

int ExitStatusOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kConverted:
      return kExitSuccess;
    case RunOutcome::kFailed:
      return kExitFailed;
    case RunOutcome::kNoFiles:
    case RunOutcome::kRefused:
      break;
  }
  return kExitNothingConverted;
}

std::string VersionText() {
  return std::string("quovel ") + kVersion + "\n";
}

bool OutputIsStandardOutput(const RunSettings& settings) {
  return settings.FileCount >= 2 &&
         (settings.OutputPath == kStandardStream || SameFileAsStandardOutput(settings.OutputPath));
}

void PrintReport(const ConsoleView& view, RunOutcome outcome, bool outputIsStandardOutput,
                 std::ostream& out, std::ostream& err, const HelpText& helpText) {
  // With the WAV file on standard output, the words must not join its bytes.
  // A refused command line writes nothing: all it says goes to standard error.
  std::ostream& report = outputIsStandardOutput || outcome == RunOutcome::kRefused ? err : out;
  // File names are shown as given, but a terminal gets no control characters from them.
  const auto shown = ShownOn;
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

int RunConsole(RunSettings& settings, std::ostream& out, std::ostream& err) {
  ConsoleView view;
  // Asked before the run, which may replace the file standard output is redirected to.
  const bool toStandardOutput = &out == &std::cout ? OutputIsStandardOutput(settings)
                                                   : settings.OutputPath == kStandardStream;
  const RunOutcome outcome = RunAndReport(settings, view);
  // Where the window would open its help topic: why, in a line, and where the help is.
  PrintReport(view, outcome, toStandardOutput, out, err,
              [&settings] { return NoFilesText(settings) + TryHelpText(); });
  if (outcome == RunOutcome::kRefused)
    err << TryHelpText() << std::flush;
  return ExitStatusOf(outcome);
}

int RunConsole(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  RunSettings settings;
  ParseCommandLine(settings, arguments);
  return RunConsole(settings, out, err);
}

}  // namespace quovel
