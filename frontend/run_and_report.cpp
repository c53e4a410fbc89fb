#include "frontend/run_and_report.h"

namespace quovel {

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
    view.SetStatusText(kNoParametersText);
    view.SetStatusTransparent(false);
    view.SetStatusColor(kBlack);
    view.ShowHelpTopic(kHelpTopicNoParameters);
    return RunOutcome::kNoFiles;
  }
  ConvertReport report;
  QualityFormat format{};
  const bool ok =
      UsesWideFormat(settings) && FormatOf(settings, format)
          ? ConvertTextToWav(format, settings.InputPath, settings.OutputPath,
                             ValueBytesOf(settings), &report, convertOptions)
          : ConvertTextToWav(settings.QualityIndex, settings.InputPath, settings.OutputPath,
                             settings.Int16Values, &report, convertOptions);
  view.SetStatusTransparent(true);
  view.SetActivityText("Создание " + settings.OutputPath + " из " + settings.InputPath);
  if (ok) {
    view.SetStatusText(kSuccessText + settings.QualityText);
  } else {
    view.SetStatusText(kFailureText + settings.OutputPath);
    view.SetStatusTransparent(false);
  }
  view.SetFailureReason(DescribeReport(report));
  settings.Converted = true;
  return ok ? RunOutcome::kConverted : RunOutcome::kFailed;
}

}  // namespace quovel
