// The words of the WAV reader's and the peak scan's failures, for the preview window.
#pragma once

#include <string>

#include "text/language.h"
#include "wav/wav_reader.h"

namespace quovel {

// Shown when the file cannot be opened for playback, through Tr().
inline constexpr const char* kCannotOpenFileText = TrNoop("не удалось открыть файл");

// The reason in words ("это не файл WAV", "не удалось открыть файл: No such file or
// directory"). `format` gives the numbers of an unsupported format and the channel count of a
// picture with too many; `maxChannels` the most a picture holds.
std::string DescribeWavError(WavError error, int systemError, const WavFormat& format = {},
                             size_t maxChannels = 0);

}  // namespace quovel
