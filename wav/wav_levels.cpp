#include "wav/wav_levels.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "convert/place/file_ops.h"
#include "wav/wav_scan.h"

namespace quovel {
namespace {

template <int kBytes>
int32_t Load(const unsigned char* p) {
  if constexpr (kBytes == 1) {
    return int32_t(p[0]) - 128;
  } else if constexpr (kBytes == 2) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else if constexpr (kBytes == 3) {
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
  } else {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
}

// The samples are taken 32 at a time into 32 lanes of running figures, a loop the compiler
// turns into vector instructions; with a channel count that divides 32, lane j always holds
// channel j % channels. Runs of at most kRun samples keep the lanes' 64-bit sums from
// overflowing: a square of a 32-bit sample is split into its two 32-bit halves.
constexpr size_t kLanes = 32;
constexpr size_t kRun = 1 << 16;

template <int kBytes>
void AddRun(const unsigned char* p, size_t samples, size_t channels, ChannelLevels* levels) {
  constexpr int32_t kLow = kBytes == 4 ? INT32_MIN : -(int32_t(1) << (8 * kBytes - 1));
  constexpr int32_t kHigh = kBytes == 4 ? INT32_MAX : (int32_t(1) << (8 * kBytes - 1)) - 1;
  size_t i = 0;
  if (kLanes % channels == 0 && samples >= kLanes) {
    int32_t lo[kLanes], hi[kLanes];
    int64_t sum[kLanes];
    uint64_t squares[kLanes], squaresHigh[kLanes], clipped[kLanes];
    for (size_t j = 0; j < kLanes; ++j) {
      lo[j] = INT32_MAX;
      hi[j] = INT32_MIN;
      sum[j] = 0;
      squares[j] = squaresHigh[j] = clipped[j] = 0;
    }
    for (; i + kLanes <= samples; i += kLanes) {
      for (size_t j = 0; j < kLanes; ++j) {
        const int32_t v = Load<kBytes>(p + (i + j) * kBytes);
        lo[j] = std::min(lo[j], v);
        hi[j] = std::max(hi[j], v);
        sum[j] += v;
        const uint64_t square = uint64_t(int64_t(v) * v);
        if constexpr (kBytes == 4) {
          squares[j] += square & 0xFFFFFFFFu;
          squaresHigh[j] += square >> 32;
        } else {
          squares[j] += square;
        }
        clipped[j] += uint64_t((v == kLow) | (v == kHigh));
      }
    }
    for (size_t j = 0; j < kLanes; ++j) {
      ChannelLevels& c = levels[j % channels];
      c.min = std::min(c.min, lo[j]);
      c.max = std::max(c.max, hi[j]);
      c.sum += sum[j];
      c.sumOfSquares += squares[j] + ((unsigned __int128)squaresHigh[j] << 32);
      c.clipped += clipped[j];
    }
  }
  // The rest, and every sample where the lanes do not line up with the channels. `i` is a
  // multiple of the channel count here.
  for (size_t c = 0; i < samples; ++i, c = c + 1 == channels ? 0 : c + 1) {
    const int32_t v = Load<kBytes>(p + i * kBytes);
    ChannelLevels& l = levels[c];
    l.min = std::min(l.min, v);
    l.max = std::max(l.max, v);
    l.sum += v;
    l.sumOfSquares += uint64_t(int64_t(v) * v);
    l.clipped += (v == kLow) | (v == kHigh);
  }
}

template <int kBytes>
void AddSamples(const unsigned char* p, size_t frames, size_t channels, ChannelLevels* levels) {
  // Whole frames in every run, so that each starts at channel 0.
  const size_t runFrames = std::max<size_t>(1, kRun / channels);
  for (size_t done = 0; done < frames; done += runFrames) {
    const size_t n = std::min(runFrames, frames - done);
    AddRun<kBytes>(p + done * channels * kBytes, n * channels, channels, levels);
  }
}

void Merge(ChannelLevels& into, const ChannelLevels& from) {
  into.min = std::min(into.min, from.min);
  into.max = std::max(into.max, from.max);
  into.sum += from.sum;
  into.sumOfSquares += from.sumOfSquares;
  into.clipped += from.clipped;
}

}  // namespace

// Built twice on x86-64, for AVX2 and for any processor, the loader choosing: the lanes'
// 64-bit sums take twice the vectors on SSE2. (Windows' loader has no such choice.)
#if defined(__x86_64__) && !defined(__clang__) && !defined(_WIN32)
__attribute__((target_clones("avx2", "default"), flatten))
#endif
void AddLevels(const unsigned char* p, size_t frames, const WavFormat& format,
               ChannelLevels* levels) {
  const size_t channels = format.channels;
  switch (format.bitsPerSample) {
    case 8:
      return AddSamples<1>(p, frames, channels, levels);
    case 16:
      return AddSamples<2>(p, frames, channels, levels);
    case 24:
      return AddSamples<3>(p, frames, channels, levels);
    default:
      return AddSamples<4>(p, frames, channels, levels);
  }
}

WavLevels ReadWavLevels(const std::string& path, const LevelOptions& options) {
  WavLevels result;
  const int fd = OpenWavFile(path);
  if (fd < 0) {
    result.error = WavError::kCannotOpen;
    result.systemError = errno;
    return result;
  }
  const WavInfo info = ReadWavInfo(fd);
  if (!info.ok) {
    result.error = info.error;
    result.systemError = info.systemError;
    result.format = info.format;
  } else {
    result = ReadWavLevels(fd, info.format, options);
  }
  SystemFileOps().close(fd);
  return result;
}

WavLevels ReadWavLevels(int fd, const WavFormat& format, const LevelOptions& options) {
  WavLevels result;
  result.format = format;
  const size_t channels = format.channels;
  WavScanOptions scan;
  scan.threads = options.threads;
  scan.bufferBytes = options.bufferBytes;
  // Each thread folds into figures of its own; they are sums, minima and maxima of whole
  // numbers, the same in any order.
  std::vector<std::vector<ChannelLevels>> perThread(WavScanThreads(format, scan),
                                                    std::vector<ChannelLevels>(channels));
  const WavScanResult r = ScanWavData(
      fd, format, scan, [&](size_t thread, uint64_t, const unsigned char* data, size_t frames) {
        AddLevels(data, frames, format, perThread[thread].data());
      });
  if (r.status != WavScanResult::Status::kOk) {
    result.error = r.error;
    result.systemError = r.systemError;
    return result;
  }
  result.channels.assign(channels, ChannelLevels{});
  for (const std::vector<ChannelLevels>& levels : perThread)
    for (size_t c = 0; c < channels; ++c)
      Merge(result.channels[c], levels[c]);
  result.ok = true;
  return result;
}

double RmsShare(const ChannelLevels& levels, uint64_t samples, int bits) {
  if (samples == 0)
    return 0;
  return double(std::sqrt((long double)levels.sumOfSquares / samples) / FullScale(bits));
}

double MeanShare(const ChannelLevels& levels, uint64_t samples, int bits) {
  if (samples == 0)
    return 0;
  return double((long double)levels.sum / samples / FullScale(bits));
}

double PeakShare(const ChannelLevels& levels, int bits) {
  if (levels.min > levels.max)
    return 0;
  return std::max(-double(levels.min), double(levels.max)) / FullScale(bits);
}

}  // namespace quovel
