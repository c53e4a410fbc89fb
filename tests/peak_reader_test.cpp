// The peak reader against a direct computation over the same samples: widths, channel counts,
// header layouts, partial frames, buffers smaller than the file or than a frame; the header's
// errors; progress and cancelling.
#include "frontend/preview/peak_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frontend/messages/wav_messages.h"
#include "tests/test_files.h"
#include "tests/wav_bytes.h"
#include "wav/wav_header.h"

namespace quovel {
namespace {

using namespace std::string_literals;

using testing::Layout;
using testing::WavBytes;

// A scratch folder for the test's WAV files. Write returns the full path, which is what the
// readers take.
class TempDir {
 public:
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = dir_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }

 private:
  testing::ScratchDir dir_;
};

// A sample by the definition: its bytes put together by hand, 8-bit ones taken from 128.
int64_t SampleAt(const std::string& data, int bits, size_t index) {
  // `index` counts samples, not frames: channel ch of frame f is at f * channels + ch.
  const size_t bytes = size_t(bits / 8);
  const auto* s = reinterpret_cast<const unsigned char*>(data.data()) + index * bytes;
  // 64 bits hold an unsigned 32-bit value before the sign is put right below.
  int64_t v = 0;
  // The low byte comes first, so byte b is shifted by 8 * b bits.
  for (size_t b = 0; b < bytes; ++b)
    v |= int64_t(s[b]) << (8 * b);
  // 8-bit samples are unsigned around 128: 0 becomes -128 and 255 becomes 127. Wider ones are
  // two's complement: the bytes 00 80 give 32768, which is not below 2^15, so 65536 is taken off
  // and -32768 remains.
  if (bits == 8)
    v -= 128;
  else if (v >= int64_t(1) << (bits - 1))
    v -= int64_t(1) << bits;
  return v;
}

// The extremes of channel `ch` over frames [first, last), as fractions of full scale.
PeakColumn DirectExtremes(const std::string& data, int channels, int bits, int ch, uint64_t first,
                          uint64_t last) {
  // The starting values are replaced by the first sample. The range must not be empty, or they
  // would be returned as they are; both callers pass ranges with first < last.
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (uint64_t f = first; f < last; ++f) {
    const int64_t v = SampleAt(data, bits, size_t(f * channels + ch));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Full scale is 2^(bits - 1), so the lowest sample gives exactly -1 and the highest stays just
  // below 1: 32767 / 32768 for 16 bits. The division is done in double and narrowed afterwards,
  // and the tests compare the floats for equality.
  const double full = double(int64_t(1) << (bits - 1));
  return {float(lo / full), float(hi / full)};
}

// The peaks by the definition: every sample decoded on its own, each column's frames
// c * F / C up to (c + 1) * F / C.
std::vector<std::vector<PeakColumn>> DirectPeaks(const std::string& data, int channels, int bits,
                                                 size_t columns) {
  const size_t bytes = size_t(bits / 8);
  // The division drops a partial last frame: 2003 bytes of 16-bit stereo are 500 frames.
  const uint64_t frames = data.size() / (bytes * channels);
  // With no more columns than frames, no column is empty. With no frames there are no columns, so
  // the loop below never divides by zero.
  columns = size_t(std::min<uint64_t>(columns, frames));
  std::vector<std::vector<PeakColumn>> peaks(size_t(channels), std::vector<PeakColumn>{});
  for (auto& lane : peaks)
    lane.resize(columns);
  for (size_t c = 0; c < columns; ++c) {
    // The end of one column is the start of the next, so no frame is missed or counted twice. With
    // 10007 frames in 333 columns, the first takes frames 0 to 29 and the last 9976 to 10006,
    // which is 30 and 31 frames.
    const uint64_t first = c * frames / columns, last = (c + 1) * frames / columns;
    for (int ch = 0; ch < channels; ++ch)
      peaks[size_t(ch)][c] = DirectExtremes(data, channels, bits, ch, first, last);
  }
  return peaks;
}

// The same with a column for every `block` frames, the last one the rest.
std::vector<std::vector<PeakColumn>> DirectBlocks(const std::string& data, int channels, int bits,
                                                  uint64_t block) {
  const uint64_t frames = data.size() / (size_t(bits / 8) * channels);
  // The braces make one empty lane for each channel: a size_t does not convert to an inner vector
  // implicitly, so the constructor that takes a count is chosen.
  std::vector<std::vector<PeakColumn>> peaks{size_t(channels)};
  // For 1000 frames in blocks of 256 this gives four columns, the last over the 232 frames from
  // 768.
  for (uint64_t first = 0; first < frames; first += block) {
    for (int ch = 0; ch < channels; ++ch)
      peaks[size_t(ch)].push_back(
          DirectExtremes(data, channels, bits, ch, first, std::min(frames, first + block)));
  }
  return peaks;
}

// The same seed gives the same bytes, so a mismatch can be repeated.
std::string RandomData(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data)
    c = char(random() & 0xFF);
  return data;
}

// One file to write and one way to read it. Both parameterized tests below run on each row.
struct PeakCase {
  const char* name;
  uint16_t bits;
  uint16_t channels;
  size_t frames;
  size_t extraBytes;  // a partial frame after the last whole one
  // The number asked for; the result has fewer when the file has fewer frames.
  size_t columns;
  // The reader's buffer, which may be smaller than one frame.
  size_t bufferBytes;
  // The default lets the rows that do not test the header leave it out.
  Layout layout = Layout::kProgram;
};

// The names become test names, so they hold only letters, digits and underscores. Some buffers do
// not end on a frame: 4099 bytes hold 1024 frames of 4 bytes and 3 bytes of the next, and a buffer
// of 1 byte cannot hold even one sample of 16 bits.
const PeakCase kPeakCases[] = {
    {"8bit_mono", 8, 1, 1000, 0, 100, 1 << 20},
    {"8bit_stereo", 8, 2, 4001, 0, 640, 1 << 20},
    {"16bit_mono", 16, 1, 9999, 0, 512, 1 << 20},
    {"16bit_stereo", 16, 2, 10007, 0, 333, 1 << 20},
    {"16bit_stereo_partial_last_frame", 16, 2, 500, 3, 50, 1 << 20},
    {"8bit_stereo_partial_last_frame", 8, 2, 77, 1, 7, 1 << 20},
    {"empty_data_chunk", 16, 1, 0, 0, 100, 1 << 20},
    {"only_a_partial_frame", 16, 2, 0, 3, 100, 1 << 20},
    {"larger_than_its_buffer", 16, 2, 100003, 0, 777, 1000},
    {"buffer_not_a_whole_number_of_frames", 16, 2, 20011, 2, 91, 4099},
    {"buffer_smaller_than_a_frame", 16, 2, 513, 0, 13, 1},
    {"one_column", 8, 1, 70000, 0, 1, 4096},
    {"fewer_frames_than_columns", 8, 1, 10, 0, 100, 1 << 20},
    {"as_many_columns_as_frames", 16, 1, 300, 0, 300, 64},
    {"plain_44_byte_header", 16, 2, 3000, 0, 128, 1 << 20, Layout::kPlain},
    {"extra_chunk_before_the_data", 8, 1, 3000, 0, 128, 1 << 20, Layout::kExtraChunk},
    {"24bit_stereo", 24, 2, 5000, 2, 99, 999},
    {"32bit_mono", 32, 1, 5000, 0, 99, 1 << 20},
    {"16bit_8_channels", 16, 8, 3001, 0, 60, 1000},
    {"16bit_3_channels", 16, 3, 3001, 5, 60, 1000},
};

class PeakReaderTest : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakReaderTest, MatchesTheDirectComputation) {
  const PeakCase& c = GetParam();
  TempDir dir;
  // The bytes of one frame, a sample for each channel.
  const size_t block = size_t(c.channels) * c.bits / 8;
  const std::string data = RandomData(c.frames * block + c.extraBytes, unsigned(c.frames));
  const std::string path = dir.Write("in.wav", WavBytes(c.layout, 8000, c.channels, c.bits, data));

