// How a reading becomes a sample: readings of an N-bit converter (unsigned or signed), values
// of a stated range, the file's own range, or the sample values themselves; written as
// integer samples of the file's width or as 32-bit floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

// Whether the readings are N-bit ones to integer samples, which can be mapped in integer
// arithmetic from their digits.
constexpr bool MapsWholeReadings(const SampleMap& m) {
  return (m.reading == Reading::kUnsigned || m.reading == Reading::kSigned) && !m.floatSamples;
}

// The prepared form of a map, for one reading at a time.
// The low `bytes` bytes (1 to 4) of u, low byte first; each width written by stores of its own.
inline void PutLittleEndian(uint64_t u, int bytes, uint8_t* out) {
  switch (bytes) {
    case 2:
      out[0] = static_cast<uint8_t>(u);
      out[1] = static_cast<uint8_t>(u >> 8);
      return;
    case 1:
      out[0] = static_cast<uint8_t>(u);
      return;
    default:
      for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

class SampleMapper {
 public:
  explicit SampleMapper(const SampleMap& m);

  // Writes the sample of reading `v` (SampleBytes() bytes, little-endian; 8-bit samples
  // offset by 128) and returns whether the reading lay outside its declared range (then it
  // was clipped to it; kPlain: written as its low bits, like the whole-number reading).
  inline bool Put(double v, uint8_t* out) const;

  // Whether PutWhole() serves: N-bit readings to integer samples.
  bool MapsWholeReadings() const { return quovel::MapsWholeReadings(m_); }
  // Put() of the whole reading (negative ? -magnitude : magnitude), magnitude below 2^53, in
  // integer arithmetic throughout; only where MapsWholeReadings().
  inline bool PutWhole(uint64_t magnitude, bool negative, uint8_t* out) const;

  // The integer sample of a reading (8-bit samples without the offset), or for float
  // samples the value as a float, and whether it was clipped. For tests and Put().
  inline int64_t IntegerSample(double v, bool& clipped) const;
  inline float FloatSample(double v, bool& clipped) const;

  const SampleMap& map() const { return m_; }

 private:
  // Rounds to the nearest whole number, halves up (2.5 -> 3, -2.5 -> -2), exactly for every
  // value the mappings give (well inside +-2^52).
  static double HalfUp(double x) {
    // floor(x), by the conversion to a whole number (toward zero), exact at these sizes
    double f = static_cast<double>(static_cast<int64_t>(x));
    f = f > x ? f - 1 : f;
    return x - f >= 0.5 ? f + 1 : f;
  }
  // The reading within its declared range, and whether it lay outside.
  double Clip(double v, bool& clipped) const {
    clipped = v < low_ || v > high_;
    return v < low_ ? low_ : v > high_ ? high_ : v;
  }
  int64_t InSampleRange(int64_t s) const {
    return s < sampleMin_ ? sampleMin_ : s > sampleMax_ ? sampleMax_ : s;
  }
  // kRange, kAuto (not silent): the sample of reading r within the range.
  int64_t RangeSample(double r) const {
    return InSampleRange(static_cast<int64_t>(HalfUp((r - mid_) * scale_)));
  }
  // Writes a mapped integer sample, 8-bit ones offset by 128 (they are unsigned).
  void PutMapped(int64_t s, uint8_t* out) const {
    if (m_.sampleBits == 8)
      s += 128;
    PutLittleEndian(static_cast<uint64_t>(s), bytes_, out);
  }

  SampleMap m_;
  int bytes_;
  double low_, high_;   // the declared range of the readings
  double mid_, scale_;  // kRange, kAuto: y * 2^(B-1) = (v - mid) * scale
  double half_;
  double shift_;    // 2^(B-N) for N-bit readings that are not whole
  double unit_;     // 2^(1-N): y of an N-bit reading, per step
  int64_t offset_;  // 2^(N-1) for unsigned readings
  int64_t sampleMin_, sampleMax_;
  bool silent_;          // kAuto over a file of one value throughout
  bool rangeToInteger_;  // kRange or kAuto, not silent, to integer samples: Put()'s usual case
  // N-bit readings: their range, and the sample of reading v (clipped to it) is
  // (v - offset) * up when B >= N, else (v - offset + round) >> down.
  int64_t wholeLow_ = 0, wholeHigh_ = 0;
  int64_t up_ = 1, round_ = 0;
  int down_ = 0;
};

bool SampleMapper::PutWhole(uint64_t magnitude, bool negative, uint8_t* out) const {
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  const bool clipped = v < wholeLow_ || v > wholeHigh_;
  const int64_t d = (v < wholeLow_ ? wholeLow_ : v > wholeHigh_ ? wholeHigh_ : v) - offset_;
  PutMapped(InSampleRange(down_ == 0 ? d * up_ : (d + round_) >> down_), out);
  return clipped;
}

int64_t SampleMapper::IntegerSample(double v, bool& clipped) const {
  const double r = Clip(v, clipped);
  if (m_.reading == Reading::kPlain) {
    if (v >= 9.2e18)
      return INT64_MAX;
    if (v <= -9.2e18)
      return INT64_MIN;
    return static_cast<int64_t>(v);  // its low bits are written
  }
  int64_t s;
  if (m_.reading == Reading::kUnsigned || m_.reading == Reading::kSigned) {
    const int n = m_.readingBits;
    const int b = m_.sampleBits;
    const int64_t whole = static_cast<int64_t>(r);
    if (static_cast<double>(whole) == r) {
      // A whole reading: exact integer arithmetic.
      const int64_t d = whole - offset_;
      s = b >= n ? d * (int64_t{1} << (b - n)) : (d + (int64_t{1} << (n - b - 1))) >> (n - b);
    } else {
      s = static_cast<int64_t>(HalfUp((r - static_cast<double>(offset_)) * shift_));
    }
  } else if (silent_) {
    s = 0;
  } else {
    return RangeSample(r);
  }
  return InSampleRange(s);
}

float SampleMapper::FloatSample(double v, bool& clipped) const {
  const double r = Clip(v, clipped);
  double y;
  switch (m_.reading) {
    case Reading::kPlain:
      y = r;
      break;
    case Reading::kUnsigned:
    case Reading::kSigned:
      y = (r - static_cast<double>(offset_)) * unit_;
      break;
    default:
      y = silent_ ? 0 : (r - mid_) / half_;
      break;
  }
  y = y < -1 ? -1 : y > 1 ? 1 : y;
  return static_cast<float>(y);
}

bool SampleMapper::Put(double v, uint8_t* out) const {
  bool clipped;
  if (rangeToInteger_) {  // the usual case, with nothing else to tell apart
    PutMapped(RangeSample(Clip(v, clipped)), out);
    return clipped;
  }
  if (m_.floatSamples) {
    const float f = FloatSample(v, clipped);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<uint8_t>(bits >> (8 * i));
    return clipped;
  }
  const int64_t s = IntegerSample(v, clipped);
  if (m_.reading == Reading::kPlain)
    PutLittleEndian(static_cast<uint64_t>(s), bytes_, out);  // its low bits, as they are
  else
    PutMapped(s, out);
  return clipped;
}

}  // namespace quovel
