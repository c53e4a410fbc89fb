// Reading a PCM WAV file for its picture: the format from the header, and the smallest and
// largest sample of every channel under each of a number of columns, in one streaming pass
// over the data in constant memory. No toolkit: the preview window runs it on a worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text/language.h"

namespace quovel {

// Shown by the reader and by the preview window, through Tr().
inline constexpr const char* kCannotOpenFileText = TrNoop("не удалось открыть файл");

// The PCM format of a WAV file and where its sample data lie.
struct WavFormat {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;  // 8 (unsigned, silence 128), 16, 24 or 32 (signed)
  uint16_t blockAlign = 0;     // bytes in one frame
  uint64_t dataOffset = 0;     // the first byte of sample data in the file
  uint64_t dataBytes = 0;      // the data chunk's bytes that the file really holds
  // Whole frames only: a partial last frame is not played and not drawn.
  uint64_t Frames() const { return blockAlign == 0 ? 0 : dataBytes / blockAlign; }
  double Seconds() const { return sampleRate == 0 ? 0.0 : double(Frames()) / sampleRate; }
};

// Reads the header of `path`: the RIFF chunks up to the data chunk, any chunk order and
// layout (the program's own 46-byte header, the common 44-byte one, extra chunks). On failure
// `error` says why, in Russian, for the window.
struct WavInfo {
  bool ok = false;
  std::string error;
  WavFormat format;
};
WavInfo ReadWavInfo(const std::string& path);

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
  std::string error;  // for kFailed, in Russian
  WavFormat format;
  size_t columns = 0;  // min(requested columns, frames)
  // peaks[channel][column]
  std::vector<std::vector<PeakColumn>> peaks;
};

// The peaks of `path` over `columns` columns (column c holds frames c*F/columns up to
// (c+1)*F/columns of F frames). With fewer frames than columns, there is one column a frame.
PeakResult ReadPeaks(const std::string& path, size_t columns, const PeakOptions& options = {});

// The same from a header already read.
PeakResult ReadPeaks(const std::string& path, const WavFormat& format, size_t columns,
                     const PeakOptions& options = {});

// A sample of `bits` bits (little-endian, `bits` / 8 bytes at `p`) as a signed value around
// 0: 8-bit samples are unsigned around 128, wider ones signed.
int32_t DecodeSample(const unsigned char* p, int bits);
// The full-scale value of a sample of `bits` bits: 2^(bits-1).
double FullScale(int bits);

}  // namespace quovel
