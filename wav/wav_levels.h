// The levels of a PCM WAV file's channels: smallest and largest sample, the sums for the mean
// and the RMS, and how many samples stand at the width's limits. One pass over the data on
// several threads (wav/wav_scan.h), in memory that stays the same whatever the file's
// length. Facts only: the words are in frontend/messages/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wav/wav_reader.h"

namespace quovel {

// One channel's samples, signed around 0 as DecodeSample gives them (8-bit ones less 128).
struct ChannelLevels {
  int32_t min = INT32_MAX, max = INT32_MIN;  // of no samples: min above max
  __int128 sum = 0;                          // of the samples
  unsigned __int128 sumOfSquares = 0;
  uint64_t clipped = 0;  // samples at the smallest or the largest value of the width
};

struct WavLevels {
  bool ok = false;
  WavError error = WavError::kNone;
  int systemError = 0;
  WavFormat format;
  std::vector<ChannelLevels> channels;  // one a channel
};

struct LevelOptions {
  size_t threads = 0;             // 0: the processors the process may use, at most 8
  size_t bufferBytes = 1u << 20;  // each thread's read buffer (rounded down to whole frames)
};

// The levels of the file at `path`, its header read with ReadWavInfo.
WavLevels ReadWavLevels(const std::string& path, const LevelOptions& options = {});
// The same from an open descriptor and its header.
WavLevels ReadWavLevels(int fd, const WavFormat& format, const LevelOptions& options = {});

// The levels of `frames` whole frames at `p` added to `levels` (one a channel).
void AddLevels(const unsigned char* p, size_t frames, const WavFormat& format,
               ChannelLevels* levels);

// Derived figures of one channel of `samples` samples: RMS and mean as shares of full scale
// (2^(bits-1)), and the peak (the larger of -min and max) likewise.
double RmsShare(const ChannelLevels& levels, uint64_t samples, int bits);
double MeanShare(const ChannelLevels& levels, uint64_t samples, int bits);
double PeakShare(const ChannelLevels& levels, int bits);

}  // namespace quovel
