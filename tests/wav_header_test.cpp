#include "wav/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quovel {
namespace {

uint32_t U32At(const WavHeader& h, size_t at) {
  return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | static_cast<uint32_t>(h[at + 3]) << 24;
}
uint16_t U16At(const WavHeader& h, size_t at) {
  return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}

// Every row against the published table: rate, channels and bits by index parts.
TEST(WavHeaderTest, EverySixteenRowsFollowTheIndexParts) {
  const uint32_t rates[] = {8000, 11025, 22050, 44100};
  for (int q = 0; q < kQualityCount; ++q) {
    SCOPED_TRACE(q);
    const uint32_t rate = rates[q / 4];
    const uint16_t channels = (q & 2) ? 2 : 1;
    const uint16_t bits = (q & 1) ? 16 : 8;
    const WavHeader h = MakeWavHeader(q, 1234);
    EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32At(h, 4), 1234u + 38);
    EXPECT_EQ(std::memcmp(h.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32At(h, 16), 18u);
    EXPECT_EQ(U16At(h, 20), 1);
    EXPECT_EQ(U16At(h, 22), channels);
    EXPECT_EQ(U32At(h, 24), rate);
    EXPECT_EQ(U32At(h, 28), rate * channels * bits / 8);
    EXPECT_EQ(U16At(h, 32), channels * bits / 8);
    EXPECT_EQ(U16At(h, 34), bits);
    EXPECT_EQ(U16At(h, 36), 0);
    EXPECT_EQ(std::memcmp(h.data() + 38, "data", 4), 0);
    EXPECT_EQ(U32At(h, 42), 1234u);
  }
}

TEST(WavHeaderTest, GoldenHeaderOfQuality13) {
  const uint8_t golden[46] = {
      'R',  'I',  'F',  'F',  0xF6, 0x07, 0x00, 0x00,                          // 2000 + 38
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  0x12, 0x00, 0x00, 0x00,  // fmt size 18
      0x01, 0x00,                                                              // PCM
      0x01, 0x00,                                                              // mono
      0x44, 0xAC, 0x00, 0x00,                                                  // 44100
      0x88, 0x58, 0x01, 0x00,                                                  // 88200
      0x02, 0x00,                                                              // block align
      0x10, 0x00,                                                              // 16 bits
      0x00, 0x00,                                                              // no extra bytes
      'd',  'a',  't',  'a',  0xD0, 0x07, 0x00, 0x00,                          // 2000
  };
  const WavHeader h = MakeWavHeader(13, 2000);
  EXPECT_EQ(std::memcmp(h.data(), golden, sizeof golden), 0);
}

TEST(WavHeaderTest, LargestDataSizeFillsTheRiffField) {
  const WavHeader h = MakeWavHeader(0, static_cast<uint32_t>(kMaxDataSize));
  EXPECT_EQ(U32At(h, 4), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quovel
