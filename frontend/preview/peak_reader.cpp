#include "frontend/preview/peak_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace quovel {
namespace {

// The reasons, in Russian; each shown through Tr().
constexpr const char* kCannotOpen = kCannotOpenFileText;
constexpr const char* kCannotRead = TrNoop("не удалось прочитать файл");
constexpr const char* kNotWav = TrNoop("это не файл WAV");
constexpr const char* kNoFormat = TrNoop("в файле WAV нет описания формата");
constexpr const char* kNoData = TrNoop("в файле WAV нет звуковых данных");
constexpr const char* kNotPcm = TrNoop("формат файла WAV не PCM");

// An open file descriptor, closed on every way out.
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes at `offset`, on through short reads; the bytes read, or -1.
ssize_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (n == 0)
      break;
    done += size_t(n);
  }
  return ssize_t(done);
}

uint16_t U16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

WavInfo Failure(std::string error) {
  WavInfo info;
  info.error = std::move(error);
  return info;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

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

}  // namespace

int32_t DecodeSample(const unsigned char* p, int bits) {
  switch (bits) {
    case 8:
      return int32_t(p[0]) - 128;
    case 16:
      return int16_t(U16(p));
    case 24: {
      const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      return int32_t(u << 8) >> 8;  // the sign bit of the third byte carried up
    }
    default:
      return int32_t(U32(p));
  }
}

double FullScale(int bits) {
  return double(uint64_t(1) << (bits - 1));
}

WavInfo ReadWavInfo(const std::string& path) {
  Fd fd(path);
  if (fd.get() < 0)
    return Failure(std::string(Tr(kCannotOpen)) + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return Failure(std::string(Tr(kCannotRead)) + ": " + std::strerror(errno));
  const uint64_t fileSize = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;

  unsigned char riff[12];
  const ssize_t got = ReadAt(fd.get(), riff, sizeof riff, 0);
  if (got < 0)
    return Failure(std::string(Tr(kCannotRead)) + ": " + std::strerror(errno));
  if (got < 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return Failure(Tr(kNotWav));

  WavInfo info;
  WavFormat& f = info.format;
  bool haveFormat = false;
  uint16_t formatTag = 0;
  // The chunks after "WAVE": an id, a 32-bit size, the body, a pad byte after an odd size.
  for (uint64_t at = 12;;) {
    unsigned char chunk[8];
    const ssize_t n = ReadAt(fd.get(), chunk, sizeof chunk, at);
    if (n < 0)
      return Failure(std::string(Tr(kCannotRead)) + ": " + std::strerror(errno));
    if (n < 8)
      return Failure(Tr(haveFormat ? kNoData : kNoFormat));
    const uint64_t size = U32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16)
        return Failure(Tr(kNoFormat));
      unsigned char fmt[40] = {};
      const size_t want = size_t(std::min<uint64_t>(size, sizeof fmt));
      const ssize_t m = ReadAt(fd.get(), fmt, want, body);
      if (m < 0)
        return Failure(std::string(Tr(kCannotRead)) + ": " + std::strerror(errno));
      if (size_t(m) < 16)
        return Failure(Tr(kNoFormat));
      formatTag = U16(fmt);
      f.channels = U16(fmt + 2);
      f.sampleRate = U32(fmt + 4);
      f.blockAlign = U16(fmt + 12);
      f.bitsPerSample = U16(fmt + 14);
      // An extensible format names its real one in the first two bytes of its sub-format.
      if (formatTag == kFormatExtensible && size_t(m) >= 26)
        formatTag = U16(fmt + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat)
        return Failure(Tr(kNoFormat));
      f.dataOffset = body;
      // A data chunk cut short (the file ends early) or of an unknown size (0xFFFFFFFF from a
      // writer that never came back to it): the bytes the file has.
      const uint64_t inFile = fileSize > body ? fileSize - body : 0;
      f.dataBytes = std::min(size, inFile);
      break;
    }
    at = body + size + (size & 1);
  }

  if (formatTag != kFormatPcm)
    return Failure(Tr(kNotPcm));
  const bool widthKnown = f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 ||
                          f.bitsPerSample == 32;
  if (!widthKnown || f.channels == 0 || f.sampleRate == 0 ||
      f.blockAlign != f.channels * (f.bitsPerSample / 8)) {
    return Failure(Fill(Tr("неподдерживаемый формат: %s кан., %s бит, блок %s"),
                        {std::to_string(f.channels), std::to_string(f.bitsPerSample),
                         std::to_string(f.blockAlign)}));
  }
  info.ok = true;
  return info;
}

