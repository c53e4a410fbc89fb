#include "wav/wav_header.h"

namespace quovel {
namespace {

class HeaderWriter {
 public:
  explicit HeaderWriter(WavHeader& header) : header_(header) {}
  void Tag(const char (&text)[5]) {
    for (int i = 0; i < 4; ++i)
      header_[pos_++] = static_cast<uint8_t>(text[i]);
  }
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
  WavHeader& header_;
  size_t pos_ = 0;
};

}  // namespace

WavHeader MakeWavHeader(int quality, uint32_t dataSize) {
  return MakeWavHeader(kQualityTable[static_cast<size_t>(quality)], dataSize);
}

WavHeader MakeWavHeader(const QualityFormat& f, uint32_t dataSize) {
  WavHeader header{};
  HeaderWriter w(header);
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

}  // namespace quovel
