/*
 * Turns the values of the reading options into fields of RunSettings, then derives from those
 * settings the format and the Readings that a conversion runs with. The Set functions parse one
 * option each and record a refusal when its value is bad. Checks that need several options
 * together wait for FindReadingsConflict, which makes sense only once the settings are complete,
 * since a later option can change the channels or the bits. It takes its format from
 * ReadingsFormatOf, as the conversion does, so both judge the same one.
 */
#include "frontend/readings_options.h"

#include <charconv>
#include <cmath>

#include "frontend/messages/run_messages.h"

namespace quovel {
namespace {

// A decimal as the command line gives it: an optional sign, digits with one point.
bool ReadDecimal(std::string_view text, double& value) {
  // from_chars takes a leading minus but no plus, so the plus is removed here; without the check
  // after it, "+-5" would pass as -5.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-')
      return false;  // one sign
  }
  if (text.empty() || text[0] == '+')
    return false;
  const std::from_chars_result r =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The end test refuses trailing text, so "1e5" fails: fixed format stops at the "e". from_chars
  // also accepts "inf" and "nan", which isfinite turns away.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

bool ReadWhole(std::string_view text, int& value) {
  // Demanding a digit first keeps out a minus sign; a number too large for int fails through r.ec.
  if (text.empty() || text[0] < '0' || text[0] > '9')
    return false;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Whether a channel option or a preset chose the channels.
bool ChannelsChosen(const RunSettings& settings) {
  for (int k : settings.QualityOptions) {
    const OptionGroup group = OptionTable[k].group;
    if (group == OptionGroup::kChannels || group == OptionGroup::kPreset)
      return true;
  }
  return false;
}

bool ValueWidthGiven(const RunSettings& settings) {
  return settings.Int16Values || settings.ValueBytes != 0;
}

// Keeps the first refusal, so a later bad option doesn't replace it.
void Refuse(RunSettings& settings, std::string text) {
  if (settings.CommandLineError.empty())
    settings.CommandLineError = std::move(text);
}

}  // namespace

void SetReadings(RunSettings& settings, const Option& option, std::string_view value) {
  if (!ReadReadingValue(settings, value)) {
    Refuse(settings, BadReadingValueText(option.text, value));
  }
}

void SetFloatSamples(RunSettings& settings, const Option&, std::string_view) {
  settings.FloatSamples = true;
}

void SetColumns(RunSettings& settings, const Option& option, std::string_view value) {
  if (!ReadColumnsValue(settings, value)) {
    Refuse(settings, BadColumnsValueText(option.text, value));
  }
}

bool ReadReadingValue(RunSettings& settings, std::string_view value) {
  if (value == "auto") {
    settings.InputReading = Reading::kAuto;
    return true;
  }
  if (!value.empty() && (value[0] == 'u' || value[0] == 's')) {
    int bits = 0;
    if (!ReadWhole(value.substr(1), bits) || bits < 1 || bits > 32)
      return false;
    settings.InputReading = value[0] == 'u' ? Reading::kUnsigned : Reading::kSigned;
    settings.ReadingBits = bits;
    return true;
  }
  // The first ".." splits the value, so "-1..1" gives -1 and 1, and "0...5" gives 0 and .5. Equal
  // ends are refused too.
  const size_t dots = value.find("..");
  double low = 0, high = 0;
  if (dots == std::string_view::npos || !ReadDecimal(value.substr(0, dots), low) ||
      !ReadDecimal(value.substr(dots + 2), high) || !(low < high))
    return false;
  settings.InputReading = Reading::kRange;
  settings.ReadingLow = low;
  settings.ReadingHigh = high;
  return true;
}

// Collects into a local list, so a bad value leaves earlier columns as they were. The order given
// is kept: "3,1" yields 3, then 1. A trailing comma leaves an empty last piece, which ReadWhole
// refuses.
bool ReadColumnsValue(RunSettings& settings, std::string_view value) {
  std::vector<int> columns;
  while (true) {
    const size_t comma = value.find(',');
    int column = 0;
    if (!ReadWhole(value.substr(0, comma), column) || column < 1 || column > kMaxColumn)
      return false;
    for (int c : columns) {
      if (c == column)
        return false;
    }
    columns.push_back(column);
    if (comma == std::string_view::npos)
      break;
    value.remove_prefix(comma + 1);
  }
  settings.Columns = std::move(columns);
  return true;
}

bool UsesReadings(const RunSettings& settings) {
  return settings.InputReading != Reading::kPlain || settings.FloatSamples ||
         !settings.Columns.empty();
}

bool ReadingsFormatOf(const RunSettings& settings, QualityFormat& format) {
  QualityFormat base{};
  if (!FormatOf(settings, base))
    return false;
  uint16_t channels = base.channels;
  // Above the limit the base channel count stays, so the mismatch reaches FindReadingsConflict: 3
  // columns make 3 channels, while 9 are reported as kColumnChannels.
  if (settings.SampleRate != 0 && !settings.Columns.empty() && !ChannelsChosen(settings) &&
      settings.Columns.size() <= kMaxColumnChannels)
    channels = static_cast<uint16_t>(settings.Columns.size());
  const uint16_t bits = settings.FloatSamples ? 32 : base.bitsPerSample;
  if (!IsValidFormat(base.sampleRate, channels, bits))
    return false;
  format = MakeFormat(base.sampleRate, channels, bits);
  return true;
}

// Expects the format from ReadingsFormatOf, where float samples have already set the bits to 32.
Readings ReadingsOf(const RunSettings& settings, const QualityFormat& format) {
  Readings r;
  r.map.reading = settings.InputReading;
  r.map.readingBits = settings.ReadingBits;
  r.map.low = settings.ReadingLow;
  r.map.high = settings.ReadingHigh;
  r.map.sampleBits = format.bitsPerSample;
  r.map.floatSamples = settings.FloatSamples;
  r.map.valueBytes = ValueBytesOf(settings);
  r.columns = settings.Columns;
  return r;
}

ReadingsConflict FindReadingsConflict(const RunSettings& settings) {
  ReadingsConflict conflict;
  if (!UsesReadings(settings))
    return conflict;
  QualityFormat format{};
  if (!ReadingsFormatOf(settings, format))
    return conflict;  // the quality's own refusal says why
  const bool mapped = settings.InputReading != Reading::kPlain || settings.FloatSamples;
  // Columns alone don't bring in this width check. With a 24-bit format, values of 2 bytes
  // conflict, as 16 is not 24.
  if (mapped && ValueWidthGiven(settings) && ValueBytesOf(settings) * 8 != format.bitsPerSample) {
    conflict.kind = ReadingsConflictKind::kValueWidth;
    conflict.sampleBits = format.bitsPerSample;
    conflict.valueBits = 8 * ValueBytesOf(settings);
  } else if (!settings.Columns.empty() && settings.Columns.size() != format.channels) {
    conflict.kind = settings.SampleRate != 0 && !ChannelsChosen(settings)
                        ? ReadingsConflictKind::kColumnChannels
                        : ReadingsConflictKind::kColumnsNotChannels;
    conflict.columns = settings.Columns.size();
    conflict.channels = format.channels;
  }
  return conflict;
}

}  // namespace quovel
