// The sixteen output qualities and the 46-byte PCM header written for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quovel {

// A quality index is rate index * 4 + channel index * 2 + bits index.
inline constexpr int kQualityCount = 16;
inline constexpr std::array<uint32_t, 4> kSampleRates = {8000, 11025, 22050, 44100};

struct QualityFormat {
  uint32_t sampleRate;
  uint16_t channels;
  uint16_t bitsPerSample;
  uint32_t bytesPerSecond;
  uint16_t blockAlign;  // bytes in one frame: all channels of one sample instant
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

}  // namespace quovel
