/*
 * Builds the Russian texts that tell a user how a run went: the length of the sound, the warnings,
 * and the reasons for refusing a quality or an option. Each public function turns the settings,
 * report or argument it is given into a string and keeps no state between calls. The warnings pass
 * through AddLine, which puts each on its own line, while the helpers above it word counts,
 * formats, value ranges and option lists.
 */
#include "frontend/run_warnings.h"

#include <cstdio>

namespace quovel {
namespace {

// "2 000": groups of three digits, parted by a blank.
std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A blank goes in where the digits left are a multiple of three. The i > 0 test keeps one off
    // the front of 100000.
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

// The Russian plural form for n: one (1, 21), few (2-4, 22-24) or many (5-20, 25).
const char* Plural(uint64_t n, const char* one, const char* few, const char* many) {
  const uint64_t last = n % 10, lastTwo = n % 100;
  // The teens take the many form despite their last digit: 11 and 111 fail here, 12 to 14 fail the
  // next test. Zero falls through to many as well.
  if (last == 1 && lastTwo != 11)
    return one;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
    return few;
  return many;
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
  // Each range runs from the signed minimum to the unsigned maximum, as a number may be meant
  // either way. The index is valueBytes - 1, so only widths 1 to 4 are valid.
  static const char* const kRanges[4] = {
      "от −128 до 255",
      "от −32768 до 65535",
      "от −8388608 до 16777215",
      "от −2147483648 до 4294967295",
  };
  return std::to_string(8 * valueBytes) + "-битного отсчёта (" +
         kRanges[static_cast<size_t>(valueBytes - 1)] + ")";
}

std::string OptionList(const RunSettings& settings) {
  std::string list;
  for (int k : settings.QualityOptions)
    Append(list, " ", OptionTable[static_cast<size_t>(k)]);
  return list;
}

// The groups given more than once since the last preset; a preset gives every group.
std::string RepeatedGroups(const RunSettings& settings) {
  int given[3] = {0, 0, 0};
  for (int k : settings.QualityOptions) {
    const QualityGroup group = GroupOf(k);
    if (group == QualityGroup::kPreset) {
      // A preset sets the counts to 1 instead of adding, so repeats before it are forgotten, while
      // a single option after it already makes 2 and is named.
      given[0] = given[1] = given[2] = 1;
    } else {
      // The enum value indexes both given and kNames, so their order must agree.
      ++given[static_cast<int>(group)];
    }
  }
  static const char* const kNames[3] = {"частота", "каналы", "разрядность"};
  std::string names;
  for (int g = 0; g < 3; ++g)
    if (given[g] > 1)
      Append(names, ", ", kNames[g]);
  return names;
}

void AddLine(std::string& text, const std::string& line) {
  // An empty line is dropped here, so callers can pass a text that may have nothing to say.
  if (!line.empty())
    Append(text, "\n", line);
}

}  // namespace

std::string SummaryText(const ConvertReport& report) {
  const QualityFormat& format = report.format;
  // Whole frames only: the division drops a partial last one. Both blockAlign and sampleRate must
  // be nonzero.
  const uint64_t frames = report.dataBytes / format.blockAlign;
  // Hundredths of a second, rounded; a sound shorter than that is not shown as none.
  const uint64_t hundredths = (frames * 100 + format.sampleRate / 2) / format.sampleRate;
  std::string seconds;
  // 100 frames at 44100 Hz give (10000 + 22050) / 44100 = 0, so the words are used; no frames at
  // all still reads "0".
  if (frames > 0 && hundredths == 0) {
    seconds = "меньше 0,01";
  } else {
    seconds = Grouped(hundredths / 100);
    if (hundredths % 100 != 0) {
      char fraction[8];
      std::snprintf(fraction, sizeof fraction, ",%02u", static_cast<unsigned>(hundredths % 100));
      seconds += fraction;
      // 150 hundredths give ",50", shortened to "1,5"; 105 keeps its inner zero as "1,05".
      if (seconds.back() == '0')
        seconds.pop_back();
    }
  }
  return Grouped(frames) + " " + Plural(frames, "отсчёт", "отсчёта", "отсчётов") +
         (format.channels > 1 ? " на канал" : "") + ", " + seconds + " с";
}

std::string RunWarnings(const RunSettings& settings, const ConvertReport& report, bool converted) {
  std::string text;
  if (settings.FileNames.size() > 2) {
    std::string ignored;
    for (size_t i = 1; i + 1 < settings.FileNames.size(); ++i)
      Append(ignored, ", ", "«" + settings.FileNames[i] + "»");
    AddLine(text,
            "Предупреждение: имён файлов больше двух; входной файл — первое, выходной — "
            "последнее, а " +
                ignored + " не " +
                (settings.FileNames.size() > 3 ? "использованы." : "использовано."));
  }
  // Extra file names are reported even after a failed run; the warnings below describe a written
  // file.
  if (!converted)
    return text;
  if (const std::string groups = RepeatedGroups(settings); !groups.empty()) {
    AddLine(text, "Предупреждение: ключи качества сложились (" + OptionList(settings) +
                      "; повторяется: " + groups + "); записано качество " +
                      QualityWords(report.format) + ".");
  }
  if (report.dataBytes == 0) {
    AddLine(text,
            "Предупреждение: во входном файле нет ни одного числа; файл WAV записан без "
            "звука (только заголовок).");
  }
  if (report.outOfRange > 0) {
    const uint64_t n = report.outOfRange;
    std::string line = "Предупреждение: " + Grouped(n) + " " +
                       Plural(n, "число", "числа", "чисел") + " за пределами " +
                       ValueRangeWords(report.valueBytes) + "; первое — ";
    line += report.outOfRangeLine > 0
                ? "в строке " + std::to_string(report.outOfRangeLine)
                : "около байта " + std::to_string(report.outOfRangeOffset) + " от начала файла";
    line += ". Записаны их младшие " + std::to_string(8 * report.valueBytes) + " бит.";
    // Values narrower than the samples: the width option that matches the quality.
    const int bits = report.format.bitsPerSample;
    // One-byte values with 16-bit samples get the hint /int16. Widths that are not whole bytes, or
    // exceed 32 bits, get none.
    if (8 * report.valueBytes < bits && bits % 8 == 0 && bits <= 32) {
      const std::string n = std::to_string(bits);
      line += " Для " + n + "-битного качества укажите /int" + n +
              ", чтобы каждое число давало один отсчёт.";
    }
    AddLine(text, line);
  }
  AddLine(text, DescribeReport(report));  // a partial last frame, CRs that joined digits
  return text;
}

std::string BadQualityReason(const RunSettings& settings) {
  return "Неверный номер качества " + std::to_string(settings.QualityIndex) +
         " (допустимы 0–15): ключи " + OptionList(settings) +
         " сложились за пределы таблицы качеств (частота, /stereo или /16 указаны больше одного "
         "раза). Файлы не тронуты.";
}

std::string UnknownOptionText(const UnknownOption& unknown) {
  std::string text = "нет ключа " + unknown.argument;
  if (!unknown.suggestion.empty())
    text += "; может быть, " + unknown.suggestion + "?";
  text += "\nСписок ключей: quovel --help.";
  // A leading slash may also start a path, so "/data" is shown as "//data". An empty argument is
  // harmless here, as index 0 then reads the terminating null.
  if (unknown.argument[0] == '/')
    text += " Файл в корневой папке с таким именем пишите с двумя косыми чертами: /" +
            unknown.argument + ".";
  return text;
}

}  // namespace quovel
