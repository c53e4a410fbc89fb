#include "frontend/run_and_report.h"

#include "convert/place/file_ops.h"
#include "frontend/messages/describe.h"
#include "frontend/messages/run_warnings.h"

namespace quovel {
namespace {

std::string ActivityText(const RunSettings& settings) {
  return Fill(Tr("Создание %s из %s"), {settings.OutputPath, settings.InputPath});
}

// Why "-" cannot be used: the process was started with that standard stream closed (a
// descriptor another file could take); "" when both streams that "-" names are open.
std::string ClosedStreamReason(const RunSettings& settings) {
  const auto closed = [](int fd) { return IsClosed(fd); };
  if (settings.InputPath == kStandardStream && closed(0))
    return Tr("Стандартный ввод закрыт: входному файлу «-» неоткуда взяться. Файлы не тронуты.");
  if (settings.OutputPath == kStandardStream && closed(1))
    return Tr("Стандартный вывод закрыт: выходному файлу «-» некуда писать. Файлы не тронуты.");
  return "";
}

}  // namespace

RunOutcome RunAndReport(RunSettings& settings, ReportView& view,
                        const ConvertOptions& convertOptions) {
  if (!settings.CommandLineError.empty()) {
    view.SetStatusText(settings.CommandLineError);
    view.SetStatusTransparent(false);
    view.SetStatusColor(kRed);
    view.SetFailureReason("");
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
    view.SetActivityText(ActivityText(settings));
    view.SetStatusText(Tr(kFailureText) + settings.OutputPath);
    view.SetStatusTransparent(false);
    view.SetSummary("");
    view.SetFailureReason(closed);
    settings.Converted = true;
    return RunOutcome::kFailed;
  }
  ConvertReport report;
  const std::string input =
      settings.InputPath == kStandardStream ? kStandardInputPath : settings.InputPath;
  const std::string output =
      settings.OutputPath == kStandardStream ? kStandardOutputPath : settings.OutputPath;
  QualityFormat format{};
  const bool ok =
      UsesWideFormat(settings) && FormatOf(settings, format)
          ? ConvertTextToWav(format, input, output, ValueBytesOf(settings), &report, convertOptions)
          : ConvertTextToWav(settings.QualityIndex, input, output, settings.Int16Values, &report,
                             convertOptions);
  view.SetStatusTransparent(true);
  view.SetActivityText(ActivityText(settings));
  if (ok) {
    view.SetStatusText(Tr(kSuccessText) + settings.QualityText);
  } else {
    view.SetStatusText(Tr(kFailureText) + settings.OutputPath);
    view.SetStatusTransparent(false);
  }
  std::string reason = report.error == ConvertError::kBadQuality ? BadQualityReason(settings)
                                                                 : DescribeReport(report);
  if (ok)
    reason.clear();  // the partial frame, like every warning, comes with the others
  if (const std::string warnings = RunWarnings(settings, report, ok); !warnings.empty()) {
    if (!reason.empty())
      reason += '\n';
    reason += warnings;
  }
  view.SetSummary(ok ? SummaryText(report) : "");
  view.SetFailureReason(reason);
  settings.Converted = true;
  return ok ? RunOutcome::kConverted : RunOutcome::kFailed;
}

}  // namespace quovel
