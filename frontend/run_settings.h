// The state of one program run, and how the command line fills it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/wav_header.h"

namespace quovel {

struct RunSettings {
  std::string InputPath;   // first file name: the text file to read
  std::string OutputPath;  // second (or last) file name: the WAV file to write
  int FileCount = 0;       // arguments that are not options
  int QualityIndex = 0;
  std::string QualityText;       // the quality in words, shown after a successful run
  bool CommandLineMode = false;  // a quality option was given: convert at start
  bool Int16Values = false;      // each number gives two bytes of data
  bool CloseOnShow = false;      // close the window when it is first painted
  bool Converted = false;        // a conversion has been attempted in this run
  // Beyond the sixteen qualities: 0 where the quality index decides.
  uint32_t SampleRate = 0;       // /rate:N: the rate, in place of the index's
  int SampleBits = 0;            // /24, /32: the bits per sample, in place of the index's
  int ValueBytes = 0;            // /int24, /int32: 3 or 4 bytes a number (0: Int16Values decides)
  std::string CommandLineError;  // why the command line cannot be run; "" when it can
};

// Pieces of QualityText: 0-3 by rate index, 4 + channel index, 6 + bits index.
inline constexpr std::array<std::string_view, 8> QualityTexts = {
    " 8000 Гц;", " 11025 Гц;", " 22050 Гц;", " 44100 Гц;",
    " моно;",    " стерео;",   " 8 бит;",    " 16 бит;",
};

// An option's position is its option number; 0 to 14 are the quality options.
inline constexpr std::array<std::string_view, 18> OptionTable = {
    "/8k",   "/11k", "/22k",   "/44k", "/mono",  "/m",  "/stereo", "/s",     "/8",
    "/8bit", "/16",  "/16bit", "/tf",  "/radio", "/cd", "/int16",  "/close", "/silent",
};
inline constexpr int kLastQualityOption = 14;

// Options beyond that table, numbered on from it (18 to 21): 24- and 32-bit samples in the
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
