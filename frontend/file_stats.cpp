/*
 * Reads the levels of each file in turn, prints them or the failure, and sums up the run in an
 * exit status.
 */
#include "frontend/file_stats.h"

#include "frontend/console.h"
#include "frontend/messages/levels_text.h"
#include "wav/wav_levels.h"

namespace quovel {

int RunStats(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  int status = kExitSuccess;
  bool named = false;
  for (const std::string& argument : arguments) {
    if (argument == kStatsOption)
      continue;
    named = true;
    const WavLevels levels = ReadWavLevels(argument);
    if (levels.ok) {
      out << LevelsText(argument, levels);
    } else {
      err << LevelsFailureText(argument, levels);
      status = kExitFailed;
    }
    out.flush();
  }
  if (!named) {
    err << StatsWithoutFilesText();
    return kExitNothingConverted;
  }
  // Output that could not be written, to a full disk say, fails a run whose files were all read.
  return out ? status : kExitFailed;
}

}  // namespace quovel
