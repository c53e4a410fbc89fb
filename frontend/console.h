// The program without a window: the run's report goes to the terminal.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/run_and_report.h"

namespace quovel {

// The exit statuses: success (a conversion made, or --help, --version, a window closed in
// interactive mode), a failure, and nothing converted (no file names, no quality, no window).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNothingConverted = 2;

int ExitStatusOf(RunOutcome outcome);

// `text` as it may go to a terminal: control characters (C0, DEL, C1) and bytes that are not
// UTF-8 are written as \xHH or \u00HH, so that a file name cannot move the cursor or recolour
// the screen.
std::string ForTerminal(const std::string& text);
// `text` as it is written to `stream`: through ForTerminal where that is the program's standard
// output or error and a terminal, as it is otherwise.
std::string ShownOn(const std::ostream& stream, const std::string& text);

// A ReportView that keeps what the window would show, to be printed afterwards.
class ConsoleView : public ReportView {
 public:
  void SetStatusText(const std::string& text) override { status = text; }
  void SetStatusTransparent(bool) override {}
  void SetStatusColor(Rgb) override {}
  void SetActivityText(const std::string& text) override { activity = text; }
  void ShowHelpTopic(int topic) override { helpTopic = topic; }
  void SetFailureReason(const std::string& text) override { reason = text; }
  void SetSummary(const std::string& text) override { summary = text; }

  std::string status, activity, reason, summary;
  int helpTopic = 0;
};

// A ConsoleView that also passes everything on to another view: the window keeps its labels
// and the terminal gets the same report.
class RecordingView : public ConsoleView {
 public:
  explicit RecordingView(ReportView& next) : next_(next) {}
  void SetStatusText(const std::string& text) override {
    ConsoleView::SetStatusText(text);
    next_.SetStatusText(text);
  }
  void SetStatusTransparent(bool transparent) override { next_.SetStatusTransparent(transparent); }
  void SetStatusColor(Rgb color) override { next_.SetStatusColor(color); }
  void SetActivityText(const std::string& text) override {
    ConsoleView::SetActivityText(text);
    next_.SetActivityText(text);
  }
  void ShowHelpTopic(int topic) override {
    ConsoleView::ShowHelpTopic(topic);
    next_.ShowHelpTopic(topic);
  }
  void SetFailureReason(const std::string& text) override {
    ConsoleView::SetFailureReason(text);
    next_.SetFailureReason(text);
  }
  void SetSummary(const std::string& text) override {
    ConsoleView::SetSummary(text);
    next_.SetSummary(text);
  }
  void OfferValueBytes(int bytes) override { next_.OfferValueBytes(bytes); }

 private:
  ReportView& next_;
};

// Prints what a run reported, as the console shows it: the activity, the status and the
// summary on `out` (on `err` for a failure, and all of it on `err` when the WAV file itself
// goes to standard output; on a terminal, control characters in names escaped), the reason and the
// warnings on `err`, then the text `helpText` gives where the window would open help topic 2
// (nothing when it is empty).
using HelpText = std::function<std::string()>;
void PrintReport(const ConsoleView& view, RunOutcome outcome, bool outputIsStandardOutput,
                 std::ostream& out, std::ostream& err, const HelpText& helpText);

// Whether the run's output is this process's standard output: "-", /dev/stdout, or the file
// standard output is redirected to. Asked before the run, which may replace that file.
bool OutputIsStandardOutput(const RunSettings& settings);

// The program's name and version, for --version: "quovel 0.3".
std::string VersionText();

// Converts with the parsed command line (a quality option was given), prints the report and
// returns the exit status. A refused command line ends with TryHelpText(); where the window
// would open help topic 2, the console says why in a line.
int RunConsole(RunSettings& settings, std::ostream& out, std::ostream& err);
// The same from the arguments (the program's name not included), parsed here.
int RunConsole(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quovel
