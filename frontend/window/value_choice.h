// What the numbers of the text file are, as the window's Values control chooses it, and the
// command-line options that say the same. The window runs every choice through those options
// and the command line's own parser, so the two cannot read a file differently.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/run_settings.h"

namespace quovel {

struct ValueChoice {
  enum class Kind {
    kBytes,     // each number gives `bytes` bytes of sample data (1: as designed; /int16, ...)
    kUnsigned,  // /in:uN
    kSigned,    // /in:sN
    kRange,     // /in:LO..HI
    kAuto,      // /in:auto
  };
  Kind kind = Kind::kBytes;
  int bytes = 1;           // kBytes: 1 to 4
  int bits = 10;           // kUnsigned, kSigned: N
  std::string low = "-1";  // kRange: LO and HI as typed
  std::string high = "1";
  std::string columns;  // /col:LIST, "" for none
  bool operator==(const ValueChoice&) const = default;
};

// The options of `choice`, in the command line's spelling: {"/in:u10", "/col:2,3"}; none for
// the design's one byte a number.
std::vector<std::string> ValueOptions(const ValueChoice& choice);

// The choice that `arguments` (a command line without the program's name) make: the last
// width and the last /in: and /col: given, an /in: before a width; nullopt when they give
// none of these options, or only values the command line refuses.
std::optional<ValueChoice> ValueChoiceOf(const std::vector<std::string>& arguments);

// The settings `options` give (quality and values options, no file names), parsed as the
// command line parses them; CommandLineError says why they cannot be run.
RunSettings SettingsOfOptions(const std::vector<std::string>& options);

// Puts what `options` choose (the quality, the values, the readings) into `settings`, whose
// file names and run state stay. Their refusal, if any, becomes the settings' CommandLineError
// unless `error` (the command line's own) is given.
void ApplyOptions(RunSettings& settings, const std::vector<std::string>& options,
                  const std::string& error);

// Why the command line would refuse `choice` ("" when it takes it).
std::string ValueChoiceProblem(const ValueChoice& choice);

}  // namespace quovel
