// How a reading becomes a sample: readings of an N-bit converter (unsigned or signed), values
// of a stated range, the file's own range, or the sample values themselves; written as
// integer samples of the file's width or as 32-bit floats.
#pragma once

#include <cstdint>

namespace quovel {

enum class Reading : uint8_t {
  kPlain,     // whole numbers whose low bits are the sample bytes
  kUnsigned,  // unsigned N-bit readings 0..2^N-1, centred on 2^(N-1)
  kSigned,    // signed N-bit readings -2^(N-1)..2^(N-1)-1
  kRange,     // values from `low` to `high`, the middle of the range silence
  kAuto,      // as kRange, with the smallest and largest values of the file
};

struct SampleMap {
  Reading reading = Reading::kPlain;
  int readingBits = 0;  // N of kUnsigned and kSigned, 1 to 32
  double low = 0;       // the range of kRange (kAuto: as found in the file)
  double high = 0;
  int sampleBits = 16;        // the file's sample width: 8 (unsigned), 16, 24 or 32
  bool floatSamples = false;  // 32-bit float samples, -1..1 full scale
  int valueBytes = 1;         // kPlain: bytes each number gives, 1 to 4
};

// Whether numbers may be decimals (a point and an exponent).
constexpr bool TakesDecimals(const SampleMap& m) {
  return m.reading != Reading::kPlain || m.floatSamples;
}

// Bytes a reading gives in the output.
constexpr int SampleBytes(const SampleMap& m) {
  if (m.reading == Reading::kPlain && !m.floatSamples)
    return m.valueBytes;
  return m.floatSamples ? 4 : m.sampleBits / 8;
}

// Whether the settings can be used: N within 1..32, a range with low below high, a sample
// width the header can name (32 for floats), a plain value width of 1 to 4.
bool IsValidMap(const SampleMap& m);

// The prepared form of a map, for one reading at a time.
class SampleMapper {
 public:
  explicit SampleMapper(const SampleMap& m);

  // Writes the sample of reading `v` (SampleBytes() bytes, little-endian; 8-bit samples
  // offset by 128) and returns whether the reading lay outside its declared range (then it
  // was clipped to it; kPlain: written as its low bits, like the whole-number reading).
  bool Put(double v, uint8_t* out) const;

  // The integer sample of a reading (8-bit samples without the offset), or for float
  // samples the value as a float, and whether it was clipped. For tests and Put().
  int64_t IntegerSample(double v, bool& clipped) const;
  float FloatSample(double v, bool& clipped) const;

 private:
  SampleMap m_;
  int bytes_;
  double low_, high_;  // the declared range of the readings
  double mid_, half_;  // kRange, kAuto
  int64_t offset_;     // 2^(N-1) for unsigned readings
  int64_t sampleMin_, sampleMax_;
  bool silent_;  // kAuto over a file of one value throughout
};

}  // namespace quovel
