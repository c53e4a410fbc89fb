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

}  // namespace quovel
