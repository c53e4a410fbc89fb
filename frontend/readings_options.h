// The options that read the numbers as readings: /in:, /float and /col:. Their fields are in
// RunSettings; this is how their values are read and checked, and the format and readings
// they give the converter.
#pragma once

#include <string>
#include <string_view>

#include "convert/convert.h"
#include "frontend/run_settings.h"

namespace quovel {

// The most channels columns make with /rate:N.
inline constexpr size_t kMaxColumnChannels = 8;

// "/in:" VALUE: uN, sN (N 1 to 32), LO..HI (decimals, LO below HI) or auto. False, with the
// settings unchanged, when VALUE is none of them.
bool ReadReadingValue(RunSettings& settings, std::string_view value);
// "/col:" VALUE: column numbers from 1, separated by commas, none twice.
bool ReadColumnsValue(RunSettings& settings, std::string_view value);

// Whether /in:, /float or /col: was given.
bool UsesReadings(const RunSettings& settings);

// Why the readings cannot be written in the quality the settings give.
enum class ReadingsConflictKind {
  kNone,
  kValueWidth,         // under /in: or /float, an /intN that disagrees with the quality's bits
  kColumnChannels,     // /rate:N and no channel option: more than kMaxColumnChannels columns
  kColumnsNotChannels  // not as many columns as the quality has channels
};
struct ReadingsConflict {
  ReadingsConflictKind kind = ReadingsConflictKind::kNone;
  int sampleBits = 0;   // kValueWidth: the quality's bits
  int valueBits = 0;    // kValueWidth: the bits of the /intN given
  size_t columns = 0;   // the column kinds: the columns /col: names
  size_t channels = 0;  // kColumnsNotChannels: the quality's channels
};

// The conflict of the readings with the quality the settings give (kNone when they can be
// written). Called once the whole command line is read, and when the window runs.
ReadingsConflict FindReadingsConflict(const RunSettings& settings);

// The format under readings: the quality's, with as many channels as columns where /rate:N
// and no channel option chose them, and 32 bits for float samples. False where there is none.
bool ReadingsFormatOf(const RunSettings& settings, QualityFormat& format);
Readings ReadingsOf(const RunSettings& settings, const QualityFormat& format);

}  // namespace quovel
