// The preview window's peak reading on large WAV files: 16-bit stereo and 8-bit mono, each
// checked against a direct computation and then timed with the file in the page cache.
// Usage: peaks_bench [MEGABYTES] [RUNS] [FOLDER]   (default 500 MB, 10 runs, $TMPDIR or /tmp)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/messages/wav_messages.h"
#include "frontend/preview/peak_reader.h"
#include "wav/wav_header.h"

namespace {

using quovel::PeakColumn;
using quovel::PeakResult;

constexpr size_t kColumns = 8192;  // as the preview window asks

// A file of `bytes` data bytes of quality `quality`, seeded noise shaped into a slow sweep, so
// that every column has other peaks.
void MakeFile(const std::string& path, int quality, uint64_t bytes) {
  const quovel::WavHeader h = quovel::MakeWavHeader(quality, uint32_t(bytes));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
  std::vector<unsigned char> block(1 << 20);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t written = 0; written < bytes;) {
    const size_t n = size_t(std::min<uint64_t>(block.size(), bytes - written));
    const unsigned amplitude = unsigned(1 + (written >> 20) % 255);  // per megabyte
    for (size_t i = 0; i < n; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      block[i] = (unsigned char)(128 + int(state >> 56) % int(amplitude) - int(amplitude) / 2);
    }
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n));
    written += n;
  }
}

// The peaks by the definition, one sample at a time.
std::vector<std::vector<PeakColumn>> Direct(const std::string& path, const quovel::WavFormat& f) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(f.dataOffset));
  const uint64_t frames = f.Frames();
  const size_t columns = size_t(std::min<uint64_t>(kColumns, frames));
  std::vector<std::vector<PeakColumn>> peaks(f.channels, std::vector<PeakColumn>(columns));
  std::vector<unsigned char> frame(f.blockAlign);
  const double full = quovel::FullScale(f.bitsPerSample);
  for (size_t c = 0; c < columns; ++c) {
    const uint64_t end = (c + 1) * frames / columns;
    std::vector<int32_t> lo(f.channels, INT32_MAX), hi(f.channels, INT32_MIN);
    for (uint64_t i = c * frames / columns; i < end; ++i) {
      in.read(reinterpret_cast<char*>(frame.data()), f.blockAlign);
      for (int ch = 0; ch < f.channels; ++ch) {
        const int32_t v = quovel::DecodeSample(frame.data() + ch * f.bitsPerSample / 8, f);
        lo[size_t(ch)] = std::min(lo[size_t(ch)], v);
        hi[size_t(ch)] = std::max(hi[size_t(ch)], v);
      }
    }
    for (int ch = 0; ch < f.channels; ++ch)
      peaks[size_t(ch)][c] = {float(lo[size_t(ch)] / full), float(hi[size_t(ch)] / full)};
  }
  return peaks;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 3 ? argv[3] : tmp != nullptr ? tmp : "/tmp";
  const uint64_t bytes = megabytes * 1000 * 1000 / 4 * 4;

  std::printf("%-22s %9s %10s %10s %10s %9s\n", "file", "MB", "mean s", "best s", "GB/s",
              "peak MB");
  const struct {
    const char* name;
    int quality;
  } kinds[] = {{"16-bit stereo 44100", 15}, {"8-bit mono 8000", 0}};
  for (const auto& kind : kinds) {
    const std::string path = folder + "/quovel-peaks-bench-" + std::to_string(getpid()) + ".wav";
    MakeFile(path, kind.quality, bytes);
    const quovel::WavInfo info = quovel::ReadWavInfo(path);
    if (!info.ok) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(),
                   quovel::DescribeWavError(info.error, info.systemError, info.format).c_str());
      return 1;
    }
    // The check, which also brings the file into the page cache.
    const PeakResult checked = quovel::ReadPeaks(path, info.format, kColumns);
    if (checked.status != PeakResult::Status::kOk || checked.peaks != Direct(path, info.format)) {
      std::fprintf(stderr, "%s: the peaks differ from the direct computation\n", kind.name);
      unlink(path.c_str());
      return 1;
    }
    double total = 0, best = 1e9;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      const PeakResult result = quovel::ReadPeaks(path, info.format, kColumns);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result.status != PeakResult::Status::kOk)
        return 1;
      total += seconds;
      best = std::min(best, seconds);
    }
    const double mean = total / runs;
    std::printf("%-22s %9.1f %10.4f %10.4f %10.2f %9.1f\n", kind.name, bytes / 1e6, mean, best,
                bytes / mean / 1e9, PeakKilobytes() / 1024.0);
    unlink(path.c_str());
  }
  return 0;
}
