/*
 * Checks a map's settings and prepares the constants SampleMapper's inline methods apply to each
 * reading. The constructor validates nothing, so IsValidMap() has to pass first: the shifts need
 * widths of 1 to 32. The range set here decides which readings count as clipped.
 */
#include "convert/sample_map.h"

#include <cmath>
#include <cstring>

namespace quovel {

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
      // Equal ends pass here, unlike kRange: a single repeated value maps to silence.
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
      scale_(0),
      half_(1),
      shift_(std::ldexp(1.0, m.sampleBits - m.readingBits)),
      unit_(std::ldexp(1.0, 1 - m.readingBits)),
      offset_(0),
      sampleMin_(-(int64_t{1} << (m.sampleBits - 1))),
      sampleMax_((int64_t{1} << (m.sampleBits - 1)) - 1),
      silent_(false),
      rangeToInteger_(false) {
  const int n = m.readingBits;
  switch (m.reading) {
    case Reading::kPlain:
      if (m.floatSamples) {
        low_ = -1;
        high_ = 1;
      } else {
        const int bits = 8 * m.valueBytes;
        // Covers signed and unsigned values alike: one byte takes -128 to 255.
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
      // For -5 to 5 at 16 bits the scale is 6553.6; reading 5 gives 32768, which InSampleRange()
      // lowers to 32767.
      scale_ = silent_ ? 0 : std::ldexp(1.0, m.sampleBits - 1) / half_;
      break;
  }
  rangeToInteger_ =
      (m.reading == Reading::kRange || m.reading == Reading::kAuto) && !silent_ && !m.floatSamples;
  if (m.reading == Reading::kUnsigned || m.reading == Reading::kSigned) {
    wholeLow_ = static_cast<int64_t>(low_);
    wholeHigh_ = static_cast<int64_t>(high_);
    const int b = m.sampleBits;
    // Equal widths must go this way, since the other branch would shift by -1.
    if (b >= n) {
      up_ = int64_t{1} << (b - n);
    } else {
      // From 12 to 8 bits, down_ is 4 and round_ is 8: 24 gives 32 >> 4 = 2, so halves round up.
      down_ = n - b;
      round_ = int64_t{1} << (n - b - 1);
    }
  }
}

}  // namespace quovel
