#include "frontend/run_and_report.h"

#include <atomic>

#include "convert/place/file_ops.h"
#include "frontend/messages/describe.h"
#include "frontend/messages/run_messages.h"
#include "frontend/messages/run_warnings.h"
#include "frontend/readings_options.h"

namespace quovel {
namespace {

std::atomic<int> closedAtStart{0};

// Whether `path` names standard stream `fd`: "-", or the system's names of it.
bool NamesStream(const std::string& path, int fd) {
  const std::string n = std::to_string(fd);
  return path == kStandardStream || path == "/dev/fd/" + n || path == "/proc/self/fd/" + n ||
         path == (fd == 0 ? "/dev/stdin" : "/dev/stdout");
}

// Why "-" (or another name of a standard stream) cannot be used: the process was started with
// that standard stream closed (a descriptor another file could take, or that start-up gave to
// /dev/null); "" when the streams named are open.
std::string ClosedStreamReason(const RunSettings& settings) {
  const auto closed = [](int fd) { return (closedAtStart.load() & 1 << fd) != 0 || IsClosed(fd); };
  if (NamesStream(settings.InputPath, 0) && closed(0)) {
    return ClosedStandardInputText(settings.InputPath);
  }
  if (NamesStream(settings.OutputPath, 1) && closed(1)) {
    return ClosedStandardOutputText(settings.OutputPath);
  }
  return "";
}

// A command line (or the window's choice) that cannot be run: said in red in the status.
void ShowRefusal(ReportView& view, const std::string& text) {
  view.SetStatusText(text);
  view.SetStatusTransparent(false);
  view.SetStatusColor(kRed);
  view.SetFailureReason("");
}

// A run that ends before any file is opened, with `reason`.
void ShowFailureBeforeOpening(RunSettings& settings, ReportView& view, const std::string& reason) {
  view.SetActivityText(ActivityText(settings));
  view.SetStatusText(Tr(kFailureText) + settings.OutputPath);
  view.SetStatusTransparent(false);
  view.SetSummary("");
  view.SetFailureReason(reason);
  settings.Converted = true;
}

// Converts as the settings say: under readings, in a format beyond the sixteen qualities, or
// in one of them.
bool Convert(const RunSettings& settings, const ConvertOptions& convertOptions,
             ConvertReport& report) {
  const std::string input =
      settings.InputPath == kStandardStream ? kStandardInputPath : settings.InputPath;
  const std::string output =
      settings.OutputPath == kStandardStream ? kStandardOutputPath : settings.OutputPath;
  QualityFormat format{};
  if (UsesReadings(settings) && ReadingsFormatOf(settings, format))
    return ConvertReadings(format, input, output, ReadingsOf(settings, format), &report,
                           convertOptions);
  if (UsesWideFormat(settings) && FormatOf(settings, format))
    return ConvertTextToWav(format, input, output, ValueBytesOf(settings), &report, convertOptions);
  return ConvertTextToWav(settings.QualityIndex, input, output, settings.Int16Values, &report,
                          convertOptions);
}

// The lines under the status after a conversion: why it failed, then the warnings.
std::string ResultReason(const RunSettings& settings, const ConvertReport& report, bool ok) {
  std::string reason;
  if (!ok) {
    reason = report.error == ConvertError::kBadQuality ? BadQualityReason(settings)
                                                       : DescribeReport(report);
  }
  if (const std::string warnings = RunWarnings(settings, report, ok); !warnings.empty()) {
    if (!reason.empty())
      reason += '\n';
    reason += warnings;
  }
  return reason;
}

void ShowResult(RunSettings& settings, ReportView& view, const ConvertReport& report, bool ok) {
  view.SetStatusTransparent(true);
  view.SetActivityText(ActivityText(settings));
  if (ok) {
    view.SetStatusText(Tr(kSuccessText) + settings.QualityText);
  } else {
    view.SetStatusText(Tr(kFailureText) + settings.OutputPath);
    view.SetStatusTransparent(false);
  }
  view.SetSummary(ok ? SummaryText(report) : "");
  view.OfferValueBytes(ok ? SuggestedValueBytes(report) : 0);
  view.SetFailureReason(ResultReason(settings, report, ok));
  settings.Converted = true;
}

}  // namespace

void SetClosedStandardStreams(int descriptors) {
  closedAtStart = descriptors;
}

RunOutcome RunAndReport(RunSettings& settings, ReportView& view,
                        const ConvertOptions& convertOptions) {
  if (!settings.CommandLineError.empty()) {
    ShowRefusal(view, settings.CommandLineError);
    return RunOutcome::kRefused;
  }
  // Readings against the quality the window chose (on the command line, already checked).
  if (const std::string problem = ReadingsConflictText(FindReadingsConflict(settings));
      !problem.empty() && settings.FileCount >= 2) {
    ShowRefusal(view, problem);
    return RunOutcome::kRefused;
  }
  if (settings.FileCount < 2) {
    view.SetStatusText(Tr(kNoParametersText));
    view.SetStatusTransparent(false);
    view.SetStatusColor(kBlack);
    view.ShowHelpTopic(kHelpTopicNoParameters);
    return RunOutcome::kNoFiles;
  }
  if (const std::string closed = ClosedStreamReason(settings); !closed.empty()) {
    ShowFailureBeforeOpening(settings, view, closed);
    return RunOutcome::kFailed;
  }
  // A quality outside the table is a wrong command line, refused before any file is opened.
  if (!IsValidQuality(settings.QualityIndex)) {
    ShowFailureBeforeOpening(settings, view, BadQualityReason(settings));
    return RunOutcome::kRefused;
  }
  ConvertReport report;
  const bool ok = Convert(settings, convertOptions, report);
  ShowResult(settings, view, report, ok);
  return ok ? RunOutcome::kConverted : RunOutcome::kFailed;
}

}  // namespace quovel
