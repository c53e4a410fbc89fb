#include "frontend/preview/peak_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "wav/wav_scan.h"

namespace quovel {
namespace {

// The smallest and largest raw sample of each channel in `samples` samples of type T, all
// channels of whole frames, folded into lo/hi. The samples are taken 32 at a time into 32
// running minima and maxima, a loop the compiler turns into vector instructions; with a
// channel count that divides 32, lane j always holds channel j % channels.
template <class T>
void ScanSamples(const unsigned char* p, size_t samples, int channels, int32_t* lo, int32_t* hi) {
  constexpr size_t kLanes = 32;
  size_t i = 0;
  if (kLanes % size_t(channels) == 0 && samples >= kLanes) {
    std::array<T, kLanes> laneLo, laneHi;
    std::memcpy(laneLo.data(), p, sizeof laneLo);
    laneHi = laneLo;
    for (i = kLanes; i + kLanes <= samples; i += kLanes) {
      std::array<T, kLanes> v;
      std::memcpy(v.data(), p + i * sizeof(T), sizeof v);
      for (size_t j = 0; j < kLanes; ++j) {
        laneLo[j] = std::min(laneLo[j], v[j]);
        laneHi[j] = std::max(laneHi[j], v[j]);
      }
    }
    for (size_t j = 0; j < kLanes; ++j) {
      const size_t c = j % size_t(channels);
      lo[c] = std::min(lo[c], int32_t(laneLo[j]));
      hi[c] = std::max(hi[c], int32_t(laneHi[j]));
    }
  }
  // The rest, and every sample where the lanes do not line up with the channels. `i` is a
  // multiple of the channel count here.
  for (size_t c = 0; i < samples; ++i, c = (c + 1 == size_t(channels)) ? 0 : c + 1) {
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof v);
    lo[c] = std::min(lo[c], int32_t(v));
    hi[c] = std::max(hi[c], int32_t(v));
  }
}

// 24-bit samples have no type of their own: one at a time.
void ScanSamples24(const unsigned char* p, size_t samples, int channels, int32_t* lo, int32_t* hi) {
  for (size_t i = 0, c = 0; i < samples; ++i, c = (c + 1 == size_t(channels)) ? 0 : c + 1) {
    const int32_t v = DecodeSample(p + 3 * i, 24);
    lo[c] = std::min(lo[c], v);
    hi[c] = std::max(hi[c], v);
  }
}

// Raw minima and maxima of `frames` frames at `p`, by sample width. 8-bit values stay
// unsigned here; the column's end takes 128 off.
void ScanFrames(const unsigned char* p, size_t frames, const WavFormat& f, int32_t* lo,
                int32_t* hi) {
  const size_t samples = frames * f.channels;
  switch (f.bitsPerSample) {
    case 8:
      return ScanSamples<uint8_t>(p, samples, f.channels, lo, hi);
    case 16:
      return ScanSamples<int16_t>(p, samples, f.channels, lo, hi);
    case 24:
      return ScanSamples24(p, samples, f.channels, lo, hi);
    default:
      return ScanSamples<int32_t>(p, samples, f.channels, lo, hi);
  }
}

void AtomicMin(float& cell, float v) {
  std::atomic_ref<float> a(cell);
  for (float now = a.load(std::memory_order_relaxed);
       v < now && !a.compare_exchange_weak(now, v, std::memory_order_relaxed);) {
  }
}

void AtomicMax(float& cell, float v) {
  std::atomic_ref<float> a(cell);
  for (float now = a.load(std::memory_order_relaxed);
       v > now && !a.compare_exchange_weak(now, v, std::memory_order_relaxed);) {
  }
}

PeakResult Failure(WavError error, int systemError = 0) {
  PeakResult result;
  result.error = error;
  result.systemError = systemError;
  return result;
}

// Reads the peaks of `format`'s data over `columns` columns: proportional ones (column c holds
// frames c*F/columns up to (c+1)*F/columns), or with `blockFrames` set, one column for every
// that many frames, however many that makes (the caller has checked they fit in memory).
PeakResult ScanPeaks(int fd, const WavFormat& format, size_t columns, uint64_t blockFrames,
                     const PeakOptions& options) {
  PeakResult result;
  result.format = format;
  const uint64_t frames = format.Frames();
  const size_t channels = format.channels;
  if (!IsSampleBits(format.bitsPerSample) ||
      format.blockAlign != channels * (format.bitsPerSample / 8u)) {
    result.error = WavError::kUnsupportedFormat;
    return result;
  }
  if (channels > kMaxPeakChannels) {
    result.error = WavError::kTooManyChannels;
    return result;
  }
  const size_t columnsInMemory =
      kMaxPeakBytes / (std::max<size_t>(1, channels) * sizeof(PeakColumn));
  if (blockFrames > 0) {
    const uint64_t blocks = (frames + blockFrames - 1) / blockFrames;
    if (blocks > columnsInMemory) {
      result.error = WavError::kOutOfMemory;
      return result;
    }
    columns = size_t(blocks);
  }
  result.columns = size_t(std::min<uint64_t>({columns, frames, columnsInMemory}));
  result.peaks.assign(channels, std::vector<PeakColumn>(result.columns));
  if (result.columns == 0) {
    result.status = PeakResult::Status::kOk;
    return result;
  }

  // The columns start empty; each share folds its frames into the columns they fall
  // under. A column may straddle two shares, so the extremes are merged atomically: the
  // conversion to a fraction keeps the order, so the fraction of the extreme is the extreme of
  // the fractions.
  for (std::vector<PeakColumn>& channel : result.peaks)
    std::fill(channel.begin(), channel.end(),
              PeakColumn{std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()});
  const int32_t bias = format.bitsPerSample == 8 ? 128 : 0;
  const double scale = 1.0 / FullScale(format.bitsPerSample);
  // The frame after the last of column c: (c + 1) * frames / columns, in 128 bits since the
  // product may pass 64.
  const auto columnEnd = [&](size_t c) {
    if (blockFrames > 0)
      return std::min<uint64_t>((c + 1) * blockFrames, frames);
    return uint64_t((unsigned __int128)(c + 1) * frames / result.columns);
  };
  WavScanOptions scan;
  scan.bufferBytes = options.bufferBytes;
  scan.progress = options.progress;
  scan.cancel = options.cancel;
  // The running minima and maxima of a column's part in a share, raw, a pair a thread.
  std::vector<std::vector<int32_t>> lows(WavScanThreads(format, scan),
                                         std::vector<int32_t>(channels));
  std::vector<std::vector<int32_t>> highs = lows;
  const size_t frameBytes = format.blockAlign;
  const WavScanResult r = ScanWavData(
      fd, format, scan, [&](size_t thread, uint64_t first, const unsigned char* p, size_t n) {
        int32_t* lo = lows[thread].data();
        int32_t* hi = highs[thread].data();
        size_t column = blockFrames > 0
                            ? size_t(first / blockFrames)
                            : size_t((unsigned __int128)first * result.columns / frames);
        while (columnEnd(column) <= first)
          ++column;
        for (uint64_t frame = first; frame < first + n; ++column) {
          const uint64_t end = std::min<uint64_t>(columnEnd(column), first + n);
          std::fill(lo, lo + channels, std::numeric_limits<int32_t>::max());
          std::fill(hi, hi + channels, std::numeric_limits<int32_t>::min());
          ScanFrames(p, size_t(end - frame), format, lo, hi);
          for (size_t ch = 0; ch < channels; ++ch) {
            PeakColumn& cell = result.peaks[ch][column];
            AtomicMin(cell.min, float((lo[ch] - bias) * scale));
            AtomicMax(cell.max, float((hi[ch] - bias) * scale));
          }
          p += size_t(end - frame) * frameBytes;
          frame = end;
        }
      });
  if (r.status == WavScanResult::Status::kCancelled) {
    result.status = PeakResult::Status::kCancelled;
    return result;
  }
  if (r.status != WavScanResult::Status::kOk)
    return Failure(r.error, r.systemError);
  result.status = PeakResult::Status::kOk;
  return result;
}

}  // namespace

