/*
 * Checks the 46-byte header that MakeWavHeader builds for a quality index and a data size. The
 * expected numbers are literals, in a table and in one golden header, so a wrong formula in the
 * builder cannot repeat itself here. U32At and U16At put little-endian fields together byte by
 * byte, whatever the processor's own order. The last test takes the data size to its limit.
 */
#include "wav/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quovel {
namespace {

// The top byte is made unsigned before its shift: as a promoted int, a byte of 0x80 or more would
// reach the sign bit.
uint32_t U32At(const WavHeader& h, size_t at) {
  return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | static_cast<uint32_t>(h[at + 3]) << 24;
}
uint16_t U16At(const WavHeader& h, size_t at) {
  return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}

// The published table of the sixteen qualities, as it is printed: no number worked out.
struct TableRow {
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  uint32_t byteRate;
  uint16_t blockAlign;
};
// A row's place is its quality index, so the order matters: bits change fastest, then channels,
// then rate. Row 13 is 4 * 3 + 2 * 0 + 1: the fourth rate, mono, 16 bits.
constexpr TableRow kPublishedTable[kQualityCount] = {
    {8000, 1, 8, 8000, 1},     {8000, 1, 16, 16000, 2},  {8000, 2, 8, 16000, 2},
    {8000, 2, 16, 32000, 4},   {11025, 1, 8, 11025, 1},  {11025, 1, 16, 22050, 2},
    {11025, 2, 8, 22050, 2},   {11025, 2, 16, 44100, 4}, {22050, 1, 8, 22050, 1},
    {22050, 1, 16, 44100, 2},  {22050, 2, 8, 44100, 2},  {22050, 2, 16, 88200, 4},
    {44100, 1, 8, 44100, 1},   {44100, 1, 16, 88200, 2}, {44100, 2, 8, 88200, 2},
    {44100, 2, 16, 176400, 4},
};

// Every row's 46 bytes against the table: the fixed fields, the row's numbers, the sizes.
TEST(WavHeaderTest, EveryRowIsThePublishedOne) {
  for (int q = 0; q < kQualityCount; ++q) {
    SCOPED_TRACE(q);
    const TableRow& row = kPublishedTable[q];
    const WavHeader h = MakeWavHeader(q, 1234);
    EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes: 46 - 8 = 38 of header, plus the data.
    EXPECT_EQ(U32At(h, 4), 1234u + 38);
    EXPECT_EQ(std::memcmp(h.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32At(h, 16), 18u);
    EXPECT_EQ(U16At(h, 20), 1);
    EXPECT_EQ(U16At(h, 22), row.channels);
    EXPECT_EQ(U32At(h, 24), row.rate);
    EXPECT_EQ(U32At(h, 28), row.byteRate);
    EXPECT_EQ(U16At(h, 32), row.blockAlign);
    EXPECT_EQ(U16At(h, 34), row.bits);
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
  // The field holds the data size plus 38, so the largest that fits is 4294967295 - 38 =
  // 4294967257. One byte more would wrap it to 0.
  const WavHeader h = MakeWavHeader(0, static_cast<uint32_t>(kMaxDataSize));
  EXPECT_EQ(U32At(h, 4), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quovel
