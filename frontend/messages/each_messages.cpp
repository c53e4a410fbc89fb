/*
 * Builds the messages for running many inputs in one command. Texts that turn a command line or a
 * plan down go through FilesUntouched, which adds the promise that nothing was touched, so they
 * fit only before the first file is processed. The per-file lines and the final count describe
 * work already attempted and carry no such promise. Nothing here prints or keeps state: callers
 * pass names and get back translated strings without a line feed.
 */
#include "frontend/messages/each_messages.h"

#include "frontend/messages/describe.h"
#include "frontend/messages/run_messages.h"

namespace quovel {

std::string DirWithoutEachText(const std::string& folder) {
  return FilesUntouched(
      Fill(Tr("Ключ /dir:%s задаёт папку для выходных файлов ключа /each, а ключа /each нет."),
           {folder}));
}

std::string DirWithoutFolderText() {
  return FilesUntouched(Tr("После /dir: нужно имя папки для выходных файлов, например /dir:wav."));
}

std::string EachWithoutNamesText() {
  return FilesUntouched(
      Tr("После /each нужны имена входных файлов (например, quovel /cd /each *.txt)."));
}

std::string EachStandardStreamText() {
  return FilesUntouched(
      Tr("С ключом /each имя «-» не годится: каждое имя — входной файл, и выходной файл "
         "называется по нему."));
}

std::string EachWithoutQualityText() {
  return FilesUntouched(
      Tr("С ключом /each качество указывают в командной строке (например, quovel /cd /each "
         "*.txt)."));
}

// An empty result means the plan has no problem, so a caller can test the text itself. A new
// EachProblem value needs its own case, or it would also come out as "".
std::string EachPlanText(const EachPlan& plan) {
  switch (plan.problem) {
    case EachProblem::kNone:
      break;
    case EachProblem::kNoFileName:
      return FilesUntouched(
          Fill(Tr("«%s» не называет файл: выходному файлу не из чего взять имя."), {plan.name}));
    case EachProblem::kFolderMissing:
      return FilesUntouched(Fill(Tr("Папки «%s» для выходных файлов нет."), {plan.name}));
    case EachProblem::kNotAFolder:
      return FilesUntouched(
          Fill(Tr("«%s» — не папка: выходные файлы туда не записать."), {plan.name}));
    case EachProblem::kFolderUnusable:
      return FilesUntouched(Fill(Tr("Папка «%s» для выходных файлов недоступна: %s."),
                                 {plan.name, SystemReasonText(plan.sysError)}));
    // Equal spellings get the short sentence. Two spellings of one file, such as "a.txt" and
    // "./a.txt", are both quoted so that the user can see which arguments collide.
    case EachProblem::kNamedTwice:
      return plan.name == plan.other
                 ? FilesUntouched(Fill(Tr("Входной файл «%s» назван дважды."), {plan.name}))
                 : FilesUntouched(Fill(Tr("«%s» и «%s» — один и тот же входной файл."),
                                       {plan.other, plan.name}));
    case EachProblem::kOwnOutput:
      return FilesUntouched(
          Fill(Tr("Выходной файл «%s» — это сам входной файл «%s»."), {plan.output, plan.name}));
    // Three names take part: `output` is the file that would be written, `name` the input it comes
    // from, and `other` the input it would overwrite.
    case EachProblem::kInputAsOutput:
      return FilesUntouched(Fill(Tr("Выходной файл «%s» (из «%s») — это входной файл «%s»."),
                                 {plan.output, plan.name, plan.other}));
    case EachProblem::kSharedOutput:
      return FilesUntouched(Fill(Tr("Из «%s» и «%s» получился бы один выходной файл «%s»."),
                                 {plan.other, plan.name, plan.output}));
  }
  return "";
}

std::string EachConvertedText(const std::string& input, const std::string& output,
                              const std::string& summary) {
  return Fill(Tr("%s → %s: %s"), {input, output, summary});
}

std::string EachFailedText(const std::string& input, const std::string& output,
                           const std::string& reason) {
  return Fill(Tr("%s → %s: не удалось. %s"), {input, output, reason});
}

std::string EachWarningText(const std::string& input, const std::string& warning) {
  return Fill(Tr("%s: %s"), {input, warning});
}

// The failed count comes first and the total second: 2 and 5 give "2 из 5". Zero is not treated
// specially, so the caller decides whether there is anything to report.
std::string EachFailuresText(size_t failed, size_t files) {
  return Fill(Tr("Не преобразовано файлов: %s из %s."),
              {std::to_string(failed), std::to_string(files)});
}

}  // namespace quovel
