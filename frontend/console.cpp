#include "frontend/console.h"

#include "frontend/version.h"

namespace quovel {

int ExitStatusOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kConverted:
      return kExitConverted;
    case RunOutcome::kFailed:
      return kExitFailed;
    case RunOutcome::kNoFiles:
      break;
  }
  return kExitNothingConverted;
}

std::string UsageText() {
  return "Использование: quovel КАЧЕСТВО [/int16] [/close] [/nowindow] ВХОД.txt ВЫХОД.wav\n"
         "  КАЧЕСТВО: частота /8k /11k /22k /44k, каналы /mono (/m) или /stereo (/s),\n"
         "            разрядность /8 (/8bit) или /16 (/16bit); или готовый набор:\n"
         "            /tf (телефон), /radio (АМ радио), /cd (компакт-диск).\n"
         "  /int16    каждое число даёт два байта данных (16-битное значение).\n"
         "  /close    закрыть окно сразу после показа (то же: /silent).\n"
         "  /nowindow не открывать окно, даже если есть дисплей: отчёт в терминал.\n"
         "  -         вместо имени: стандартный ввод (вход) или стандартный вывод (выход).\n"
         "  ВХОД.txt  целые числа, разделённые пробелами или переводами строк.\n"
         "  --help, -h: эта справка; --version: версия программы.\n"
         "Коды завершения: 0 — файл создан, 1 — ошибка, 2 — нечего делать или неверный ключ.\n"
         "Пример: quovel /cd sine.txt sine.wav\n";
}

std::string VersionText() {
  return std::string("quovel ") + kVersion + "\n";
}

void PrintReport(const ConsoleView& view, RunOutcome outcome, const RunSettings& settings,
                 std::ostream& out, std::ostream& err, const std::string& helpText) {
  // With the WAV file on standard output, the words must not join its bytes.
  std::ostream& report = settings.OutputPath == kStandardStream ? err : out;
  if (!view.activity.empty())
    report << view.activity << '\n';
  // A failure goes to standard error; the reason (or a warning) always does.
  (outcome == RunOutcome::kConverted ? report : err) << view.status << '\n';
  if (!view.summary.empty())
    report << view.summary << '\n';
  if (!view.reason.empty())
    err << view.reason << '\n';
  if (view.helpTopic == kHelpTopicNoParameters)
    err << helpText;
  report.flush();
  err.flush();
}

int RunConsole(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const std::string& helpText) {
  RunSettings settings;
  ParseCommandLine(settings, arguments);
  if (!settings.CommandLineMode) {
    err << helpText;
    return kExitNothingConverted;
  }
  ConsoleView view;
  const RunOutcome outcome = RunAndReport(settings, view);
  PrintReport(view, outcome, settings, out, err, helpText);
  return ExitStatusOf(outcome);
}

}  // namespace quovel
