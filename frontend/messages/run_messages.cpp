/*
 * Composes the texts around a run: the activity label, refusals of a command line, the --help
 * output and the reasons for having no window. The functions keep no state and print nothing; they
 * pick a translated template and fill it with the caller's values. Most refusals end through
 * FilesUntouched, so they must be used before any file is opened for writing. Line feeds differ:
 * help and window texts mostly carry their own, while the FilesUntouched refusals leave them to
 * the caller.
 */
#include "frontend/messages/run_messages.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quovel {

// The output is named first and the input second, the reverse of their order on the command line.
std::string ActivityText(const RunSettings& settings) {
  return Fill(Tr("Создание %s из %s"), {settings.OutputPath, settings.InputPath});
}

std::string ClosedStandardInputText(const std::string& name) {
  return FilesUntouched(
      Fill(Tr("Стандартный ввод закрыт: входному файлу «%s» неоткуда взяться."), {name}));
}

std::string ClosedStandardOutputText(const std::string& name) {
  return FilesUntouched(
      Fill(Tr("Стандартный вывод закрыт: выходному файлу «%s» некуда писать."), {name}));
}

// `argument` is quoted as the user typed it, while `rateOption` is only the option's own text,
// used to say what a number must follow.
std::string BadRateText(std::string_view argument, std::string_view rateOption, uint32_t maxRate) {
  return FilesUntouched(
      Fill(Tr("Неверный ключ %s: после %s нужна частота целым числом от 1 до %s (отсчётов в "
              "секунду), например /rate:48000."),
           {argument, rateOption, std::to_string(maxRate)}));
}

// `byteRate` is 64 bits wide so that a product too big for the header can still be shown:
// 4000000000 Hz with 2 channels of 16 bits gives 16000000000 bytes a second. One channel has a
// sentence of its own because the Russian noun changes its ending.
std::string ByteRateTooLargeText(uint32_t rate, uint32_t channels, uint32_t bits, uint64_t byteRate,
                                 uint32_t maxByteRate) {
  return FilesUntouched(Fill(
      channels == 1 ? Tr("Частота %s Гц при %s канале и %s битах даёт %s байт в секунду, а поле "
                         "заголовка WAV вмещает не более %s: уменьшите частоту, число каналов или "
                         "разрядность.")
                    : Tr("Частота %s Гц при %s каналах и %s битах даёт %s байт в секунду, а поле "
                         "заголовка WAV вмещает не более %s: уменьшите частоту, число каналов или "
                         "разрядность."),
      {std::to_string(rate), std::to_string(channels), std::to_string(bits),
       std::to_string(byteRate), std::to_string(maxByteRate)}));
}

// Works in two passes: the first collects the lines, the second pads them, since the column's
// width is known only after the longest entry has been seen.
std::string OptionListText() {
  // Each line: the options that share it, then its words, in one column for all.
  std::vector<std::pair<std::string, const char*>> lines;
  // This list sets the order of the groups in the help, whatever their order in OptionTable. A
  // group left out of it would not be shown at all.
  for (const OptionGroup group :
       {OptionGroup::kRate, OptionGroup::kChannels, OptionGroup::kBits, OptionGroup::kPreset,
        OptionGroup::kValues, OptionGroup::kReadings, OptionGroup::kFiles, OptionGroup::kWindow,
        OptionGroup::kConvention}) {
    for (int k = 0; k < kOptionCount; ++k) {
      const Option& option = OptionTable[k];
      // A row without words is not a line of its own; the loop below attaches it to the row before
      // it.
      if (option.group != group || option.help == nullptr)
        continue;
      std::string names = OptionSyntax(option);
      // Takes the unbroken run of wordless rows after row k. If rows 5 and 6 have no help, row 4's
      // line names all three. Such rows must therefore stand directly after the row whose words
      // they share; their own group is not checked here.
      for (int j = k + 1; j < kOptionCount && OptionTable[j].help == nullptr; ++j)
        names += ", " + OptionSyntax(OptionTable[j]);
      lines.emplace_back(std::move(names), option.help);
    }
  }
  // Widths are counted in bytes, which match screen columns as long as the option names are ASCII.
  size_t width = 0;
  for (const auto& line : lines)
    width = std::max(width, line.first.size());
  std::string text = std::string(Tr("Ключи командной строки")) + "\n";
  // The longest entry is followed by 3 blanks and shorter ones by more: with a width of 12, a
  // 3-byte name gets 12. The subtraction cannot wrap below zero because `width` is the maximum of
  // these sizes. The words are translated only here.
  for (const auto& [names, help] : lines)
    text += "  " + names + std::string(width + 3 - names.size(), ' ') + Tr(help) + "\n";
  return text;
}

