// The output formats, the sixteen qualities among them, and the 46-byte PCM header written
// for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quovel {

// A quality index is rate index * 4 + channel index * 2 + bits index.
inline constexpr int kQualityCount = 16;
inline constexpr std::array<uint32_t, 4> kSampleRates = {8000, 11025, 22050, 44100};

struct QualityFormat {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;  // 8 (unsigned, silence 128), 16, 24 or 32 (signed)
  uint32_t bytesPerSecond = 0;
  uint16_t blockAlign = 0;  // bytes in one frame: all channels of one sample instant
};

constexpr QualityFormat MakeQualityFormat(int quality) {
  const uint32_t rate = kSampleRates[static_cast<size_t>(quality / 4)];
  const uint16_t channels = static_cast<uint16_t>(1 + (quality / 2) % 2);
  const uint16_t bits = static_cast<uint16_t>(8 + 8 * (quality % 2));
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  return {rate, channels, bits, rate * blockAlign, blockAlign};
}

constexpr std::array<QualityFormat, kQualityCount> MakeQualityTable() {
  std::array<QualityFormat, kQualityCount> table{};
  for (int q = 0; q < kQualityCount; ++q)
    table[static_cast<size_t>(q)] = MakeQualityFormat(q);
  return table;
}

inline constexpr std::array<QualityFormat, kQualityCount> kQualityTable = MakeQualityTable();

constexpr bool IsValidQuality(int quality) {
  return quality >= 0 && quality < kQualityCount;
}

// The sample widths a header may name: 8 (unsigned), 16, 24 and 32 bits.
constexpr bool IsSampleBits(uint32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Bytes per second of a format, computed in 64 bits so that a rate too large for the
// header's 32-bit field shows as such.
constexpr uint64_t ByteRateOf(uint32_t sampleRate, uint32_t channels, uint32_t bits) {
  return uint64_t{sampleRate} * channels * (bits / 8);
}

// Whether a header can name this format: a rate of at least 1, one channel or more, a width
// IsSampleBits() accepts, a frame that fits the 16-bit block-align field and a byte rate that
// fits the 32-bit one.
constexpr bool IsValidFormat(uint32_t sampleRate, uint32_t channels, uint32_t bits) {
  return sampleRate >= 1 && channels >= 1 && IsSampleBits(bits) &&
         uint64_t{channels} * (bits / 8) <= 0xFFFF &&
         ByteRateOf(sampleRate, channels, bits) <= 0xFFFFFFFFull;
}

// Any format with its derived fields; the caller has checked it with IsValidFormat().
constexpr QualityFormat MakeFormat(uint32_t sampleRate, uint16_t channels, uint16_t bits) {
  const uint16_t blockAlign = static_cast<uint16_t>(channels * (bits / 8));
  // Safe: IsValidFormat() holds the product to 32 bits.
  return {sampleRate, channels, bits, static_cast<uint32_t>(ByteRateOf(sampleRate, channels, bits)),
          blockAlign};
}

constexpr bool operator==(const QualityFormat& a, const QualityFormat& b) {
  return a.sampleRate == b.sampleRate && a.channels == b.channels &&
         a.bitsPerSample == b.bitsPerSample && a.bytesPerSecond == b.bytesPerSecond &&
         a.blockAlign == b.blockAlign;
}

// The quality index of a format that is one of the sixteen, or -1.
constexpr int QualityOf(const QualityFormat& format) {
  for (int q = 0; q < kQualityCount; ++q) {
    if (kQualityTable[static_cast<size_t>(q)] == format)
      return q;
  }
  return -1;
}

// RIFF header with an 18-byte fmt chunk (it carries the extra-format-size field, set to 0),
// so the sample data start at offset 46 rather than the more common 44.
inline constexpr size_t kWavHeaderSize = 46;
inline constexpr uint32_t kRiffSizeOverData =
    kWavHeaderSize - 8;  // "WAVE" + fmt chunk + data header

// Largest data chunk whose RIFF size (data + 38) still fits the 32-bit field.
inline constexpr uint64_t kMaxDataSize = 0xFFFFFFFFull - kRiffSizeOverData;

using WavHeader = std::array<uint8_t, kWavHeaderSize>;

// The header of a valid quality index for a data chunk of dataSize bytes (<= kMaxDataSize).
WavHeader MakeWavHeader(int quality, uint32_t dataSize);

// The header of any format (see IsValidFormat()), in the same 46-byte layout.
WavHeader MakeWavHeader(const QualityFormat& format, uint32_t dataSize);

// The header of a format whose samples may be 32-bit floats (`floatSamples`, bitsPerSample
// 32): the 46-byte layout above for integer samples in one or two channels. Float samples
// take format tag 3, and integer samples in more than two channels the extensible format
// (tag FFFE, the sample format in its sub-format, the first speaker positions in order); both carry
// a fact chunk (the frame count), which the format asks of every format other than plain PCM.
size_t WavHeaderSize(const QualityFormat& format, bool floatSamples);
std::vector<uint8_t> MakeWavHeader(const QualityFormat& format, bool floatSamples,
                                   uint32_t dataSize);

}  // namespace quovel
