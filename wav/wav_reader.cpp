#include "wav/wav_reader.h"

#include "convert/place/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace quovel {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint64_t kRiffHeaderBytes = 12;  // "RIFF", its size, "WAVE"
constexpr uint64_t kChunkHeaderBytes = 8;  // an id and a 32-bit size
constexpr size_t kFmtBytesUsed = 40;       // up to the extensible format's sub-format tag

uint16_t U16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

WavInfo Failure(WavError error, int systemError = 0) {
  WavInfo info;
  info.error = error;
  info.systemError = systemError;
  return info;
}

// The chunk headers, read a large buffer at a time: a file of many small chunks costs one read
// per buffer, not one per chunk.
class ChunkWindow {
 public:
  ChunkWindow(int fd, uint64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

  // The bytes at [at, at + n), n <= the buffer: a pointer into the buffer, or nullptr where the
  // file ends first (`*failed` is set, with errno, when a read failed).
  const unsigned char* At(uint64_t at, size_t n, bool* failed) {
    *failed = false;
    if (at + n > fileSize_)
      return nullptr;
    if (at < start_ || at + n > start_ + length_) {
      if (!buffer_)
        buffer_.reset(new (std::nothrow) unsigned char[kWavChunkBufferBytes]);
      if (!buffer_) {
        errno = ENOMEM;
        *failed = true;
        return nullptr;
      }
      const size_t want = size_t(std::min<uint64_t>(kWavChunkBufferBytes, fileSize_ - at));
      const int64_t got = ReadWavBytes(fd_, buffer_.get(), want, at);
      if (got < 0) {
        *failed = true;
        length_ = 0;
        return nullptr;
      }
      start_ = at;
      length_ = size_t(got);
      if (length_ < n)  // the file shrank under us
        return nullptr;
    }
    return buffer_.get() + (at - start_);
  }

 private:
  int fd_;
  uint64_t fileSize_;
  std::unique_ptr<unsigned char[]> buffer_;
  uint64_t start_ = 0;
  size_t length_ = 0;
};

// The fmt chunk's fields into `f`; its format tag, the extensible format's real one.
uint16_t TakeFormat(const unsigned char* fmt, size_t bytes, WavFormat& f) {
  uint16_t tag = U16(fmt);
  f.channels = U16(fmt + 2);
  f.sampleRate = U32(fmt + 4);
  f.bytesPerSecond = U32(fmt + 8);
  f.blockAlign = U16(fmt + 12);
  f.bitsPerSample = U16(fmt + 14);
  // An extensible format names its real one in the first two bytes of its sub-format.
  if (tag == kFormatExtensible && bytes >= 26)
    tag = U16(fmt + 24);
  return tag;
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

int32_t FixedOfFloat(float v) {
  if (!(v == v))  // NaN
    return 0;
  const double scaled = std::nearbyint(double(v) * 2147483648.0);
  if (scaled >= 2147483647.0)
    return INT32_MAX;
  if (scaled <= -2147483648.0)
    return INT32_MIN;
  return int32_t(scaled);
}

int32_t DecodeSample(const unsigned char* p, const WavFormat& format) {
  if (!format.floatSamples)
    return DecodeSample(p, format.bitsPerSample);
  const uint32_t bits = U32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return FixedOfFloat(v);
}

void FloatsToFixed(unsigned char* p, size_t samples) {
  for (size_t i = 0; i < samples; ++i, p += 4) {
    const uint32_t bits = U32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    const uint32_t fixed = uint32_t(FixedOfFloat(v));
    p[0] = uint8_t(fixed);
    p[1] = uint8_t(fixed >> 8);
    p[2] = uint8_t(fixed >> 16);
    p[3] = uint8_t(fixed >> 24);
  }
}

double FullScale(int bits) {
  return double(uint64_t(1) << (bits - 1));
}

int OpenWavFile(const std::string& path) {
#ifdef _WIN32
  constexpr int kFlags = O_RDONLY | O_CLOEXEC;
#else
  // A FIFO or device is not waited on, and no terminal becomes the controlling one.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
#endif
  return SystemFileOps().openat(AT_FDCWD, path.c_str(), kFlags, 0);
}

int64_t ReadWavBytes(int fd, void* buffer, size_t size, uint64_t offset) {
  return TransferAll(size, [&](size_t done) {
    return SystemFileOps().pread(fd, static_cast<char*>(buffer) + done, size - done,
                                 static_cast<off_t>(offset + done));
  });
}

WavInfo ReadWavInfo(const std::string& path) {
  const int fd = OpenWavFile(path);
  if (fd < 0)
    return Failure(WavError::kCannotOpen, errno);
  WavInfo info = ReadWavInfo(fd);
  SystemFileOps().close(fd);
  return info;
}

WavInfo ReadWavInfo(int fd) {
  struct stat st {};
  if (SystemFileOps().fstat(fd, &st) != 0)
    return Failure(WavError::kCannotRead, errno);
  if (!S_ISREG(st.st_mode))
    return Failure(WavError::kNotRegularFile);
  const uint64_t fileSize = uint64_t(st.st_size);

  unsigned char riff[kRiffHeaderBytes];
  const int64_t got = ReadWavBytes(fd, riff, sizeof riff, 0);
  if (got < 0)
    return Failure(WavError::kCannotRead, errno);
  if (got < int64_t(sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return Failure(WavError::kNotWav);
  // Chunk headers are looked for up to the RIFF chunk's end and the file's, whichever comes
  // first. A RIFF size of 0 is a writer's "unknown": the file's end alone bounds the walk.
  const uint64_t riffSize = U32(riff + 4);
  const uint64_t walkEnd = riffSize == 0 ? fileSize : std::min(fileSize, 8 + riffSize);

  WavInfo info;
  WavFormat& f = info.format;
  bool haveFormat = false;
  uint16_t formatTag = 0;
  ChunkWindow window(fd, fileSize);
  bool failed = false;
  // The chunks after "WAVE": an id, a 32-bit size, the body, a pad byte after an odd size.
  for (uint64_t at = kRiffHeaderBytes, chunks = 0;; ++chunks) {
    const unsigned char* chunk = at < walkEnd ? window.At(at, kChunkHeaderBytes, &failed) : nullptr;
    if (failed)
      return Failure(WavError::kCannotRead, errno);
    if (chunk == nullptr)
      return Failure(haveFormat ? WavError::kNoData : WavError::kNoFormat);
    if (chunks == kMaxWavChunks)
      return Failure(WavError::kTooManyChunks);
    const uint64_t size = U32(chunk + 4);
    const uint64_t body = at + kChunkHeaderBytes;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16)
        return Failure(WavError::kNoFormat);
      const size_t want =
          size_t(std::min<uint64_t>({size, kFmtBytesUsed, fileSize > body ? fileSize - body : 0}));
      if (want < 16)
        return Failure(WavError::kNoFormat);
      const unsigned char* fmt = window.At(body, want, &failed);
      if (failed)
        return Failure(WavError::kCannotRead, errno);
      if (fmt == nullptr)
        return Failure(WavError::kNoFormat);
      formatTag = TakeFormat(fmt, want, f);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat)
        return Failure(WavError::kNoFormat);
      f.dataOffset = body;
      // A data chunk cut short (the file ends early) or of an unknown size (0xFFFFFFFF from a
      // writer that never came back to it): the bytes the file has.
      const uint64_t inFile = fileSize > body ? fileSize - body : 0;
      f.dataBytes = std::min(size, inFile);
      break;
    }
    at = body + size + (size & 1);
  }

  if (formatTag == kFormatFloat) {
    if (f.bitsPerSample != 32) {  // 64-bit floats are not read
      info.error = WavError::kUnsupportedFormat;
      return info;
    }
    f.floatSamples = true;
  } else if (formatTag != kFormatPcm) {
    return Failure(WavError::kNotPcm);
  }
  if (!IsSampleBits(f.bitsPerSample) || f.channels == 0 || f.sampleRate == 0 ||
      f.blockAlign != f.channels * (f.bitsPerSample / 8)) {
    info.error = WavError::kUnsupportedFormat;
    return info;
  }
  info.ok = true;
  return info;
}

}  // namespace quovel