  const WavInfo info = ReadWavInfo(path);
  ASSERT_TRUE(info.ok) << DescribeWavError(info.error, info.systemError, info.format);
  EXPECT_EQ(info.format.channels, c.channels);
  EXPECT_EQ(info.format.bitsPerSample, c.bits);
  EXPECT_EQ(info.format.sampleRate, 8000u);
  // The size in bytes includes a partial last frame, while Frames() below leaves it out: 2003
  // bytes against 500 frames.
  EXPECT_EQ(info.format.dataBytes, data.size());
  EXPECT_EQ(info.format.Frames(), c.frames);

  PeakOptions options;
  options.bufferBytes = c.bufferBytes;
  const PeakResult result = ReadPeaks(path, c.columns, options);
  ASSERT_EQ(result.status, PeakResult::Status::kOk)
      << DescribeWavError(result.error, result.systemError, result.format);
  // The expected peaks come from the whole frames alone, so the extra bytes must not affect the
  // last column.
  const auto expected =
      DirectPeaks(data.substr(0, c.frames * block), c.channels, c.bits, c.columns);
  EXPECT_EQ(result.columns, std::min(c.columns, c.frames));
  // There is a lane for each channel even when the file has no frames; the lanes are then empty.
  ASSERT_EQ(result.peaks.size(), size_t(c.channels));
  for (size_t ch = 0; ch < result.peaks.size(); ++ch) {
    ASSERT_EQ(result.peaks[ch].size(), expected[ch].size());
    for (size_t col = 0; col < expected[ch].size(); ++col) {
      // The floats must be equal, not close. ASSERT ends the case at the first mismatch instead of
      // printing one for each column.
      ASSERT_EQ(result.peaks[ch][col], expected[ch][col]) << "channel " << ch << " column " << col;
    }
  }
}

