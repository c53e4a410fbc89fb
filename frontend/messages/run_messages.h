// The words of a run and of the program's start: the status and activity labels' texts, the
// refusals before anything is read, --help's usage, and why no window opened.
#pragma once

#include <string>
#include <string_view>

#include "frontend/run_settings.h"
#include "text/language.h"

namespace quovel {

// The report's texts in Russian, each shown through Tr().
inline constexpr const char* kNoParametersText =
    TrNoop("Нет параметров в командной строке. Прочтите помощь");
inline constexpr const char* kSuccessText = TrNoop("Звуковой файл WAV готов! Качество");
inline constexpr const char* kFailureText = TrNoop("Ошибка! Не удалось создать ");

// A refusal's reason followed by the promise that no file was touched.
inline std::string FilesUntouched(const std::string& reason) {
  return reason + " " + Tr("Файлы не тронуты.");
}

// The activity label: "Создание ВЫХОД из ВХОД".
std::string ActivityText(const RunSettings& settings);

// The refusals of "-" (or another name of a standard stream, `name`) when the process was
// started with that standard stream closed.
std::string ClosedStandardInputText(const std::string& name);
std::string ClosedStandardOutputText(const std::string& name);

// The refusals of the command line's values: a bad "/rate:N", a format whose byte rate does not
// fit the WAV header's field.
std::string BadRateText(std::string_view argument, std::string_view rateOption, uint32_t maxRate);
std::string ByteRateTooLargeText(uint32_t rate, uint32_t channels, uint32_t bits, uint64_t byteRate,
                                 uint32_t maxByteRate);

// Text shown where a window would open help topic 2 and no help file is found: how to run
// the program, with the list of options.
std::string UsageText();

// The options, a line for each row of OptionTable that has words (with the rows that share
// them), group by group, under a heading: --help's list.
std::string OptionListText();

// Why the program runs without its window although none was asked for in command-line mode,
// followed by how to run it so.
enum class NoWindowCause {
  kNoWindowOption,
  kModuleMissing,
  kDisplayNotAnswering,
  kNoDisplay,
  kNoWindowInThisBuild,  // the Windows build, which has no window yet
};
std::string NoWindowText(NoWindowCause cause);

// The first line of the report that the window module does not load (its errors follow).
std::string WindowModuleFailedText(const char* moduleName);

// The last word when memory ran out outside the conversion.
const char* OutOfMemoryText();

}  // namespace quovel