PeakResult ReadPeaks(const std::string& path, size_t columns, const PeakOptions& options) {
  const WavInfo info = ReadWavInfo(path);
  if (!info.ok) {
    PeakResult result;
    result.error = info.error;
    return result;
  }
  return ReadPeaks(path, info.format, columns, options);
}

PeakResult ReadPeaks(const std::string& path, const WavFormat& format, size_t columns,
                     const PeakOptions& options) {
  PeakResult result;
  result.format = format;
  const uint64_t frames = format.Frames();
  const size_t channels = format.channels;
  result.columns = size_t(std::min<uint64_t>(columns, frames));
  result.peaks.assign(channels, std::vector<PeakColumn>(result.columns));
  if (result.columns == 0) {
    result.status = PeakResult::Status::kOk;
    return result;
  }

  Fd fd(path);
  if (fd.get() < 0) {
    result.error = std::string(Tr(kCannotOpen)) + ": " + std::strerror(errno);
    return result;
  }
  // Whole frames in every buffer, so that no frame is ever split between two reads.
  const size_t frameBytes = format.blockAlign;
  const size_t bufferFrames = std::max<size_t>(1, options.bufferBytes / frameBytes);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferFrames * frameBytes]);

  // The running minima and maxima of the column in progress, raw.
  std::vector<int32_t> lo(channels), hi(channels);
  const auto resetColumn = [&] {
    std::fill(lo.begin(), lo.end(), std::numeric_limits<int32_t>::max());
    std::fill(hi.begin(), hi.end(), std::numeric_limits<int32_t>::min());
  };
  const int32_t bias = format.bitsPerSample == 8 ? 128 : 0;
  const double scale = 1.0 / FullScale(format.bitsPerSample);
  // The frame after the last of column c: (c + 1) * frames / columns, in 128 bits since the
  // product may pass 64.
  const auto columnEnd = [&](size_t c) {
    return uint64_t((unsigned __int128)(c + 1) * frames / result.columns);
  };

  size_t column = 0;
  uint64_t end = columnEnd(0);
  resetColumn();
  for (uint64_t frame = 0; frame < frames;) {
    const size_t want = size_t(std::min<uint64_t>(bufferFrames, frames - frame));
    const ssize_t got =
        ReadAt(fd.get(), buffer.get(), want * frameBytes, format.dataOffset + frame * frameBytes);
    if (got < 0) {
      result.error = std::string(Tr(kCannotRead)) + ": " + std::strerror(errno);
      return result;
    }
    if (size_t(got) < want * frameBytes) {  // the file shrank under us
      result.error = Fill(Tr("%s: файл стал короче"), {Tr(kCannotRead)});
      return result;
    }
    const unsigned char* p = buffer.get();
    for (size_t left = want; left > 0;) {
      const size_t run = size_t(std::min<uint64_t>(left, end - frame));
      ScanFrames(p, run, format, lo.data(), hi.data());
      p += run * frameBytes;
      left -= run;
      frame += run;
      if (frame == end) {
        for (size_t ch = 0; ch < channels; ++ch) {
          result.peaks[ch][column] = {float((lo[ch] - bias) * scale),
                                      float((hi[ch] - bias) * scale)};
        }
        resetColumn();
        if (++column < result.columns)
          end = columnEnd(column);
      }
    }
    if (options.progress)
      options.progress(double(frame) / double(frames));
    if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
      result.status = PeakResult::Status::kCancelled;
      return result;
    }
  }
  result.status = PeakResult::Status::kOk;
  return result;
}

}  // namespace quovel
