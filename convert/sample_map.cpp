#include "convert/sample_map.h"

#include <cmath>
#include <cstring>

namespace quovel {
namespace {

// Rounds to the nearest whole number, halves up (2.5 -> 3, -2.5 -> -2), exactly for every
// value the mappings give (well inside +-2^52).
double HalfUp(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

int64_t ToInt64(double v) {
  if (v >= 9.2e18)
    return INT64_MAX;
  if (v <= -9.2e18)
    return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

bool IsValidMap(const SampleMap& m) {
  const bool sampleOk = m.floatSamples ? m.sampleBits == 32
                                       : (m.sampleBits == 8 || m.sampleBits == 16 ||
                                          m.sampleBits == 24 || m.sampleBits == 32);
  if (!sampleOk)
    return false;
  switch (m.reading) {
    case Reading::kPlain:
      return m.floatSamples || (m.valueBytes >= 1 && m.valueBytes <= 4);
    case Reading::kUnsigned:
    case Reading::kSigned:
      return m.readingBits >= 1 && m.readingBits <= 32;
    case Reading::kRange:
      return std::isfinite(m.low) && std::isfinite(m.high) && m.low < m.high;
    case Reading::kAuto:
      return std::isfinite(m.low) && std::isfinite(m.high) && m.low <= m.high;
  }
  return false;
}

SampleMapper::SampleMapper(const SampleMap& m)
    : m_(m),
      bytes_(SampleBytes(m)),
      low_(m.low),
      high_(m.high),
      mid_(0),
      half_(1),
      offset_(0),
      sampleMin_(-(int64_t{1} << (m.sampleBits - 1))),
      sampleMax_((int64_t{1} << (m.sampleBits - 1)) - 1),
      silent_(false) {
  const int n = m.readingBits;
  switch (m.reading) {
    case Reading::kPlain:
      if (m.floatSamples) {
        low_ = -1;
        high_ = 1;
      } else {
        const int bits = 8 * m.valueBytes;
        low_ = -std::ldexp(1.0, bits - 1);
        high_ = std::ldexp(1.0, bits) - 1;
      }
      break;
    case Reading::kUnsigned:
      offset_ = int64_t{1} << (n - 1);
      low_ = 0;
      high_ = std::ldexp(1.0, n) - 1;
      break;
    case Reading::kSigned:
      low_ = -std::ldexp(1.0, n - 1);
      high_ = std::ldexp(1.0, n - 1) - 1;
      break;
    case Reading::kRange:
    case Reading::kAuto:
      mid_ = (m.low + m.high) / 2;
      half_ = (m.high - m.low) / 2;
      silent_ = !(half_ > 0);
      break;
  }
}

int64_t SampleMapper::IntegerSample(double v, bool& clipped) const {
  clipped = v < low_ || v > high_;
  if (m_.reading == Reading::kPlain)
    return ToInt64(v);  // its low bits are written
  const double r = v < low_ ? low_ : v > high_ ? high_ : v;
  int64_t s;
  if (m_.reading == Reading::kUnsigned || m_.reading == Reading::kSigned) {
    const int n = m_.readingBits;
    const int b = m_.sampleBits;
    if (r == std::floor(r)) {
      // A whole reading: exact integer arithmetic.
      const int64_t d = static_cast<int64_t>(r) - offset_;
      s = b >= n ? d * (int64_t{1} << (b - n)) : (d + (int64_t{1} << (n - b - 1))) >> (n - b);
    } else {
      s = static_cast<int64_t>(HalfUp(std::ldexp(r - static_cast<double>(offset_), b - n)));
    }
  } else if (silent_) {
    s = 0;
  } else {
    const double y = (r - mid_) / half_;
    s = static_cast<int64_t>(HalfUp(std::ldexp(y, m_.sampleBits - 1)));
  }
  return s < sampleMin_ ? sampleMin_ : s > sampleMax_ ? sampleMax_ : s;
}

float SampleMapper::FloatSample(double v, bool& clipped) const {
  clipped = v < low_ || v > high_;
  const double r = v < low_ ? low_ : v > high_ ? high_ : v;
  double y;
  switch (m_.reading) {
    case Reading::kPlain:
      y = r;
      break;
    case Reading::kUnsigned:
    case Reading::kSigned:
      y = std::ldexp(r - static_cast<double>(offset_), 1 - m_.readingBits);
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
  if (m_.floatSamples) {
    const float f = FloatSample(v, clipped);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<uint8_t>(bits >> (8 * i));
    return clipped;
  }
  int64_t s = IntegerSample(v, clipped);
  if (m_.reading != Reading::kPlain && m_.sampleBits == 8)
    s += 128;  // 8-bit samples are unsigned
  const uint64_t u = static_cast<uint64_t>(s);
  for (int i = 0; i < bytes_; ++i)
    out[i] = static_cast<uint8_t>(u >> (8 * i));
  return clipped;
}

}  // namespace quovel
