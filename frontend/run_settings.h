// The state of one program run, and how the command line fills it.
//
// Every option is one row of OptionTable: its text, its group, its effect on the run settings
// and its line of help. The parser, the suggestions for a mistyped option, --help's list of
// options and the documents' test all read that one table; to add an option, add a row (and
// an effect function when none of the existing ones fits).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/sample_map.h"
#include "text/language.h"
#include "wav/wav_header.h"

namespace quovel {

struct UnknownOption {
  std::string argument;
  std::string suggestion;  // the nearest option, or "" when none is near
};

struct RunSettings {
  std::string InputPath;   // first file name: the text file to read
  std::string OutputPath;  // second (or last) file name: the WAV file to write
  int FileCount = 0;       // arguments that are not options
  int QualityIndex = 0;
  std::string QualityText;             // the quality in words, shown after a successful run
  bool CommandLineMode = false;        // a quality option was given: convert at start
  bool Int16Values = false;            // each number gives two bytes of data
  bool CloseOnShow = false;            // close the window when it is first painted
  bool Converted = false;              // a conversion has been attempted in this run
  bool NoWindow = false;               // convert on the terminal even where a display exists
  std::vector<std::string> FileNames;  // every file name, in order (a third or later is ignored)
  // The options that add to the quality index or set it (rates, channels, bits, presets), by
  // their number in OptionTable, in order.
  std::vector<int> QualityOptions;
  // Beyond the sixteen qualities: 0 where the quality index decides.
  uint32_t SampleRate = 0;       // /rate:N: the rate, in place of the index's
  int SampleBits = 0;            // /24, /32: the bits per sample, in place of the index's
  int ValueBytes = 0;            // /int24, /int32: 3 or 4 bytes a number (0: Int16Values decides)
  std::string CommandLineError;  // why the command line cannot be run; "" when it can
  // The conventions, which the program answers before anything else; seen on any command line,
  // however short.
  bool HelpAsked = false;     // --help, -h
  bool VersionAsked = false;  // --version
  bool StatsAsked = false;    // --stats: the other arguments are WAV files to tell the levels of
  // The first argument shaped like an option that is none (see HasOptionShape); seen on any
  // command line, however short. Refused before any file is touched.
  std::optional<UnknownOption> Unknown;
  // Readings (/in:, /float, /col:): how the numbers are read and what samples they give.
  Reading InputReading = Reading::kPlain;  // /in:uN, /in:sN, /in:LO..HI, /in:auto
  int ReadingBits = 0;                     // N of /in:uN and /in:sN
  double ReadingLow = 0;                   // LO and HI of /in:LO..HI
  double ReadingHigh = 0;
  bool FloatSamples = false;  // /float: 32-bit float samples
  std::vector<int> Columns;   // /col:LIST: the columns, from 1, one a channel in channel order
  // /each: every file name is an input, converted to a WAV file named after it; on any
  // command line, however short.
  bool EachFile = false;
  bool OutputFolderGiven = false;  // /dir:FOLDER: the outputs of /each go into OutputFolder
  std::string OutputFolder;
};

// Pieces of QualityText: 0-3 by rate index, 4 + channel index, 6 + bits index; in Russian,
// each shown through Tr().
inline constexpr std::array<const char*, 8> QualityTexts = {
    TrNoop(" 8000 Гц;"), TrNoop(" 11025 Гц;"), TrNoop(" 22050 Гц;"), TrNoop(" 44100 Гц;"),
    TrNoop(" моно;"),    TrNoop(" стерео;"),   TrNoop(" 8 бит;"),    TrNoop(" 16 бит;"),
};

// What an option is about. The first four are the quality options: each of them also puts the
// run in command-line mode. --help lists the options group by group, in this order.
enum class OptionGroup {
  kRate,        // the sample rate
  kChannels,    // mono or stereo
  kBits,        // the bits per sample in the header
  kPreset,      // a whole quality
  kValues,      // how many bytes each number gives
  kReadings,    // how the numbers are read and mapped to samples
  kFiles,       // which files are converted, and where the outputs go
  kWindow,      // the window and the terminal
  kConvention,  // --help, --version, --stats: answered before anything runs
};
constexpr bool IsQualityGroup(OptionGroup group) {
  return group == OptionGroup::kRate || group == OptionGroup::kChannels ||
         group == OptionGroup::kBits || group == OptionGroup::kPreset;
}

struct Option;
// What an option does to the run settings. `value` is what follows the text of an option that
// takes one ("48000" of "/rate:48000"), "" for the others.
using OptionEffect = void (*)(RunSettings& settings, const Option& option, std::string_view value);

struct Option {
  // As typed, byte for byte. A text ending in ':' takes a value: the rest of the argument.
  std::string_view text;
  OptionGroup group;
  OptionEffect effect;
  int amount;           // the effect's number: added to the quality index, the index a preset
                        // sets, bits per sample, bytes per number
  const char* quality;  // the words the option adds to QualityText, or a preset's whole text
  const char* value;    // for an option that takes a value: its name in the help ("N")
  // The option's line in --help (marked with TrNoop, shown through Tr()). nullptr: the option
  // shares the line of the one before it ("/m" beside "/mono").
  const char* help;
};

// The effects the rows below use.
void AddQualityPart(RunSettings&, const Option&, std::string_view);  // add `amount`, append words
void SetPreset(RunSettings&, const Option&, std::string_view);       // index `amount`, its words
void SetAnyRate(RunSettings&, const Option&, std::string_view);      // /rate:N
void SetSampleBits(RunSettings&, const Option&, std::string_view);   // `amount` bits a sample
void SetValueBytes(RunSettings&, const Option&, std::string_view);   // `amount` bytes a number
void SetCloseOnShow(RunSettings&, const Option&, std::string_view);
void SetNoWindow(RunSettings&, const Option&, std::string_view);
void AskHelp(RunSettings&, const Option&, std::string_view);
// /in:, /float, /col: (frontend/readings_options.cpp).
void SetReadings(RunSettings&, const Option&, std::string_view);
void SetFloatSamples(RunSettings&, const Option&, std::string_view);
void SetColumns(RunSettings&, const Option&, std::string_view);
void SetEachFile(RunSettings&, const Option&, std::string_view);      // /each
void SetOutputFolder(RunSettings&, const Option&, std::string_view);  // /dir:FOLDER
void AskVersion(RunSettings&, const Option&, std::string_view);
void AskStats(RunSettings&, const Option&, std::string_view);

// Every option; a row's position is its option number. The design's eighteen options come
// first, in its order (the quality options, then /int16, /close, /silent); then the
// additions.
inline constexpr Option OptionTable[] = {
    {"/8k", OptionGroup::kRate, AddQualityPart, 0, QualityTexts[0], nullptr,
     TrNoop("частота: 8000, 11025, 22050, 44100 Гц")},
    {"/11k", OptionGroup::kRate, AddQualityPart, 4, QualityTexts[1], nullptr, nullptr},
    {"/22k", OptionGroup::kRate, AddQualityPart, 8, QualityTexts[2], nullptr, nullptr},
    {"/44k", OptionGroup::kRate, AddQualityPart, 12, QualityTexts[3], nullptr, nullptr},
    {"/mono", OptionGroup::kChannels, AddQualityPart, 0, QualityTexts[4], nullptr,
     TrNoop("один канал (моно)")},
    {"/m", OptionGroup::kChannels, AddQualityPart, 0, QualityTexts[4], nullptr, nullptr},
    {"/stereo", OptionGroup::kChannels, AddQualityPart, 2, QualityTexts[5], nullptr,
     TrNoop("два канала (стерео)")},
    {"/s", OptionGroup::kChannels, AddQualityPart, 2, QualityTexts[5], nullptr, nullptr},
    {"/8", OptionGroup::kBits, AddQualityPart, 0, QualityTexts[6], nullptr,
     TrNoop("8 бит на отсчёт")},
    {"/8bit", OptionGroup::kBits, AddQualityPart, 0, QualityTexts[6], nullptr, nullptr},
    {"/16", OptionGroup::kBits, AddQualityPart, 1, QualityTexts[7], nullptr,
     TrNoop("16 бит на отсчёт")},
    {"/16bit", OptionGroup::kBits, AddQualityPart, 1, QualityTexts[7], nullptr, nullptr},
    {"/tf", OptionGroup::kPreset, SetPreset, 0, TrNoop(" телефон (8000 Гц; 8 бит; моно)"), nullptr,
     TrNoop("набор «телефон»: 8000 Гц, 8 бит, моно")},
    {"/radio", OptionGroup::kPreset, SetPreset, 5, TrNoop(" АМ радио (11025 Гц; 16 бит; моно)"),
     nullptr, TrNoop("набор «АМ радио»: 11025 Гц, 16 бит, моно")},
    {"/cd", OptionGroup::kPreset, SetPreset, 15, TrNoop(" компакт-диск (44100 Гц; 16 бит; стерео)"),
     nullptr, TrNoop("набор «компакт-диск»: 44100 Гц, 16 бит, стерео")},
    {"/int16", OptionGroup::kValues, SetValueBytes, 2, nullptr, nullptr,
     TrNoop("каждое число даёт два байта данных")},
    {"/close", OptionGroup::kWindow, SetCloseOnShow, 0, nullptr, nullptr,
     TrNoop("закрыть окно сразу после показа")},
    {"/silent", OptionGroup::kWindow, SetCloseOnShow, 0, nullptr, nullptr, nullptr},
    {"/nowindow", OptionGroup::kWindow, SetNoWindow, 0, nullptr, nullptr,
     TrNoop("не открывать окно, даже если есть дисплей: отчёт в терминал")},
    // Any rate, 1 to 4294967295, where the byte rate still fits the header's 32-bit field: in
    // place of the rate the other options give.
    {"/rate:", OptionGroup::kRate, SetAnyRate, 0, nullptr, "N",
     TrNoop("любая частота N Гц, от 1 до 4294967295")},
    // 24- and 32-bit samples in the header, in place of 8 or 16 bits.
    {"/24", OptionGroup::kBits, SetSampleBits, 24, nullptr, nullptr,
     TrNoop("24 или 32 бита на отсчёт")},
    {"/32", OptionGroup::kBits, SetSampleBits, 32, nullptr, nullptr, nullptr},
    {"/int24", OptionGroup::kValues, SetValueBytes, 3, nullptr, nullptr,
     TrNoop("каждое число даёт три или четыре байта данных")},
    {"/int32", OptionGroup::kValues, SetValueBytes, 4, nullptr, nullptr, nullptr},
    // Readings: N-bit readings, a range, the file's own range; float samples; columns.
    {"/in:", OptionGroup::kReadings, SetReadings, 0, nullptr, "uN|sN|LO..HI|auto",
     TrNoop("N-битные отсчёты без знака (u), со знаком (s), числа от LO до HI или auto")},
    {"/float", OptionGroup::kReadings, SetFloatSamples, 0, nullptr, nullptr,
     TrNoop("32-битные отсчёты с плавающей точкой (числа от −1 до 1)")},
    {"/col:", OptionGroup::kReadings, SetColumns, 0, nullptr, "LIST",
     TrNoop("строки — записи; столбцы LIST (например, 2,3) — каналы")},
    // Many files in one run, each into a WAV file named after it.
    {"/each", OptionGroup::kFiles, SetEachFile, 0, nullptr, nullptr,
     TrNoop("каждое имя — входной файл: ИМЯ.txt даёт ИМЯ.wav рядом с ним")},
    {"/dir:", OptionGroup::kFiles, SetOutputFolder, 0, nullptr, "FOLDER",
     TrNoop("с /each: выходные файлы — в папку FOLDER (она должна быть)")},
    {"--help", OptionGroup::kConvention, AskHelp, 0, nullptr, nullptr,
     TrNoop("напечатать эту справку")},
    {"-h", OptionGroup::kConvention, AskHelp, 0, nullptr, nullptr, nullptr},
    {"--version", OptionGroup::kConvention, AskVersion, 0, nullptr, nullptr,
     TrNoop("напечатать имя и версию программы")},
    {"--stats", OptionGroup::kConvention, AskStats, 0, nullptr, nullptr,
     TrNoop("ФАЙЛ.wav...: напечатать формат, длительность и уровни каналов файлов WAV")},
};
inline constexpr int kOptionCount = static_cast<int>(std::size(OptionTable));

// The row whose text is `text`, for code that names an option; nullptr when none is.
constexpr const Option* FindOption(std::string_view text) {
  for (const Option& option : OptionTable)
    if (option.text == text)
      return &option;
  return nullptr;
}
constexpr bool TakesValue(const Option& option) {
  return option.text.ends_with(':');
}
// The option as the help and the suggestions write it: "/cd", "/rate:N".
std::string OptionSyntax(const Option& option);

// The table's own rules, checked as it is built.
constexpr bool OptionTableIsSound() {
  for (int k = 0; k < kOptionCount; ++k) {
    const Option& o = OptionTable[k];
    if (o.text.size() < 2 || (o.text[0] != '/' && o.text[0] != '-'))
      return false;
    if (TakesValue(o) != (o.value != nullptr))  // a value has a name in the help
      return false;
    if (o.help == nullptr && (k == 0 || OptionTable[k - 1].group != o.group))
      return false;  // a shared help line is shared within a group
    for (int j = 0; j < k; ++j)
      if (OptionTable[j].text == o.text)
        return false;
  }
  return true;
}
static_assert(OptionTableIsSound());

// "-" as a file name: standard input for the input, standard output for the output.
inline constexpr std::string_view kStandardStream = "-";

// QualityText pieces of any rate and width: " 48000 Гц;", " 24 бит;" (the design's entries
// for its own rates and widths).
std::string RateText(uint32_t sampleRate);
std::string BitsText(int bits);
// The words of the channel count, as in QualityTexts: " моно;", " стерео;".
std::string ChannelsText(int channels);

// The format and value width the settings give: the quality index's row, with the rate and
// bits that /rate:N, /24 and /32 put in its place. False when the index is outside the table.
bool FormatOf(const RunSettings& settings, QualityFormat& format);
int ValueBytesOf(const RunSettings& settings);
// Whether anything beyond the sixteen qualities and /int16 was asked for.
bool UsesWideFormat(const RunSettings& settings);

// The number of the option whose text equals `argument` byte for byte, or, for an option that
// takes a value, begins `argument`; -1 when there is none.
int MatchOption(std::string_view argument);

// Whether an argument looks like an option: a slash and then only letters and digits
// ("/CD", "/clsoe"), or two hyphens and then letters, digits and hyphens ("--no-window"),
// either perhaps followed by ':' or '=' and a value without a slash ("/RATE:48000").
// Such an argument that is in no row of the table is refused rather than taken for a file
// name; a file at the root with such a name is written with two slashes ("//data").
bool HasOptionShape(std::string_view argument);

// The first argument that has an option's shape but is no option, with the option it was
// most likely meant to be.
std::optional<UnknownOption> FindUnknownOption(const std::vector<std::string>& arguments);

// Fills `settings` from the arguments (the program's own name not included), in one pass.
// Fewer than two arguments leave the settings as they are, but for the conventions asked for
// (HelpAsked, VersionAsked) and the first unknown option.
void ParseCommandLine(RunSettings& settings, const std::vector<std::string>& arguments);

// Splits one command line of 8-bit text into arguments, the program's own name first:
// bytes 01-20 separate, double quotes group (anywhere in an argument, no escapes, an open
// quote runs to the end), no argument is empty, and an argument longer than
// kMaxArgumentLength continues as the next one.
inline constexpr size_t kMaxArgumentLength = 4096;
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace quovel
