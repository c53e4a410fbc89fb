#include "wav/wav_levels.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include <sched.h>
#include <unistd.h>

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

size_t Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return size_t(std::max(1, CPU_COUNT(&set)));
  return std::max<size_t>(1, std::thread::hardware_concurrency());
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
// 64-bit sums take twice the vectors on SSE2.
#if defined(__x86_64__) && !defined(__clang__)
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
  ::close(fd);
  return result;
}

WavLevels ReadWavLevels(int fd, const WavFormat& format, const LevelOptions& options) {
  WavLevels result;
  result.format = format;
  const size_t channels = format.channels;
  const uint64_t frames = format.Frames();
  const size_t frameBytes = format.blockAlign;
  const size_t shareFrames = std::max<size_t>(1, options.bufferBytes / frameBytes);
  const uint64_t shares = (frames + shareFrames - 1) / shareFrames;
  const size_t threads = size_t(std::max<uint64_t>(
      1, std::min<uint64_t>(
             shares, options.threads ? options.threads : std::min<size_t>(8, Processors()))));

  // Each worker takes the next share in turn, so any number of them covers the file; the
  // figures are sums, minima and maxima of whole numbers, the same in any order.
  std::atomic<uint64_t> next{0};
  std::atomic<bool> failed{false};
  struct Worker {
    std::vector<ChannelLevels> levels;
    WavError error = WavError::kNone;
    int systemError = 0;
    uint64_t share = 0;  // of the failure
  };
  std::vector<Worker> workers(threads);
  for (Worker& w : workers)
    w.levels.resize(channels);
  auto work = [&](Worker& w) {
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[shareFrames * frameBytes]);
    if (!buffer) {
      w.error = WavError::kOutOfMemory;
      failed = true;
      return;
    }
    for (uint64_t s; !failed.load(std::memory_order_relaxed) && (s = next++) < shares;) {
      const uint64_t first = s * shareFrames;
      const size_t want = size_t(std::min<uint64_t>(shareFrames, frames - first));
      const int64_t got =
          ReadWavBytes(fd, buffer.get(), want * frameBytes, format.dataOffset + first * frameBytes);
      if (got < 0 || uint64_t(got) < want * frameBytes) {
        if (w.error == WavError::kNone) {
          w.error = got < 0 ? WavError::kCannotRead : WavError::kFileShrank;
          w.systemError = got < 0 ? errno : 0;
          w.share = s;
        }
        failed = true;
        return;
      }
      AddLevels(buffer.get(), want, format, w.levels.data());
    }
  };
  std::vector<std::thread> started;
  for (size_t k = 1; k < threads; ++k) {
    try {
      started.emplace_back(work, std::ref(workers[k]));
    } catch (const std::system_error&) {
      break;  // fewer threads do the work
    }
  }
  work(workers[0]);
  for (std::thread& t : started)
    t.join();

  // The failure of the first share that failed, as one reader going through in order would
  // have met it.
  const Worker* failure = nullptr;
  for (const Worker& w : workers)
    if (w.error != WavError::kNone && (failure == nullptr || w.share < failure->share))
      failure = &w;
  if (failure != nullptr) {
    result.error = failure->error;
    result.systemError = failure->systemError;
    return result;
  }
  result.channels.assign(channels, ChannelLevels{});
  for (const Worker& w : workers)
    for (size_t c = 0; c < channels; ++c)
      Merge(result.channels[c], w.levels[c]);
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
