// The words of `quovel --stats`: a file's format and length, and each channel's levels.
#pragma once

#include <string>

#include "wav/wav_levels.h"

namespace quovel {

// The lines for one file read: "NAME: 44100 Гц, 2 канала, 16 бит; ..." and one a channel,
// each ending in a line feed.
std::string LevelsText(const std::string& name, const WavLevels& levels);

// The line for a file that could not be read, naming it and the reason.
std::string LevelsFailureText(const std::string& name, const WavLevels& levels);

// The refusal of --stats without a file name.
std::string StatsWithoutFilesText();

}  // namespace quovel
