#include "frontend/messages/run_warnings.h"

#include "frontend/messages/run_messages.h"

#include <cstdio>

namespace quovel {
namespace {

// "2 000": groups of three digits, parted by a blank.
std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      grouped.push_back(' ');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// Texts joined with `separator` between them.
void Append(std::string& list, std::string_view separator, std::string_view item) {
  if (!list.empty())
    list.append(separator);
  list.append(item);
}

// The format in the words of the quality texts: "44100 Гц; стерео; 16 бит".
std::string QualityWords(const QualityFormat& format) {
  const std::string words =
      RateText(format.sampleRate) + ChannelsText(format.channels) + BitsText(format.bitsPerSample);
  return words.substr(1, words.size() - 2);  // without the first blank and the last semicolon
}

// The values a number of `valueBytes` bytes stands for, by width: "16-битного отсчёта (от
// −32768 до 65535)".
std::string ValueRangeWords(int valueBytes) {
  static const char* const kRanges[4] = {
      TrNoop("от −128 до 255"),
      TrNoop("от −32768 до 65535"),
      TrNoop("от −8388608 до 16777215"),
      TrNoop("от −2147483648 до 4294967295"),
  };
  return Fill(Tr("%s-битного отсчёта (%s)"),
              {std::to_string(8 * valueBytes), Tr(kRanges[static_cast<size_t>(valueBytes - 1)])});
}

std::string OptionList(const RunSettings& settings) {
  std::string list;
  for (int k : settings.QualityOptions)
    Append(list, " ", OptionTable[k].text);
  return list;
}

// The groups given more than once since the last preset; a preset gives every group.
std::string RepeatedGroups(const RunSettings& settings) {
  int given[3] = {0, 0, 0};
  for (int k : settings.QualityOptions) {
    const OptionGroup group = OptionTable[k].group;
    if (group == OptionGroup::kPreset) {
      given[0] = given[1] = given[2] = 1;
    } else {
      ++given[static_cast<int>(group)];
    }
  }
  static const char* const kNames[3] = {TrNoop("частота"), TrNoop("каналы"), TrNoop("разрядность")};
  std::string names;
  for (int g = 0; g < 3; ++g)
    if (given[g] > 1)
      Append(names, ", ", Tr(kNames[g]));
  return names;
}

// The options after a preset that ask for its lowest part where the preset has another: they
// add nothing, and the preset's part stands ("/cd /mono" stays stereo). One line for each.
std::string PresetPartsThatStand(const RunSettings& settings) {
  std::string text;
  const Option* preset = nullptr;
  for (int k : settings.QualityOptions) {
    const Option& option = OptionTable[k];
    if (option.group == OptionGroup::kPreset) {
      preset = &option;
      continue;
    }
    if (preset == nullptr || option.amount != 0)
      continue;
    const int index = preset->amount;
    const QualityFormat& row = kQualityTable[static_cast<size_t>(index)];
    std::string stands, line;
    if (option.group == OptionGroup::kRate && index / 4 != 0 && settings.SampleRate == 0) {
      stands = RateText(row.sampleRate);
      line = Tr("Предупреждение: %s после набора %s не меняет частоту: остаётся %s.");
    } else if (option.group == OptionGroup::kChannels && row.channels != 1) {
      stands = ChannelsText(row.channels);
      line = Tr("Предупреждение: %s после набора %s не меняет число каналов: остаётся %s.");
    } else if (option.group == OptionGroup::kBits && row.bitsPerSample != 8 &&
               settings.SampleBits == 0) {
      stands = BitsText(row.bitsPerSample);
      line = Tr("Предупреждение: %s после набора %s не меняет разрядность: остаётся %s.");
    } else {
      continue;
    }
    // The words without the first blank and the last semicolon: "стерео".
    stands = stands.substr(1, stands.size() - 2);
    if (!text.empty())
      text += '\n';
    text += Fill(line, {option.text, preset->text, stands});
  }
  return text;
}

void AddLine(std::string& text, const std::string& line) {
  if (!line.empty())
    Append(text, "\n", line);
}

}  // namespace

std::string SummaryText(const ConvertReport& report) {
  const QualityFormat& format = report.format;
  const uint64_t frames = report.dataBytes / format.blockAlign;
  // Hundredths of a second, rounded; a sound shorter than that is not shown as none.
  const uint64_t hundredths = (frames * 100 + format.sampleRate / 2) / format.sampleRate;
  std::string seconds;
  if (frames > 0 && hundredths == 0) {
    seconds = Tr("меньше 0,01");
  } else {
    seconds = Grouped(hundredths / 100);
    if (hundredths % 100 != 0) {
      char fraction[8];
      std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(hundredths % 100));
      // The decimal separator is the language's.
      seconds = Fill(Tr("%s,%s"), {seconds, fraction});
      if (seconds.back() == '0')
        seconds.pop_back();
    }
  }
  const char* samples = TrPlural(frames, "отсчёт", "отсчёта", "отсчётов");
  return Fill(format.channels > 1 ? Tr("%s %s на канал, %s с") : Tr("%s %s, %s с"),
              {Grouped(frames), samples, seconds});
}