std::string BadReadingValueText(std::string_view option, std::string_view value) {
  return FilesUntouched(Fill(Tr("Неверный ключ %s%s: после /in: нужно uN или sN (N от 1 до 32), "
                                "LO..HI (LO меньше HI) или auto, например /in:u10, /in:-1..1."),
                             {option, value}));
}

std::string BadColumnsValueText(std::string_view option, std::string_view value) {
  return FilesUntouched(Fill(Tr("Неверный ключ %s%s: после /col: нужны номера столбцов с 1 через "
                                "запятую, без повторов, например /col:2,3."),
                             {option, value}));
}

// Each kind uses its own fields of the conflict: the width case reads the bit counts, the other
// two the number of columns, and only the last one the quality's channels.
std::string ReadingsConflictText(const ReadingsConflict& c) {
  switch (c.kind) {
    case ReadingsConflictKind::kNone:
      return "";
    // `valueBits` is glued to the option's name: 16 and 24 produce "16 бит" and "/int24".
    case ReadingsConflictKind::kValueWidth:
      return FilesUntouched(
          Fill(Tr("С /in: и /float число байтов на отсчёт следует разрядности качества (%s бит), "
                  "а /int%s с ней не согласуется: уберите его."),
               {std::to_string(c.sampleBits), std::to_string(c.valueBits)}));
    case ReadingsConflictKind::kColumnChannels:
      return FilesUntouched(
          Fill(Tr("В /col: указано столбцов: %s, а с /rate:N столбцы дают не больше %s каналов."),
               {std::to_string(c.columns), std::to_string(kMaxColumnChannels)}));
    case ReadingsConflictKind::kColumnsNotChannels:
      return FilesUntouched(
          Fill(Tr("В /col: указано столбцов: %s, а каналов у качества: %s. Укажите столько "
                  "столбцов, сколько каналов (или /rate:N без ключа каналов: тогда каналов "
                  "столько, сколько столбцов, до %s)."),
               {std::to_string(c.columns), std::to_string(c.channels),
                std::to_string(kMaxColumnChannels)}));
  }
  return "";
}

// The first piece is made a std::string because Tr returns a plain pointer, and two pointers
// cannot be joined with +. The option list already ends in a line feed, so the "\n" after it
// leaves a blank line. The sample commands bypass Tr, being the same in every language.
std::string UsageText() {
  return std::string(Tr("Использование: quovel [КЛЮЧ]... ВХОД ВЫХОД\n")) +
         Tr("Превращает ВХОД, текстовый файл с числами, в ВЫХОД, звуковой файл WAV; с ключом "
            "качества — сразу (окно лишь показывает итог, а с /close или без дисплея его нет).\n") +
         "\n" + OptionListText() + "\n" +
         Tr("Вместо имени файла «-» — стандартный ввод (для входа) или стандартный вывод (для "
            "выхода).\n"
            "Без ключа качества программа открывает окно, где качество выбирают в списках.\n"
            "Коды завершения: 0 — файл создан, 1 — преобразование не удалось, 2 — неверная "
            "командная строка (файлы не тронуты).\n") +
         "\n" + Tr("Примеры:\n") +
         "  quovel /cd /int16 stereo.txt stereo.wav\n"
         "  quovel /rate:48000 /stereo /24 /int24 data.txt data.wav\n"
         "  seq 0 255 | quovel /tf - ramp.wav\n";
}

