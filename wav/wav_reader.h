// Reading a PCM WAV file's header: the format and where the sample data lie, from any chunk
// order and layout (the program's own 46-byte header, the common 44-byte one, extra chunks);
// and the decoding of one sample. The reader returns facts: what went wrong, never words.
#pragma once

#include <cstdint>
#include <string>

#include "wav/wav_header.h"

namespace quovel {

// The format of a WAV file as its fmt chunk gives it (the fields the header writer writes),
// and where its sample data lie.
struct WavFormat : QualityFormat {
  uint64_t dataOffset = 0;  // the first byte of sample data in the file
  uint64_t dataBytes = 0;   // the data chunk's bytes that the file really holds
  // 32-bit IEEE floats (format 3, or extensible with that sub-format). The scans take them as
  // 32-bit fixed point (FloatsToFixed), so that full scale is +-1.0 either way.
  bool floatSamples = false;
  // Whole frames only: a partial last frame is not played and not drawn.
  uint64_t Frames() const { return blockAlign == 0 ? 0 : dataBytes / blockAlign; }
  double Seconds() const { return sampleRate == 0 ? 0.0 : double(Frames()) / sampleRate; }
};

// What went wrong in reading a WAV file, its header or its samples.
enum class WavError {
  kNone,
  kCannotOpen,         // open failed (systemError says why)
  kCannotRead,         // a read failed (systemError says why)
  kNotRegularFile,     // a FIFO, a device, a folder: nothing to seek in
  kNotWav,             // no "RIFF....WAVE" at the start
  kNoFormat,           // no usable fmt chunk before the data chunk
  kNoData,             // a fmt chunk, but no data chunk
  kTooManyChunks,      // more than kMaxWavChunks chunks before the data
  kNotPcm,             // a format tag other than PCM
  kUnsupportedFormat,  // PCM, but a width, channel count or block size not supported
  kFileShrank,         // the file ended before the data its header gave
  // The peak scan's own: more channels than a picture can hold, or no memory for it.
  kTooManyChannels,
  kOutOfMemory,
};

// The chunks looked at before the data chunk; a real file has a handful.
inline constexpr int kMaxWavChunks = 4096;
// The chunk headers are read this many bytes at a time.
inline constexpr size_t kWavChunkBufferBytes = 64 * 1024;

struct WavInfo {
  bool ok = false;
  WavError error = WavError::kNone;
  int systemError = 0;  // errno, for kCannotOpen and kCannotRead
  // With kUnsupportedFormat, the channels, bits and block size the header gives.
  WavFormat format;
};

// Reads the header of `path`, opened read-only and without waiting (a FIFO is refused as
// kNotRegularFile, not waited on).
WavInfo ReadWavInfo(const std::string& path);
// The same from an open descriptor (read with pread; its offset is left alone).
WavInfo ReadWavInfo(int fd);

// A sample of `bits` bits (little-endian, `bits` / 8 bytes at `p`) as a signed value around
// 0: 8-bit samples are unsigned around 128, wider ones signed.
int32_t DecodeSample(const unsigned char* p, int bits);
// A sample of `format` at `p`: DecodeSample's value, or for float samples their 32-bit fixed
// point value as FloatsToFixed gives it.
int32_t DecodeSample(const unsigned char* p, const WavFormat& format);
// Turns `samples` little-endian 32-bit floats at `p` into little-endian 32-bit integers in
// place: 1.0 is 2^31 (held at 2^31 - 1), beyond +-1.0 is held at full scale, NaN is 0.
void FloatsToFixed(unsigned char* p, size_t samples);
// The full-scale value of a sample of `bits` bits: 2^(bits-1).
double FullScale(int bits);

// Opens `path` for reading as the reader does: read-only, close-on-exec, not waiting for a
// FIFO's writer. The descriptor, or -1 with errno set.
int OpenWavFile(const std::string& path);

// Reads up to `size` bytes at `offset`, on through short and interrupted reads; the bytes
// read (fewer at the end of the file), or -1 with errno set.
int64_t ReadWavBytes(int fd, void* buffer, size_t size, uint64_t offset);

}  // namespace quovel