std::string CommandLineWarnings(const RunSettings& settings, const QualityFormat& format) {
  std::string text;
  if (const std::string groups = RepeatedGroups(settings); !groups.empty()) {
    AddLine(text, Fill(Tr("Предупреждение: ключи качества сложились (%s; повторяется: %s); "
                          "записано качество %s."),
                       {OptionList(settings), groups, QualityWords(format)}));
  }
  AddLine(text, PresetPartsThatStand(settings));
  return text;
}

std::string RunWarnings(const RunSettings& settings, const ConvertReport& report, bool converted) {
  std::string text;
  if (!converted)
    return text;
  // With /each the command line's warnings are said once, before the files.
  if (!settings.EachFile)
    AddLine(text, CommandLineWarnings(settings, report.format));
  if (report.dataBytes == 0) {
    AddLine(text, Tr("Предупреждение: во входном файле нет ни одного числа; файл WAV записан "
                     "без звука (только заголовок)."));
  }
  if (report.outOfRange > 0) {
    const uint64_t n = report.outOfRange;
    const std::string first =
        report.outOfRangeLine > 0
            ? Fill(Tr("в строке %s"), {std::to_string(report.outOfRangeLine)})
            : Fill(Tr("около байта %s от начала файла"), {std::to_string(report.outOfRangeOffset)});
    std::string line =
        Fill(Tr("Предупреждение: %s %s за пределами %s; первое — %s. Записаны их младшие %s бит."),
             {Grouped(n), TrPlural(n, "число", "числа", "чисел"),
              ValueRangeWords(report.valueBytes), first, std::to_string(8 * report.valueBytes)});
    // Values narrower than the samples: the width option that matches the quality.
    if (const int bytes = SuggestedValueBytes(report); bytes != 0) {
      const std::string n = std::to_string(8 * bytes);
      line += Fill(Tr(" Для %s-битного качества укажите /int%s, чтобы каждое число давало один "
                      "отсчёт."),
                   {n, n});
    }
    AddLine(text, line);
  }
  AddLine(text, ReadingsText(report));    // what became of readings
  AddLine(text, DescribeReport(report));  // a partial last frame, CRs that joined digits
  return text;
}

int SuggestedValueBytes(const ConvertReport& report) {
  const int bits = report.format.bitsPerSample;
  if (report.outOfRange > 0 && 8 * report.valueBytes < bits && bits % 8 == 0 && bits <= 32)
    return bits / 8;
  return 0;
}

std::string BadQualityReason(const RunSettings& settings) {
  return FilesUntouched(
      Fill(Tr("Неверный номер качества %s (допустимы 0–15): ключи %s сложились за пределы "
              "таблицы качеств (частота, /stereo или /16 указаны больше одного раза)."),
           {std::to_string(settings.QualityIndex), OptionList(settings)}));
}

std::string UnknownOptionText(const UnknownOption& unknown) {
  std::string text = Fill(Tr("нет ключа %s"), {unknown.argument});
  if (!unknown.suggestion.empty())
    text += Fill(Tr("; может быть, %s?"), {unknown.suggestion});
  if (unknown.argument[0] == '/') {
    text += '\n' + Fill(Tr("Файл в корневой папке с таким именем пишите с двумя косыми чертами: "
                           "/%s."),
                        {unknown.argument});
  } else if (unknown.argument[1] != '-') {
    text += '\n' + Fill(Tr("Файл с таким именем пишите так: ./%s."), {unknown.argument});
  }
  return text;
}

}  // namespace quovel
