// The state of one program run, and how the command line fills it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/language.h"
#include "wav/wav_header.h"

namespace quovel {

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
  std::vector<int> QualityOptions;     // the quality options given, by number, in order (0-14)
  // Beyond the sixteen qualities: 0 where the quality index decides.
  uint32_t SampleRate = 0;       // /rate:N: the rate, in place of the index's
  int SampleBits = 0;            // /24, /32: the bits per sample, in place of the index's
  int ValueBytes = 0;            // /int24, /int32: 3 or 4 bytes a number (0: Int16Values decides)
  std::string CommandLineError;  // why the command line cannot be run; "" when it can
};

// Pieces of QualityText: 0-3 by rate index, 4 + channel index, 6 + bits index; in Russian,
// each shown through Tr().
inline constexpr std::array<const char*, 8> QualityTexts = {
    TrNoop(" 8000 Гц;"), TrNoop(" 11025 Гц;"), TrNoop(" 22050 Гц;"), TrNoop(" 44100 Гц;"),
    TrNoop(" моно;"),    TrNoop(" стерео;"),   TrNoop(" 8 бит;"),    TrNoop(" 16 бит;"),
};

// An option's position is its option number; 0 to 14 are the quality options.
inline constexpr std::array<std::string_view, 19> OptionTable = {
    "/8k", "/11k",   "/22k",   "/44k",    "/mono",     "/m",  "/stereo",
    "/s",  "/8",     "/8bit",  "/16",     "/16bit",    "/tf", "/radio",
    "/cd", "/int16", "/close", "/silent", "/nowindow",
};
inline constexpr int kLastQualityOption = 14;
inline constexpr int kNoWindowOption = 18;

// The quality options in groups: a rate (0-3), the channels (4-7), the bits (8-11); a preset
// (12-14) sets all three.
enum class QualityGroup { kRate, kChannels, kBits, kPreset };
constexpr QualityGroup GroupOf(int option) {
  return option < 4    ? QualityGroup::kRate
         : option < 8  ? QualityGroup::kChannels
         : option < 12 ? QualityGroup::kBits
                       : QualityGroup::kPreset;
}

// The command-line conventions beside the table, which the program answers before parsing.
inline constexpr std::array<std::string_view, 3> ConventionOptions = {"--help", "-h", "--version"};
// "-" as a file name: standard input for the input, standard output for the output.
inline constexpr std::string_view kStandardStream = "-";

// Options beyond that table, numbered on from it (19 to 22): 24- and 32-bit samples in the
// header (quality options, like /8 and /16), and 3- or 4-byte values (like /int16).
inline constexpr std::array<std::string_view, 4> WidthOptionTable = {"/24", "/32", "/int24",
                                                                     "/int32"};
inline constexpr int kWidthOptionBase = static_cast<int>(OptionTable.size());

// Any rate: "/rate:" and a whole number of samples per second, 1 to 4294967295, where the
// byte rate still fits the header's 32-bit field. A quality option replacing the rate.
inline constexpr std::string_view kRateOption = "/rate:";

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

// The option number whose text equals `argument` byte for byte (OptionTable, then
// WidthOptionTable), or -1.
int MatchOption(std::string_view argument);

// Whether an argument looks like an option: a slash and then only letters and digits
// ("/CD", "/clsoe"), or two hyphens and then letters, digits and hyphens ("--no-window"),
// either perhaps followed by ':' or '=' and a value without a slash ("/RATE:48000").
// Such an argument that is in neither table is refused rather than taken for a file name; a
// file at the root with such a name is written with two slashes ("//data").
bool HasOptionShape(std::string_view argument);

struct UnknownOption {
  std::string argument;
  std::string suggestion;  // the nearest option, or "" when none is near
};

// The first argument that has an option's shape but is in neither table, with the option it
// was most likely meant to be.
std::optional<UnknownOption> FindUnknownOption(const std::vector<std::string>& arguments);

// Fills `settings` from the arguments (the program's own name not included). Fewer than two
// arguments leave the settings as they are.
void ParseCommandLine(RunSettings& settings, const std::vector<std::string>& arguments);

// Splits one command line of 8-bit text into arguments, the program's own name first:
// bytes 01-20 separate, double quotes group (anywhere in an argument, no escapes, an open
// quote runs to the end), no argument is empty, and an argument longer than
// kMaxArgumentLength continues as the next one.
inline constexpr size_t kMaxArgumentLength = 4096;
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace quovel