// The leading line feed sets this line apart from the usage text with a blank line.
std::string HelpFilePlaceText(const std::string& path) {
  std::string text(1, '\n');
  text.append(Fill(Tr("Вся справка: %s"), {path})).append(1, '\n');
  return text;
}

std::string TryHelpText() {
  return std::string(Tr("Попробуйте «quovel --help»")) + "\n";
}

// Only a count of exactly 1 quotes InputPath, which then holds the single name. Any other count
// gets the general sentence, so callers should come here with fewer than two names.
std::string NoFilesText(const RunSettings& settings) {
  if (settings.FileCount == 1) {
    return Fill(Tr("Указано одно имя файла, «%s»: нужно ещё имя файла WAV, который будет создан."),
                {settings.InputPath}) +
           "\n";
  }
  return std::string(Tr("Не указаны файлы: нужны два имени — текстовый файл с числами и файл WAV, "
                        "который будет создан.")) +
         "\n";
}

// Quotes at most four names, so that a wide glob does not flood the terminal: six names give four
// in quotes and " и ещё 2".
std::string TooManyFilesText(const std::vector<std::string>& names) {
  constexpr size_t kShown = 4;
  std::string list;
  for (size_t i = 0; i < names.size() && i < kShown; ++i)
    list += (i > 0 ? ", " : "") + Fill(Tr("«%s»"), {names[i]});
  // The guard also keeps the unsigned subtraction from wrapping when there are fewer names than
  // the limit.
  if (names.size() > kShown)
    list += Fill(Tr(" и ещё %s"), {std::to_string(names.size() - kShown)});
  return Fill(Tr("Имён файлов больше двух: %s. Программа преобразует один входной файл в один "
                 "выходной; чтобы преобразовать каждый файл, добавьте /each. Файлы не тронуты."),
              {list});
}

// The reason ends in a line feed, so the advice on running without a window starts on a second
// line.
std::string NoWindowText(NoWindowCause cause) {
  // Each cause must set this pointer, because building a std::string from null is undefined
  // behaviour. A new NoWindowCause needs a case here.
  const char* why = nullptr;
  switch (cause) {
    case NoWindowCause::kNoWindowOption:
      why =
          Tr("Quovel: с ключом /nowindow окно не открывается, а качество в командной строке не "
             "указано.\n");
      break;
    case NoWindowCause::kModuleMissing:
      why = Tr("Quovel: окно открыть не удалось.\n");
      break;
    case NoWindowCause::kDisplayNotAnswering:
      why = Tr("Quovel: не удалось открыть окно: графический дисплей не отвечает.\n");
      break;
    case NoWindowCause::kNoDisplay:
      why =
          Tr("Quovel: для выбора качества в окне нужен графический дисплей "
             "(переменная DISPLAY, WAYLAND_DISPLAY или QT_QPA_PLATFORM), а его нет.\n");
      break;
    case NoWindowCause::kNoWindowInThisBuild:
      why = Tr("Quovel: в этой сборке для Windows окна пока нет.\n");
      break;
  }
  return std::string(why) + Tr("Без окна укажите качество в командной строке, например: quovel "
                               "/cd ВХОД.txt ВЫХОД.wav\n");
}

// Ends in a colon without a line feed; the caller supplies what separates it from the errors.
std::string WindowModuleFailedText(const char* moduleName) {
  return Fill(Tr("Quovel: оконная часть программы (%s) не загружается:"), {moduleName});
}

// Returns the pointer from Tr directly instead of building a std::string, which could need an
// allocation just when memory has run out.
const char* OutOfMemoryText() {
  return Tr("Quovel: не хватает памяти.\n");
}

}  // namespace quovel
