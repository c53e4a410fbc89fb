// Fuzz target: the WAV header reader and the peak scan on any bytes.
//
// Each input is a file (in memory, through a memfd). The header reader must either refuse it
// with a reason or give a format that holds together: a width it supports, a frame of all the
// channels, data inside the file. A file it accepts is then scanned for its peaks, over a few
// column counts and buffer sizes, and the peaks must be those of every sample decoded on its
// own. Any difference, a broken contract or a sanitizer report is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/messages/wav_messages.h"
#include "frontend/preview/peak_reader.h"
#include "fuzz/finding.h"
#include "wav/wav_reader.h"

namespace quovel {
namespace {

// The peaks of one channel by the definition: column c holds frames c*F/C up to (c+1)*F/C.
std::vector<PeakColumn> DirectPeaks(std::string_view file, const WavFormat& f, size_t channel,
                                    size_t columns) {
  const uint64_t frames = f.Frames();
  std::vector<PeakColumn> peaks(columns);
  const auto* data = reinterpret_cast<const unsigned char*>(file.data()) + f.dataOffset;
  const size_t width = f.bitsPerSample / 8u;
  for (size_t c = 0; c < columns; ++c) {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (uint64_t i = c * frames / columns; i < (c + 1) * frames / columns; ++i) {
      const int32_t v = DecodeSample(data + i * f.blockAlign + channel * width, f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const double full = FullScale(f.bitsPerSample);
    peaks[c] = {float(lo / full), float(hi / full)};
  }
  return peaks;
}

void Check(std::string_view file) {
  const int fd = memfd_create("wav-fuzz", MFD_CLOEXEC);
  CHECK(fd >= 0, "memfd_create failed");
  CHECK(write(fd, file.data(), file.size()) == ssize_t(file.size()), "cannot write the memfd");

  const WavInfo info = ReadWavInfo(fd);
  if (!info.ok) {
    CHECK(info.error != WavError::kNone, "refused without a reason");
    CHECK(!DescribeWavError(info.error, info.systemError, info.format).empty(),
          "a reason without words");
    close(fd);
    return;
  }
  const WavFormat& f = info.format;
  CHECK(info.error == WavError::kNone, "accepted with a reason");
  CHECK(IsSampleBits(f.bitsPerSample), "accepted a width it does not read");
  CHECK(f.channels >= 1 && f.sampleRate >= 1, "accepted no channels or no rate");
  CHECK(f.blockAlign == f.channels * (f.bitsPerSample / 8u), "a frame not of all the channels");
  CHECK(f.dataOffset >= 12 + 8 + 16 + 8, "data inside the headers");
  CHECK(f.dataOffset <= file.size() && f.dataBytes <= file.size() - f.dataOffset,
        "data past the end of the file");

  const uint64_t hash = file.size() * 0x9E3779B97F4A7C15ull;
  const size_t columnCounts[] = {1, 7, size_t(hash >> 60) + 2};
  const size_t buffers[] = {1, 64, size_t(1) << 20};
  for (size_t i = 0; i < 3; ++i) {
    PeakOptions options;
    options.bufferBytes = buffers[i];
    const PeakResult r = ReadPeaks(fd, f, columnCounts[i], options);
    if (f.channels > kMaxPeakChannels) {
      CHECK(r.status == PeakResult::Status::kFailed && r.error == WavError::kTooManyChannels,
            "more channels than a picture holds, not refused");
      continue;
    }
    CHECK(r.status == PeakResult::Status::kOk,
          "the peak scan failed: " + DescribeWavError(r.error, r.systemError, r.format));
    const size_t columns = size_t(std::min<uint64_t>(columnCounts[i], f.Frames()));
    CHECK(r.columns == columns, "columns are not min(asked, frames)");
    CHECK(r.peaks.size() == f.channels, "not one lane a channel");
    for (size_t ch = 0; ch < f.channels; ++ch) {
      CHECK(r.peaks[ch] == DirectPeaks(file, f, ch, columns),
            "channel " + std::to_string(ch) + "'s peaks differ from the samples'");
    }
  }

  // The peaks at every scale: a level of one column at the top, the file's extremes; each
  // level a column for every block of its frames.
  const PeakPyramid pyramid = ReadPeakPyramid(fd, f);
  if (f.channels > kMaxPeakChannels) {
    CHECK(pyramid.status == PeakResult::Status::kFailed &&
              pyramid.error == WavError::kTooManyChannels,
          "more channels than a picture holds, not refused at every scale");
  } else {
    CHECK(pyramid.status == PeakResult::Status::kOk,
          "the pyramid failed: " +
              DescribeWavError(pyramid.error, pyramid.systemError, pyramid.format));
    CHECK(pyramid.levels.empty() == (f.Frames() == 0), "levels for no frames, or none for some");
    for (const PeakLevel& level : pyramid.levels) {
      CHECK(level.peaks.size() == f.channels, "not one lane a channel at every scale");
      CHECK(level.Columns() == (f.Frames() + level.blockFrames - 1) / level.blockFrames,
            "a level's columns are not one a block");
    }
    if (!pyramid.levels.empty()) {
      CHECK(pyramid.levels.back().Columns() == 1, "the top level is not one column");
      for (size_t ch = 0; ch < f.channels; ++ch)
        CHECK(pyramid.levels.back().peaks[ch] == DirectPeaks(file, f, ch, 1),
              "channel " + std::to_string(ch) + "'s extremes differ from the samples'");
    }
  }
  close(fd);
}

}  // namespace
}  // namespace quovel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  quovel::g_input = file;
  quovel::Check(file);
  return 0;
}