// The peaks at every scale, each level against the samples themselves (not against the level
// below it); then a range in the middle, and the raw samples of a range.
TEST_P(PeakReaderTest, PyramidAndRangesMatchTheDirectComputation) {
  const PeakCase& c = GetParam();
  TempDir dir;
  const size_t block = size_t(c.channels) * c.bits / 8;
  // The seed differs by one from the test above, so the same row is checked on other data.
  const std::string data = RandomData(c.frames * block + c.extraBytes, unsigned(c.frames) + 1);
  const std::string whole = data.substr(0, c.frames * block);
  const std::string path = dir.Write("in.wav", WavBytes(c.layout, 8000, c.channels, c.bits, data));
  const WavInfo info = ReadWavInfo(path);
  ASSERT_TRUE(info.ok);

  PeakOptions options;
  options.bufferBytes = c.bufferBytes;
  const PeakPyramid pyramid = ReadPeakPyramid(path, options);
  ASSERT_EQ(pyramid.status, PeakResult::Status::kOk)
      << DescribeWavError(pyramid.error, pyramid.systemError, pyramid.format);
  // A file without a whole frame has no levels at all, rather than one empty level, and is still
  // read successfully.
  if (c.frames == 0) {
    EXPECT_TRUE(pyramid.levels.empty());
  } else {
    ASSERT_FALSE(pyramid.levels.empty());
    // The levels run from the finest to the coarsest.
    EXPECT_EQ(pyramid.levels.front().blockFrames, kPyramidBaseFrames);
    EXPECT_EQ(pyramid.levels.back().Columns(), 1u);  // the whole file
    uint64_t blockFrames = kPyramidBaseFrames;
    // A column of one level covers four of the level below, so level k has blocks of
    // kPyramidBaseFrames * 4^k frames.
    for (size_t k = 0; k < pyramid.levels.size(); ++k, blockFrames *= 4) {
      const PeakLevel& level = pyramid.levels[k];
      EXPECT_EQ(level.blockFrames, blockFrames) << "level " << k;
      EXPECT_EQ(level.peaks, DirectBlocks(whole, c.channels, c.bits, blockFrames)) << "level " << k;
    }
  }

  // The two range readers take an open descriptor, which this test closes at the end.
  const int fd = OpenWavFile(path);
  ASSERT_GE(fd, 0);
  // For 1000 frames this is 501 frames from frame 333. For an empty file it asks for one frame
  // from 0, which is past the end.
  const uint64_t first = c.frames / 3, count = c.frames / 2 + 1;
  // The frames that really exist in the range: 0 for the empty file.
  const uint64_t taken = std::min<uint64_t>(count, c.frames - first);
  // Frame 0 of `part` is frame `first` of the file, so the direct computation needs no offset.
  const std::string part = whole.substr(size_t(first * block), size_t(taken * block));
  // The count is passed uncut, so it is the reader that has to stop at the end of the data.
  const PeakResult range = ReadPeakRange(fd, info.format, first, count, c.columns, options);
  EXPECT_EQ(range.status, PeakResult::Status::kOk);
  EXPECT_EQ(range.format.dataOffset, info.format.dataOffset);
  EXPECT_EQ(range.columns, std::min<uint64_t>(c.columns, taken));
  // The columns divide the range, not the file: their bounds are computed from the frames taken.
  EXPECT_EQ(range.peaks, DirectPeaks(part, c.channels, c.bits, c.columns));

  std::vector<int32_t> samples;
  ASSERT_TRUE(ReadFrameSamples(fd, info.format, first, count, samples));
  // The samples of all channels follow one another frame by frame, as whole numbers and not as
  // fractions of full scale.
  ASSERT_EQ(samples.size(), taken * c.channels);
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(samples[i], SampleAt(part, c.bits, i)) << "sample " << i;
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeakReaderTest, ::testing::ValuesIn(kPeakCases),
                         [](const ::testing::TestParamInfo<PeakCase>& info) {
                           return std::string(info.param.name);
                         });