PeakResult ReadPeaks(const std::string& path, size_t columns, const PeakOptions& options) {
  const WavInfo info = ReadWavInfo(path);
  if (!info.ok) {
    PeakResult result = Failure(info.error, info.systemError);
    result.format = info.format;
    return result;
  }
  return ReadPeaks(path, info.format, columns, options);
}

PeakResult ReadPeaks(const std::string& path, const WavFormat& format, size_t columns,
                     const PeakOptions& options) {
  const int fd = OpenWavFile(path);
  if (fd < 0)
    return Failure(WavError::kCannotOpen, errno);
  PeakResult result = ReadPeaks(fd, format, columns, options);
  ::close(fd);
  return result;
}

PeakResult ReadPeaks(int fd, const WavFormat& format, size_t columns, const PeakOptions& options) {
  // The peaks, the read buffer and the running extremes are the scan's only allocations: if
  // the memory is not there, the picture says so and the program goes on.
  try {
    return ScanPeaks(fd, format, columns, 0, options);
  } catch (const std::bad_alloc&) {
    return Failure(WavError::kOutOfMemory);
  }
}

namespace {

// `format` narrowed to frames `first` up to `first + count`, cut at its last whole frame.
WavFormat FrameRange(const WavFormat& format, uint64_t first, uint64_t count) {
  WavFormat range = format;
  const uint64_t frames = format.Frames();
  first = std::min(first, frames);
  count = std::min(count, frames - first);
  range.dataOffset = format.dataOffset + first * format.blockAlign;
  range.dataBytes = count * format.blockAlign;
  return range;
}

}  // namespace

