/*
 * Translates between a ValueChoice and command-line options, and turns options into settings with
 * the command line's parser. ValueOptions() writes a choice out and ValueChoiceOf() reads one
 * back, while ValueChoiceProblem() and ApplyOptions() both go through SettingsOfOptions(), so
 * limits and error texts come from the parser and are not repeated here.
 */
#include "frontend/window/value_choice.h"

#include "frontend/readings_options.h"

namespace quovel {

std::vector<std::string> ValueOptions(const ValueChoice& choice) {
  std::vector<std::string> options;
  switch (choice.kind) {
    case ValueChoice::Kind::kBytes:
      // 2 bytes give "/int16" and 4 give "/int32"; 1 needs no option.
      if (choice.bytes > 1)
        options.push_back("/int" + std::to_string(8 * choice.bytes));
      break;
    case ValueChoice::Kind::kUnsigned:
      options.push_back("/in:u" + std::to_string(choice.bits));
      break;
    case ValueChoice::Kind::kSigned:
      options.push_back("/in:s" + std::to_string(choice.bits));
      break;
    case ValueChoice::Kind::kRange:
      // The bounds go in as typed, "-1" and "1" giving "/in:-1..1"; whether they make sense is for
      // the parser to say.
      options.push_back("/in:" + choice.low + ".." + choice.high);
      break;
    case ValueChoice::Kind::kAuto:
      options.push_back("/in:auto");
      break;
  }
  if (!choice.columns.empty())
    options.push_back("/col:" + choice.columns);
  return options;
}

std::optional<ValueChoice> ValueChoiceOf(const std::vector<std::string>& arguments) {
  ValueChoice choice;
  // `given` notes that some option counted, and `reading` that an /in: did, after which widths no
  // longer change the choice.
  bool given = false, reading = false;
  for (const std::string& argument : arguments) {
    const int k = MatchOption(argument);
    if (k < 0)
      continue;
    const Option& option = OptionTable[k];
    const std::string value = argument.substr(option.text.size());
    // Fresh for each argument, and `choice` changes only after the value is accepted, so a refused
    // value leaves an earlier good one in place.
    RunSettings trial;
    // "/in:u10 /int16" and "/int16 /in:u10" both end as unsigned with 10 bits: the first skips the
    // width, the second overwrites its kind.
    if (option.effect == SetValueBytes && !reading) {
      choice.kind = ValueChoice::Kind::kBytes;
      choice.bytes = option.amount;
      given = true;
    } else if (option.effect == SetReadings && ReadReadingValue(trial, value)) {
      reading = given = true;
      switch (trial.InputReading) {
        case Reading::kUnsigned:
        case Reading::kSigned:
          choice.kind = trial.InputReading == Reading::kUnsigned ? ValueChoice::Kind::kUnsigned
                                                                 : ValueChoice::Kind::kSigned;
          choice.bits = trial.ReadingBits;
          break;
        case Reading::kRange: {
          // Cut from the text rather than taken from `trial`, to keep the user's spelling:
          // "0..1023" has its dots at 1, so low is "0" and high, from 3 on, "1023".
          const size_t dots = value.find("..");
          choice.kind = ValueChoice::Kind::kRange;
          choice.low = value.substr(0, dots);
          choice.high = value.substr(dots + 2);
          break;
        }
        default:
          choice.kind = ValueChoice::Kind::kAuto;
          break;
      }
    } else if (option.effect == SetColumns && ReadColumnsValue(trial, value)) {
      choice.columns = value;
      given = true;
    }
  }
  if (!given)
    return std::nullopt;
  return choice;
}

RunSettings SettingsOfOptions(const std::vector<std::string>& options) {
  // Two names stand for the files, since a shorter command line is not parsed at all.
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"in", "out"});
  RunSettings settings;
  ParseCommandLine(settings, arguments);
  return settings;
}

void ApplyOptions(RunSettings& settings, const std::vector<std::string>& options,
                  const std::string& error) {
  const RunSettings chosen = SettingsOfOptions(options);
  settings.QualityIndex = chosen.QualityIndex;
  settings.QualityText = chosen.QualityText;
  settings.QualityOptions = chosen.QualityOptions;
  settings.Int16Values = chosen.Int16Values;
  settings.ValueBytes = chosen.ValueBytes;
  settings.SampleRate = chosen.SampleRate;
  settings.SampleBits = chosen.SampleBits;
  settings.InputReading = chosen.InputReading;
  settings.ReadingBits = chosen.ReadingBits;
  settings.ReadingLow = chosen.ReadingLow;
  settings.ReadingHigh = chosen.ReadingHigh;
  settings.FloatSamples = chosen.FloatSamples;
  settings.Columns = chosen.Columns;
  settings.CommandLineError = error.empty() ? chosen.CommandLineError : error;
}

std::string ValueChoiceProblem(const ValueChoice& choice) {
  return SettingsOfOptions(ValueOptions(choice)).CommandLineError;
}

}  // namespace quovel
