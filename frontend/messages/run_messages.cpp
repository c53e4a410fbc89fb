#include "frontend/messages/run_messages.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quovel {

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

std::string BadRateText(std::string_view argument, std::string_view rateOption, uint32_t maxRate) {
  return FilesUntouched(
      Fill(Tr("Неверный ключ %s: после %s нужна частота целым числом от 1 до %s (отсчётов в "
              "секунду), например /rate:48000."),
           {argument, rateOption, std::to_string(maxRate)}));
}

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

std::string OptionListText() {
  // Each line: the options that share it, then its words, in one column for all.
  std::vector<std::pair<std::string, const char*>> lines;
  for (const OptionGroup group :
       {OptionGroup::kRate, OptionGroup::kChannels, OptionGroup::kBits, OptionGroup::kPreset,
        OptionGroup::kValues, OptionGroup::kReadings, OptionGroup::kWindow,
        OptionGroup::kConvention}) {
    for (int k = 0; k < kOptionCount; ++k) {
      const Option& option = OptionTable[k];
      if (option.group != group || option.help == nullptr)
        continue;
      std::string names = OptionSyntax(option);
      for (int j = k + 1; j < kOptionCount && OptionTable[j].help == nullptr; ++j)
        names += ", " + OptionSyntax(OptionTable[j]);
      lines.emplace_back(std::move(names), option.help);
    }
  }
  size_t width = 0;
  for (const auto& line : lines)
    width = std::max(width, line.first.size());
  std::string text = std::string(Tr("Ключи командной строки")) + "\n";
  for (const auto& [names, help] : lines)
    text += "  " + names + std::string(width + 3 - names.size(), ' ') + Tr(help) + "\n";
  return text;
}

std::string UsageText() {
  return std::string(Tr("Использование: quovel КАЧЕСТВО [/int16 | /int24 | /int32] [/close] "
                        "[/nowindow] ВХОД.txt ВЫХОД.wav\n")) +
         "\n" + OptionListText() +
         Tr("Вместо имени файла «-» — стандартный ввод (вход) или стандартный вывод (выход).\n"
            "ВХОД.txt: целые числа, разделённые пробелами или переводами строк.\n"
            "Коды завершения: 0 — файл создан, 1 — ошибка, 2 — нечего делать или неверный ключ.\n"
            "Пример: quovel /cd sine.txt sine.wav\n");
}

std::string NoWindowText(NoWindowCause cause) {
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
             "(переменная DISPLAY или WAYLAND_DISPLAY), а его нет.\n");
      break;
    case NoWindowCause::kNoWindowInThisBuild:
      why = Tr("Quovel: в этой сборке для Windows окна пока нет.\n");
      break;
  }
  return std::string(why) + Tr("Без окна укажите качество в командной строке, например:\n"
                               "  quovel /cd ВХОД.txt ВЫХОД.wav\n\n");
}

std::string WindowModuleFailedText(const char* moduleName) {
  return Fill(Tr("Quovel: оконная часть программы (%s) не загружается:"), {moduleName});
}

const char* OutOfMemoryText() {
  return Tr("Quovel: не хватает памяти.\n");
}

}  // namespace quovel