PeakResult ReadPeakRange(int fd, const WavFormat& format, uint64_t first, uint64_t count,
                         size_t columns, const PeakOptions& options) {
  PeakResult result = ReadPeaks(fd, FrameRange(format, first, count), columns, options);
  result.format = format;
  return result;
}

bool ReadFrameSamples(int fd, const WavFormat& format, uint64_t first, uint64_t count,
                      std::vector<int32_t>& samples) {
  const WavFormat range = FrameRange(format, first, count);
  samples.clear();
  if (!IsSampleBits(format.bitsPerSample) ||
      format.blockAlign != format.channels * (format.bitsPerSample / 8u)) {
    errno = EINVAL;
    return false;
  }
  std::vector<unsigned char> bytes(size_t(range.dataBytes));
  const int64_t got = ReadWavBytes(fd, bytes.data(), bytes.size(), range.dataOffset);
  if (got < 0)
    return false;
  if (uint64_t(got) < range.dataBytes) {
    errno = 0;
    return false;
  }
  const size_t width = format.bitsPerSample / 8u;
  samples.resize(bytes.size() / width);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = DecodeSample(bytes.data() + i * width, format);
  return true;
}

uint64_t PyramidBlockFrames(const WavFormat& format) {
  // Every level above the first holds a quarter of the columns below it: all of them take
  // less than 4/3 of the first, which is held to 3/4 of the bound.
  const uint64_t frames = format.Frames();
  const uint64_t columnBytes = std::max<uint64_t>(1, format.channels) * sizeof(PeakColumn);
  uint64_t block = kPyramidBaseFrames;
  while ((frames + block - 1) / block * columnBytes > kMaxPeakBytes / 4 * 3)
    block *= 4;
  return block;
}

PeakPyramid ReadPeakPyramid(int fd, const WavFormat& format, const PeakOptions& options) {
  PeakPyramid pyramid;
  pyramid.format = format;
  try {
    const uint64_t block = PyramidBlockFrames(format);
    PeakResult base = ScanPeaks(fd, format, 0, block, options);
    pyramid.status = base.status;
    pyramid.error = base.error;
    pyramid.systemError = base.systemError;
    if (base.status != PeakResult::Status::kOk || base.columns == 0)
      return pyramid;
    pyramid.levels.push_back({block, std::move(base.peaks)});
    while (pyramid.levels.back().Columns() > 1) {
      const PeakLevel& below = pyramid.levels.back();
      PeakLevel level;
      level.blockFrames = below.blockFrames * 4;
      const size_t columns = (below.Columns() + 3) / 4;
      level.peaks.resize(below.peaks.size());
      for (size_t ch = 0; ch < below.peaks.size(); ++ch) {
        const std::vector<PeakColumn>& from = below.peaks[ch];
        std::vector<PeakColumn>& to = level.peaks[ch];
        to.resize(columns);
        for (size_t c = 0; c < columns; ++c) {
          PeakColumn folded = from[4 * c];
          for (size_t i = 4 * c + 1; i < std::min(from.size(), 4 * c + 4); ++i) {
            folded.min = std::min(folded.min, from[i].min);
            folded.max = std::max(folded.max, from[i].max);
          }
          to[c] = folded;
        }
      }
      pyramid.levels.push_back(std::move(level));
    }
  } catch (const std::bad_alloc&) {
    pyramid.levels.clear();
    pyramid.status = PeakResult::Status::kFailed;
    pyramid.error = WavError::kOutOfMemory;
  }
  return pyramid;
}

PeakPyramid ReadPeakPyramid(const std::string& path, const PeakOptions& options) {
  PeakPyramid pyramid;
  const WavInfo info = ReadWavInfo(path);
  pyramid.format = info.format;
  if (!info.ok) {
    pyramid.error = info.error;
    pyramid.systemError = info.systemError;
    return pyramid;
  }
  const int fd = OpenWavFile(path);
  if (fd < 0) {
    pyramid.error = WavError::kCannotOpen;
    pyramid.systemError = errno;
    return pyramid;
  }
  pyramid = ReadPeakPyramid(fd, info.format, options);
  ::close(fd);
  return pyramid;
}

}  // namespace quovel
