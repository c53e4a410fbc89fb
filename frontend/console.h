// The program without a window: the run's report goes to the terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "frontend/run_and_report.h"

namespace quovel {

inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNothingConverted = 2;

int ExitStatusOf(RunOutcome outcome);

// Text shown where a window would open help topic 2: how to run the program.
std::string UsageText();

// `text` as it may go to a terminal: control characters (C0, DEL, C1) and bytes that are not
// UTF-8 are written as \xHH or \u00HH, so that a file name cannot move the cursor or recolour
// the screen.
std::string ForTerminal(const std::string& text);

// A ReportView that keeps what the window would show, to be printed afterwards.
class ConsoleView : public ReportView {
 public:
  void SetStatusText(const std::string& text) override { status = text; }
  void SetStatusTransparent(bool) override {}
  void SetStatusColor(Rgb) override {}
  void SetActivityText(const std::string& text) override { activity = text; }
  void ShowHelpTopic(int topic) override { helpTopic = topic; }
  void SetFailureReason(const std::string& text) override { reason = text; }

  std::string status, activity, reason;
  int helpTopic = 0;
};

// Parses the arguments (the program's name not included), converts when a quality option
// was given, prints the report and returns the exit status. `helpText` is printed where the
// window would open help topic 2: the program passes that topic of its help file.
int RunConsole(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const std::string& helpText = UsageText());

}  // namespace quovel