// The program's own files: full scale both ways and silence, in both widths.
TEST(PeakReader, FullScaleAndSilenceOfTheProgramsFiles) {
  TempDir dir;
  for (const int quality : {0, 1, 2, 3}) {  // 8000 Hz: 8/16 bit, mono/stereo
    // The quality number is the index into the table.
    const QualityFormat& f = kQualityTable[size_t(quality)];
    std::string data;
    // `i` counts samples, so i / f.channels is the frame. Even frames hold the highest value and
    // odd ones the lowest, the same in all channels. The 16-bit strings are given their length
    // because "\x00\x80" starts with a zero byte, which would otherwise end it.
    for (int i = 0; i < 100 * f.channels; ++i) {
      if (f.bitsPerSample == 8)
        data += char(i / f.channels % 2 ? 0 : 255);
      else
        data += i / f.channels % 2 ? std::string("\x00\x80", 2) : std::string("\xFF\x7F", 2);
    }
    // Silence is 128 in 8 bits and zero in 16 bits. Both strings make 50 frames.
    const std::string silence = f.bitsPerSample == 8 ? std::string(50 * f.channels, char(128))
                                                     : std::string(100 * f.channels, '\0');
    const std::string body = data + silence;
    // The header carries the size of the data, so the body has to be complete before it is made.
    const WavHeader h = MakeWavHeader(quality, uint32_t(body.size()));
    const std::string path =
        dir.Write(std::to_string(quality) + "q.wav",
                  std::string(reinterpret_cast<const char*>(h.data()), h.size()) + body);
    // With as many columns as frames, each column is a single frame, and its lowest and highest
    // values are equal.
    const PeakResult r = ReadPeaks(path, 150);  // 100 square frames, then 50 of silence
    ASSERT_EQ(r.status, PeakResult::Status::kOk)
        << DescribeWavError(r.error, r.systemError, r.format);
    ASSERT_EQ(r.columns, 150u);
    // The highest sample does not reach 1: it is 127/128 in 8 bits. The lowest gives exactly -1,
    // as the second column shows.
    const float top = f.bitsPerSample == 8 ? 127 / 128.f : 32767 / 32768.f;
    for (size_t ch = 0; ch < f.channels; ++ch) {
      EXPECT_EQ(r.peaks[ch][0], (PeakColumn{top, top})) << quality;
      EXPECT_EQ(r.peaks[ch][1], (PeakColumn{-1, -1})) << quality;
      EXPECT_EQ(r.peaks[ch][149], (PeakColumn{0, 0})) << quality;
    }
  }
}

