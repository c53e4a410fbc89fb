#include "frontend/run_and_report.h"

namespace quovel {

RunOutcome RunAndReport(RunSettings& settings, ReportView& view,
                        const ConvertOptions& convertOptions) {
  if (settings.FileCount < 2) {
    view.SetStatusText(Tr(kNoParametersText));
    view.SetStatusTransparent(false);
    view.SetStatusColor(kBlack);
    view.ShowHelpTopic(kHelpTopicNoParameters);
    return RunOutcome::kNoFiles;
  }
  ConvertReport report;
  const bool ok = ConvertTextToWav(settings.QualityIndex, settings.InputPath, settings.OutputPath,
                                   settings.Int16Values, &report, convertOptions);
  view.SetStatusTransparent(true);
  view.SetActivityText(Fill(Tr("Создание %s из %s"), {settings.OutputPath, settings.InputPath}));
  if (ok) {
    view.SetStatusText(Tr(kSuccessText) + settings.QualityText);
  } else {
    view.SetStatusText(Tr(kFailureText) + settings.OutputPath);
    view.SetStatusTransparent(false);
  }
  view.SetFailureReason(DescribeReport(report));
  settings.Converted = true;
  return ok ? RunOutcome::kConverted : RunOutcome::kFailed;
}

}  // namespace quovel
