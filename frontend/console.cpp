#include "frontend/console.h"

namespace quovel {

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

std::string UsageText() {
  return "Использование: quovel КАЧЕСТВО [/int16 | /int24 | /int32] [/close] ВХОД.txt "
         "ВЫХОД.wav\n"
         "  КАЧЕСТВО: частота /8k /11k /22k /44k или любая /rate:N (1..4294967295 Гц),\n"
         "            каналы /mono (/m) или /stereo (/s),\n"
         "            разрядность /8 (/8bit), /16 (/16bit), /24 или /32; или готовый набор:\n"
         "            /tf (телефон), /radio (АМ радио), /cd (компакт-диск).\n"
         "  /int16    каждое число даёт два байта данных (16-битное значение);\n"
         "  /int24, /int32  три или четыре байта.\n"
         "  ВХОД.txt  целые числа, разделённые пробелами или переводами строк.\n"
         "Пример: quovel /cd sine.txt sine.wav\n";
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
  if (!view.activity.empty())
    out << view.activity << '\n';
  // A failure goes to standard error; the reason (or a warning) always does.
  (outcome == RunOutcome::kConverted ? out : err) << view.status << '\n';
  if (!view.reason.empty())
    err << view.reason << '\n';
  if (view.helpTopic == kHelpTopicNoParameters)
    err << helpText;
  out.flush();
  return ExitStatusOf(outcome);
}

}  // namespace quovel