TEST(PeakReader, DataChunkLongerThanTheFileGivesWhatTheFileHolds) {
  TempDir dir;
  // An odd number of bytes: 500 samples of 16 bits and one byte over.
  const std::string data = RandomData(1001, 7);
  // Both sizes exceed the data, and the second is the largest that the header's 32-bit field can
  // hold.
  for (const int64_t declared : {int64_t(5000), int64_t(0xFFFFFFFF)}) {
    const std::string path =
        dir.Write("cut.wav", WavBytes(Layout::kProgram, 11025, 1, 16, data, declared));
    const WavInfo info = ReadWavInfo(path);
    ASSERT_TRUE(info.ok) << DescribeWavError(info.error, info.systemError, info.format);
    // The size comes from what the file holds after its header, not from the declared number.
    EXPECT_EQ(info.format.dataBytes, 1001u);
    EXPECT_EQ(info.format.Frames(), 500u);
    const PeakResult r = ReadPeaks(path, 10);
    ASSERT_EQ(r.status, PeakResult::Status::kOk);
    EXPECT_EQ(r.peaks[0], DirectPeaks(data.substr(0, 1000), 1, 16, 10)[0]);
  }
}

struct HeaderErrorCase {
  const char* name;
  // A std::string and not a pointer, because the headers contain zero bytes.
  std::string bytes;
  const char* error;
};

// Works on a copy, so the good header stays usable for the other cases. The tag is at byte 20,
// after the 12 bytes of the RIFF header and the 8 that open the fmt chunk, low byte first. This
// needs fmt to be the first chunk.
std::string WithFormatTag(std::string bytes, uint16_t tag) {
  bytes[20] = char(tag & 0xFF);
  bytes[21] = char(tag >> 8);
  return bytes;
}
// The frame size stands 12 bytes into the fmt chunk's contents, so at byte 32.
std::string WithBlockAlign(std::string bytes, uint16_t block) {
  bytes[32] = char(block & 0xFF);
  bytes[33] = char(block >> 8);
  return bytes;
}

TEST(PeakReader, HeaderErrors) {
  const std::string good = WavBytes(Layout::kProgram, 8000, 2, 16, std::string(40, '\0'));
  // The s suffix keeps the bytes after the first zero, where a plain literal would be cut. Tag 2
  // is refused as not PCM, whereas tag 3 with 16 bits gets the message about an unsupported shape.
  // Two channels of 16 bits need a block of 4, so a block of 3 contradicts the rest of the header.
  const HeaderErrorCase cases[] = {
      {"empty file", "", "это не файл WAV"},
      {"text", "128 130 127\n", "это не файл WAV"},
      {"RIFF of another kind", "RIFF\x04\0\0\0AVI "s, "это не файл WAV"},
      {"no chunks", good.substr(0, 12), "в файле WAV нет описания формата"},
      {"fmt without data", good.substr(0, 38), "в файле WAV нет звуковых данных"},
      {"data before fmt", "RIFF\x0c\0\0\0WAVEdata\0\0\0\0"s, "в файле WAV нет описания формата"},
      {"short fmt chunk", "RIFF\x14\0\0\0WAVEfmt \x04\0\0\0\x01\0\x01\0"s,
       "в файле WAV нет описания формата"},
      {"ADPCM", WithFormatTag(good, 2), "формат файла WAV не PCM"},
      {"16-bit floats", WithFormatTag(good, 3), "неподдерживаемый формат: 2 кан., 16 бит, блок 4"},
      {"block align off", WithBlockAlign(good, 3),
       "неподдерживаемый формат: 2 кан., 16 бит, блок 3"},
  };
  TempDir dir;
  for (const HeaderErrorCase& c : cases) {
    const WavInfo info = ReadWavInfo(dir.Write("bad.wav", c.bytes));
    EXPECT_FALSE(info.ok) << c.name;
    EXPECT_EQ(DescribeWavError(info.error, info.systemError, info.format), c.error) << c.name;
    // ReadPeaks must refuse the file for the same reason as ReadWavInfo, since it reads the header
    // itself here.
    const PeakResult r = ReadPeaks(dir.Write("bad.wav", c.bytes), 10);
    EXPECT_EQ(r.status, PeakResult::Status::kFailed) << c.name;
    EXPECT_EQ(DescribeWavError(r.error, r.systemError, r.format), c.error) << c.name;
  }
  // A file that cannot be opened has the system's reason added to the message.
  const WavInfo missing = ReadWavInfo("/nonexistent/quovel.wav");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(DescribeWavError(missing.error, missing.systemError),
            "не удалось открыть файл: No such file or directory");
}

