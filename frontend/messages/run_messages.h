// The words of a run and of the program's start: the status and activity labels' texts, the
// refusals before anything is read, --help's usage, and why no window opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/readings_options.h"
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

// The refusals of the readings' options: a bad "/in:" or "/col:" value (`option` is the
// option's text, `value` what followed it), and readings that the quality cannot take.
std::string BadReadingValueText(std::string_view option, std::string_view value);
std::string BadColumnsValueText(std::string_view option, std::string_view value);
std::string ReadingsConflictText(const ReadingsConflict& conflict);  // "" for kNone

// --help: the usage line and what the program does, the options, the conventions, the exit
// statuses and examples.
std::string UsageText();

// --help's last line: where the whole help is.
std::string HelpFilePlaceText(const std::string& path);

// The last line of a refused command line: where the help is.
std::string TryHelpText();

// Why fewer than two file names cannot be run, in a line.
std::string NoFilesText(const RunSettings& settings);

// The refusal of more than two file names (a glob's), naming them.
std::string TooManyFilesText(const std::vector<std::string>& names);

// The options, a line for each row of OptionTable that has words (with the rows that share
// them), group by group, under a heading: --help's list.
std::string OptionListText();

// Why the program runs without its window although none was asked for in command-line mode,
// followed by how to run it so, in a line.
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
