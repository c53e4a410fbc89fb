#include "wav/wav_header.h"

namespace quovel {
namespace {

template <class Bytes>
class HeaderWriter {
 public:
  explicit HeaderWriter(Bytes& header) : header_(header) {}
  void Tag(const char (&text)[5]) {
    for (int i = 0; i < 4; ++i)
      header_[pos_++] = static_cast<uint8_t>(text[i]);
  }
  void U8(uint8_t v) { header_[pos_++] = v; }
  void U16(uint16_t v) {
    header_[pos_++] = static_cast<uint8_t>(v);
    header_[pos_++] = static_cast<uint8_t>(v >> 8);
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  size_t Written() const { return pos_; }

 private:
  Bytes& header_;
  size_t pos_ = 0;
};

}  // namespace

WavHeader MakeWavHeader(int quality, uint32_t dataSize) {
  return MakeWavHeader(kQualityTable[static_cast<size_t>(quality)], dataSize);
}

WavHeader MakeWavHeader(const QualityFormat& f, uint32_t dataSize) {
  WavHeader header{};
  HeaderWriter<WavHeader> w(header);
  w.Tag("RIFF");
  w.U32(dataSize + kRiffSizeOverData);  // file length less the 8 bytes of "RIFF" and this field
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(18);  // fmt chunk: 16 bytes of PCM fields + the 2-byte extra-size field
  w.U16(1);   // PCM
  w.U16(f.channels);
  w.U32(f.sampleRate);
  w.U32(f.bytesPerSecond);
  w.U16(f.blockAlign);
  w.U16(f.bitsPerSample);
  w.U16(0);  // no extra format bytes
  w.Tag("data");
  w.U32(dataSize);
  return header;
}

namespace {

// Integer samples in more than two channels take the extensible format, as the format asks
// (sox, ffprobe, libsndfile and scipy read it). Float samples keep tag 3 at any channel
// count: the same readers take it without a word, while sox warns about an extensible fmt
// chunk whose sub-format is float.
bool Extensible(const QualityFormat& f, bool floatSamples) {
  return f.channels > 2 && !floatSamples;
}

}  // namespace

size_t WavHeaderSize(const QualityFormat& f, bool floatSamples) {
  const bool extensible = Extensible(f, floatSamples);
  if (!floatSamples && !extensible)
    return kWavHeaderSize;
  // RIFF + WAVE, the fmt chunk (18 or 40 bytes), a fact chunk, the data header.
  return 12 + 8 + (extensible ? 40 : 18) + 12 + 8;
}

std::vector<uint8_t> MakeWavHeader(const QualityFormat& f, bool floatSamples, uint32_t dataSize) {
  const bool extensible = Extensible(f, floatSamples);
  if (!floatSamples && !extensible) {
    const WavHeader plain = MakeWavHeader(f, dataSize);
    return std::vector<uint8_t>(plain.begin(), plain.end());
  }
  const size_t size = WavHeaderSize(f, floatSamples);
  std::vector<uint8_t> header(size);
  HeaderWriter<std::vector<uint8_t>> w(header);
  const uint16_t tag = floatSamples ? 3 : 1;
  w.Tag("RIFF");
  w.U32(dataSize + static_cast<uint32_t>(size - 8));
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(extensible ? 40 : 18);
  w.U16(extensible ? 0xFFFE : tag);
  w.U16(f.channels);
  w.U32(f.sampleRate);
  w.U32(f.bytesPerSecond);
  w.U16(f.blockAlign);
  w.U16(f.bitsPerSample);
  if (extensible) {
    w.U16(22);
    w.U16(f.bitsPerSample);  // valid bits
    // The first speaker positions in their order, one a channel, as readers expect of a
    // mask (libsndfile calls a zero one a fault).
    w.U32(f.channels >= 18 ? 0x3FFFFu : (1u << f.channels) - 1);
    // The sub-format: the tag, then the fixed tail of the format GUIDs.
    w.U16(tag);
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (uint8_t b : kGuidTail)
      w.U8(b);
  } else {
    w.U16(0);
  }
  // The frame count, which the format asks of every format but plain PCM (libsndfile says
  // so where it is missing).
  w.Tag("fact");
  w.U32(4);
  w.U32(f.blockAlign ? dataSize / f.blockAlign : 0);
  w.Tag("data");
  w.U32(dataSize);
  return header;
}

}  // namespace quovel