// The picture's memory is bounded whatever the header claims: a channel count beyond the
// bound is refused with its reason, and at the bound the columns shrink to what the memory
// holds.
TEST(PeakReader, ChannelsAndPeakMemoryAreBounded) {
  TempDir dir;
  struct Case {
    uint16_t channels;
    size_t frames;
    size_t columns;
    PeakResult::Status status;
    size_t columnsGiven;
  } cases[] = {
      {65535, 3, 8192, PeakResult::Status::kFailed, 0},
      {kMaxPeakChannels + 1, 3, 8192, PeakResult::Status::kFailed, 0},
      {kMaxPeakChannels, 10000, 100000, PeakResult::Status::kOk,
       kMaxPeakBytes / (kMaxPeakChannels * sizeof(PeakColumn))},
      {8, 100, 100000, PeakResult::Status::kOk, 100},
  };
  for (const Case& c : cases) {
    // At 8 bits a sample is one byte, so channels times frames is the size of the data.
    const std::string data = RandomData(size_t(c.channels) * c.frames, c.channels);
    const std::string path =
        dir.Write("wide.wav", WavBytes(Layout::kPlain, 8000, c.channels, 8, data));
    const WavInfo info = ReadWavInfo(path);
    // Reading the header accepts even 65535 channels; the bound belongs to the peaks.
    ASSERT_TRUE(info.ok) << c.channels;
    const PeakResult r = ReadPeaks(path, info.format, c.columns);
    ASSERT_EQ(r.status, c.status) << c.channels;
    // Eight channels with 100 frames get 100 columns, limited by the frames. At the channel bound
    // the memory is the limit: kMaxPeakBytes divided by what one column of all channels takes.
    EXPECT_EQ(r.columns, c.columnsGiven) << c.channels;
    if (c.status == PeakResult::Status::kFailed) {
      // The bound is passed along so that the message can name it.
      EXPECT_EQ(DescribeWavError(r.error, r.systemError, r.format, kMaxPeakChannels),
                "слишком много каналов для формы волны: " + std::to_string(c.channels) +
                    " (не больше 256)");
      EXPECT_TRUE(r.peaks.empty());
    } else {
      ASSERT_EQ(r.peaks.size(), c.channels);
      // The expected peaks use the reduced number of columns, because that number sets where each
      // column begins and ends.
      EXPECT_EQ(r.peaks.back(), DirectPeaks(data, c.channels, 8, c.columnsGiven).back());
    }
  }
}

