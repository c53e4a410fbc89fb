// A PCM WAV file's picture: the smallest and largest sample of every channel under each of a
// number of columns, in one streaming pass over the data in bounded memory (the header read
// by wav/wav_reader.h). No toolkit: the preview window runs it on a worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wav/wav_reader.h"

namespace quovel {

// The most channels a picture is drawn for, and the most memory its peaks take: with more
// channels than the memory holds at the columns asked for, there are fewer columns.
inline constexpr size_t kMaxPeakChannels = 256;
inline constexpr size_t kMaxPeakBytes = size_t(16) << 20;

// One column of one channel: its smallest and largest sample as a fraction of full scale,
// -1 to just under 1. A column that no frame falls under does not occur: with fewer frames
// than columns, a column shows the frame under it.
struct PeakColumn {
  float min = 0, max = 0;
  friend bool operator==(PeakColumn, PeakColumn) = default;
};

struct PeakOptions {
  size_t bufferBytes = 1 << 20;  // the read buffer, the only memory that grows with nothing
  // Called after each buffer with the share of the data read so far (0 to 1).
  std::function<void(double)> progress;
  // Checked after each buffer: when set, the pass stops and reports kCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct PeakResult {
  enum class Status { kOk, kCancelled, kFailed };
  Status status = Status::kFailed;
  WavError error = WavError::kNone;  // for kFailed
  int systemError = 0;               // errno, for kCannotOpen and kCannotRead
  WavFormat format;
  size_t columns = 0;  // min(requested columns, frames, what kMaxPeakBytes holds)
  // peaks[channel][column]
  std::vector<std::vector<PeakColumn>> peaks;
};

// The peaks of `path` over `columns` columns (column c holds frames c*F/columns up to
// (c+1)*F/columns of F frames). With fewer frames than columns, there is one column a frame.
PeakResult ReadPeaks(const std::string& path, size_t columns, const PeakOptions& options = {});

// The same from a header already read, from `path` or from an open descriptor (read with
// pread).
PeakResult ReadPeaks(const std::string& path, const WavFormat& format, size_t columns,
                     const PeakOptions& options = {});
PeakResult ReadPeaks(int fd, const WavFormat& format, size_t columns,
                     const PeakOptions& options = {});

// The peaks of frames `first` up to `first + count` only (cut at the last whole frame), over
// `columns` columns laid out as above within that range. The result's format is the file's.
PeakResult ReadPeakRange(int fd, const WavFormat& format, uint64_t first, uint64_t count,
                         size_t columns, const PeakOptions& options = {});

// The raw samples of frames `first` up to `first + count` (cut at the last whole frame),
// frame after frame, as DecodeSample gives them; false with errno set when the read fails or
// the file ends before them.
bool ReadFrameSamples(int fd, const WavFormat& format, uint64_t first, uint64_t count,
                      std::vector<int32_t>& samples);

// The peaks of a whole file at every scale, read in one pass: level 0 holds one column for
// every `blockFrames` frames (the last column the rest), and each further level one column
// for every four of the level below, up to a level of one column. A view at any scale takes
// its columns from the level just finer than its pixels, without reading the file again.
struct PeakLevel {
  uint64_t blockFrames = 0;                    // frames a column
  std::vector<std::vector<PeakColumn>> peaks;  // peaks[channel][column]
  size_t Columns() const { return peaks.empty() ? 0 : peaks.front().size(); }
};

struct PeakPyramid {
  PeakResult::Status status = PeakResult::Status::kFailed;
  WavError error = WavError::kNone;  // for kFailed
  int systemError = 0;
  WavFormat format;
  std::vector<PeakLevel> levels;  // finest first; none for a file without frames
};

// The frames a column of level 0 for `format`: 256, or 4, 16, ... times that where the
// levels of a long file would otherwise take more than kMaxPeakBytes.
inline constexpr uint64_t kPyramidBaseFrames = 256;
uint64_t PyramidBlockFrames(const WavFormat& format);

PeakPyramid ReadPeakPyramid(int fd, const WavFormat& format, const PeakOptions& options = {});
PeakPyramid ReadPeakPyramid(const std::string& path, const PeakOptions& options = {});

}  // namespace quovel
