// The state of one program run, and how the command line fills it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "convert/language.h"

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
};

// Pieces of QualityText: 0-3 by rate index, 4 + channel index, 6 + bits index; in Russian,
// each shown through Tr().
inline constexpr std::array<const char*, 8> QualityTexts = {
    TrNoop(" 8000 Гц;"), TrNoop(" 11025 Гц;"), TrNoop(" 22050 Гц;"), TrNoop(" 44100 Гц;"),
    TrNoop(" моно;"),    TrNoop(" стерео;"),   TrNoop(" 8 бит;"),    TrNoop(" 16 бит;"),
};

// An option's position is its option number; 0 to 14 are the quality options.
inline constexpr std::array<std::string_view, 18> OptionTable = {
    "/8k",   "/11k", "/22k",   "/44k", "/mono",  "/m",  "/stereo", "/s",     "/8",
    "/8bit", "/16",  "/16bit", "/tf",  "/radio", "/cd", "/int16",  "/close", "/silent",
};
inline constexpr int kLastQualityOption = 14;

// The option number whose text equals `argument` byte for byte, or -1.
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