// The peaks at every scale take at most kMaxPeakBytes however long the file, and are no
// coarser than that needs; a file of more channels than a picture holds is refused as for
// ReadPeaks.
TEST(PeakReader, PyramidStaysWithinThePeakMemory) {
  struct Case {
    uint16_t channels, bits;
    uint64_t dataBytes;
  } cases[] = {
      {1, 8, 0xFFFFFFFEu},         {2, 16, uint64_t(1) << 30},
      {2, 16, 0xFFFFFFFCu},        {256, 8, 0xFFFFFF00u},
      {256, 32, 0xFFFFFC00u},      {3, 24, 999999},
      {kMaxPeakChannels, 16, 512}, {1, 8, 1},
  };
  for (const Case& c : cases) {
    // A format filled in by hand is enough to compute the block, so sizes near 4 GiB need no file.
    WavFormat f;
    f.channels = c.channels;
    f.bitsPerSample = c.bits;
    f.blockAlign = uint16_t(c.channels * c.bits / 8);
    f.dataBytes = c.dataBytes;
    // The memory of all levels that start at `block`, rounding up at each level. For 1000 frames
    // and a block of 256 there are 4 columns and then 1, so 5 for each channel.
    const auto bytes = [&](uint64_t block) {
      uint64_t total = 0;
      for (uint64_t columns = (f.Frames() + block - 1) / block;; columns = (columns + 3) / 4) {
        total += columns * c.channels * sizeof(PeakColumn);
        // The level with one column is the last. The test also covers 0 columns, for which
        // rounding up would stay at 0 and the loop would not end.
        if (columns <= 1)
          return total;
      }
    };
    const uint64_t block = PyramidBlockFrames(f);
    EXPECT_LE(bytes(block), kMaxPeakBytes) << c.channels << " x " << c.dataBytes;
    // Either the start is the finest there is, or a start four times finer would take more than
    // half of the bound. A needlessly coarse block fails here.
    EXPECT_TRUE(block == kPyramidBaseFrames || bytes(block / 4) > kMaxPeakBytes / 2)
        << c.channels << " x " << c.dataBytes << ": " << block;
  }

  TempDir dir;
  // Three frames of 65535 channels: the refusal comes from the channel count, not from the length.
  const std::string path =
      dir.Write("wide.wav", WavBytes(Layout::kPlain, 8000, 65535, 8, RandomData(65535 * 3, 1)));
  const PeakPyramid r = ReadPeakPyramid(path);
  EXPECT_EQ(r.status, PeakResult::Status::kFailed);
  EXPECT_EQ(r.error, WavError::kTooManyChannels);
  EXPECT_TRUE(r.levels.empty());
}

// A file that shrinks after its header was read ends the scan with the reason.
TEST(PeakReader, FileThatShrankUnderTheScan) {
  TempDir dir;
  const std::string path =
      dir.Write("shrinks.wav", WavBytes(Layout::kProgram, 8000, 1, 16, RandomData(20000, 5)));
  const WavInfo info = ReadWavInfo(path);
  ASSERT_TRUE(info.ok);
  // The order matters: the format in `info` still promises 20000 bytes of data, while the file now
  // has 1000 bytes with its header.
  ASSERT_EQ(truncate(path.c_str(), 1000), 0);
  // The overload that takes a format uses the old size. Reading the header again would measure the
  // shorter file.
  const PeakResult r = ReadPeaks(path, info.format, 100);
  EXPECT_EQ(r.status, PeakResult::Status::kFailed);
  EXPECT_EQ(DescribeWavError(r.error, r.systemError),
            "не удалось прочитать файл: файл стал короче");
}

TEST(PeakReader, ReportsProgressAndStopsWhenCancelled) {
  TempDir dir;
  const std::string path =
      dir.Write("long.wav", WavBytes(Layout::kProgram, 44100, 2, 16, RandomData(400000, 3)));
  std::vector<double> shares;
  PeakOptions options;
  options.bufferBytes = 40000;
  options.progress = [&](double share) { shares.push_back(share); };
  ASSERT_EQ(ReadPeaks(path, 100, options).status, PeakResult::Status::kOk);
  // 400000 bytes in buffers of 40000 make ten reads and one report after each. The buffer is a
  // whole number of 4-byte frames, so nothing is carried over.
  ASSERT_EQ(shares.size(), 10u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);

  std::atomic<bool> cancel{false};
  shares.clear();
  // The reader gets a pointer, so the flag must live until the call returns.
  options.cancel = &cancel;
  options.progress = [&](double share) {
    shares.push_back(share);
    // The flag is raised from inside the third report, so the scan is stopped at a known place
    // without a second thread.
    if (shares.size() == 3)
      cancel = true;
  };
  EXPECT_EQ(ReadPeaks(path, 100, options).status, PeakResult::Status::kCancelled);
  // No fourth report comes: the flag is seen before another buffer is reported.
  EXPECT_EQ(shares.size(), 3u);
}

}  // namespace
}  // namespace quovel
