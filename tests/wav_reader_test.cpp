// The WAV header reader: the layouts it reads, what it refuses and why (hostile headers among
// them: chunks by the million, a RIFF size that ends early, cut headers, FIFOs), and the
// decoding of one sample.
#include "wav/wav_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "frontend/messages/wav_messages.h"
#include "tests/test_files.h"
#include "tests/wav_bytes.h"

namespace quovel {
namespace {

using namespace std::string_literals;
using testing::Chunk;
using testing::FmtBody;
using testing::Layout;
using testing::RiffBytes;
using testing::WavBytes;

// Googletest builds a new fixture for each test, so each one starts with an empty folder and
// number 0, and its files go when the fixture is destroyed.
class WavReader : public ::testing::Test {
 protected:
  // The counter moves on with each call, so the files of one test (0.wav, 1.wav and so on) never
  // overwrite each other.
  std::string Write(const std::string& bytes) {
    const std::string path = dir_ / (std::to_string(files_++) + ".wav");
    testing::WriteFile(path, bytes);
    return path;
  }
  testing::ScratchDir dir_;
  int files_ = 0;
};

struct LayoutCase {
  const char* name;
  std::string bytes;
  uint16_t channels, bits;
  uint32_t rate, byteRate;
  // dataBytes is what the file really holds after dataOffset, not the declared size: the row that
  // declares 0xFFFFFFFF expects 1000. It is not rounded to whole frames either, since 1000 is no
  // multiple of the 3-byte frame in the 24-bit row.
  uint64_t dataOffset, dataBytes;
};

TEST_F(WavReader, ReadsEveryLayout) {
  const std::string data(1000, '\x11');
  // The extensible body is the plain 16 bytes, a 2-byte count and the 22 bytes it counts: 6 + 2 +
  // 14. That makes 40, so the data start at 12 + 8 + 40 + 8 = 68.
  std::string extensible = FmtBody(48000, 2, 16, 0xFFFE);
  testing::Put16(extensible, 22);  // extra bytes
  extensible += std::string(6, '\0');
  testing::Put16(extensible, 1);  // the sub-format: PCM
  extensible += std::string(14, '\0');
  // The offsets follow from the chunk sizes. With the odd LIST chunk: 12 for the RIFF start, 8 +
  // 16 for fmt, 8 + 5 + 1 for LIST with its pad byte, 8 for the data chunk's id and size, 58 in
  // all. A reader that skipped the pad byte would look for the next chunk one byte early.
  const LayoutCase cases[] = {
      {"the program's 46-byte header", WavBytes(Layout::kProgram, 8000, 1, 8, data), 1, 8, 8000,
       8000, 46, 1000},
      {"the common 44-byte header", WavBytes(Layout::kPlain, 44100, 2, 16, data), 2, 16, 44100,
       176400, 44, 1000},
      {"an odd chunk and its pad byte", WavBytes(Layout::kExtraChunk, 22050, 1, 24, data), 1, 24,
       22050, 66150, 58, 1000},
      {"extensible, PCM inside", RiffBytes(Chunk("fmt ", extensible) + Chunk("data", data)), 2, 16,
       48000, 192000, 68, 1000},
      {"chunks before fmt",
       RiffBytes(Chunk("JUNK", "abc") + Chunk("fmt ", FmtBody(8000, 1, 32)) + Chunk("data", data)),
       1, 32, 8000, 32000, 56, 1000},
      {"a data size past the file's end", WavBytes(Layout::kPlain, 8000, 1, 16, data, 0xFFFFFFFF),
       1, 16, 8000, 16000, 44, 1000},
      {"a RIFF size of 0, as from a writer that never came back",
       RiffBytes(Chunk("fmt ", FmtBody(8000, 1, 16)) + Chunk("data", data), 0), 1, 16, 8000, 16000,
       44, 1000},
      {"65535 channels of 8 bits", WavBytes(Layout::kPlain, 8000, 65535, 8, data), 65535, 8, 8000,
       8000u * 65535, 44, 1000},
  };
  for (const LayoutCase& c : cases) {
    const WavInfo info = ReadWavInfo(Write(c.bytes));
    // A refusal ends the test here, before the format fields are compared.
    ASSERT_TRUE(info.ok) << c.name << ": " << int(info.error);
    EXPECT_EQ(info.format.channels, c.channels) << c.name;
    EXPECT_EQ(info.format.bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(info.format.sampleRate, c.rate) << c.name;
    EXPECT_EQ(info.format.bytesPerSecond, c.byteRate) << c.name;
    // The product is worked out as int. 65535 channels of one byte give 65535, the largest value
    // the 16-bit block align field can hold.
    EXPECT_EQ(info.format.blockAlign, c.channels * c.bits / 8) << c.name;
    EXPECT_EQ(info.format.dataOffset, c.dataOffset) << c.name;
    EXPECT_EQ(info.format.dataBytes, c.dataBytes) << c.name;
  }
}

struct RefusalCase {
  const char* name;
  std::string bytes;
  WavError error;
  // The whole message is compared, so a change to its wording must be made here too.
  const char* words;
};

TEST_F(WavReader, RefusesWhatItCannotRead) {
  // 46 bytes of header and 40 of data. The cuts below rely on this layout: 12 bytes end after
  // "WAVE", 30 end ten bytes into the fmt body, and 38 end right after the fmt chunk.
  const std::string good = WavBytes(Layout::kProgram, 8000, 2, 16, std::string(40, '\0'));
  const std::string fmt = Chunk("fmt ", FmtBody(8000, 1, 16));
  // The s suffix keeps the zero bytes inside a literal; as a plain C string it would end at the
  // first one. In the row with the RIFF size of 4 + fmt.size(), the RIFF chunk ends just before
  // the data chunk, which must then not be found. The LIST size of 0xFFFFFFF0 tests the step to
  // the next chunk: its body starts at 44, and a 32-bit sum would wrap round to 28, back inside
  // the file.
  const RefusalCase cases[] = {
      {"empty file", "", WavError::kNotWav, "это не файл WAV"},
      {"text", "128 130 127\n", WavError::kNotWav, "это не файл WAV"},
      {"RIFF of another kind", "RIFF\x04\0\0\0AVI "s, WavError::kNotWav, "это не файл WAV"},
      {"no chunks", good.substr(0, 12), WavError::kNoFormat, "в файле WAV нет описания формата"},
      {"fmt without data", good.substr(0, 38), WavError::kNoData,
       "в файле WAV нет звуковых данных"},
      {"data before fmt", "RIFF\x0c\0\0\0WAVEdata\0\0\0\0"s, WavError::kNoFormat,
       "в файле WAV нет описания формата"},
      {"short fmt chunk", "RIFF\x14\0\0\0WAVEfmt \x04\0\0\0\x01\0\x01\0"s, WavError::kNoFormat,
       "в файле WAV нет описания формата"},
      {"fmt chunk cut by the file's end", good.substr(0, 30), WavError::kNoFormat,
       "в файле WAV нет описания формата"},
      {"chunks past the RIFF chunk's end", RiffBytes(fmt + Chunk("data", "xx"), 4 + fmt.size()),
       WavError::kNoData, "в файле WAV нет звуковых данных"},
      {"a chunk size that runs past the file",
       RiffBytes(fmt + Chunk("LIST", "ab", 0xFFFFFFF0) + Chunk("data", "xx")), WavError::kNoData,
       "в файле WAV нет звуковых данных"},
      {"ADPCM", RiffBytes(Chunk("fmt ", FmtBody(8000, 1, 16, 2)) + Chunk("data", "")),
       WavError::kNotPcm, "формат файла WAV не PCM"},
      {"64-bit floats", RiffBytes(Chunk("fmt ", FmtBody(8000, 1, 64, 3)) + Chunk("data", "")),
       WavError::kUnsupportedFormat, "неподдерживаемый формат: 1 кан., 64 бит, блок 8"},
      {"16-bit floats", RiffBytes(Chunk("fmt ", FmtBody(8000, 1, 16, 3)) + Chunk("data", "")),
       WavError::kUnsupportedFormat, "неподдерживаемый формат: 1 кан., 16 бит, блок 2"},
      {"block align off",
       [&] {
         // A copy is changed, as other rows use the good file. Byte 32 is the low byte of the
         // block align, which is 4 for two channels of 16 bits.
         std::string b = good;
         b[32] = 3;
         return b;
       }(),
       WavError::kUnsupportedFormat, "неподдерживаемый формат: 2 кан., 16 бит, блок 3"},
      {"no channels", RiffBytes(Chunk("fmt ", FmtBody(8000, 0, 16)) + Chunk("data", "")),
       WavError::kUnsupportedFormat, "неподдерживаемый формат: 0 кан., 16 бит, блок 0"},
      {"12-bit samples", RiffBytes(Chunk("fmt ", FmtBody(8000, 1, 12)) + Chunk("data", "")),
       WavError::kUnsupportedFormat, "неподдерживаемый формат: 1 кан., 12 бит, блок 1"},
  };
  for (const RefusalCase& c : cases) {
    const WavInfo info = ReadWavInfo(Write(c.bytes));
    EXPECT_FALSE(info.ok) << c.name;
    EXPECT_EQ(info.error, c.error) << c.name;
    // The unsupported-format messages print channels, bits and block align, so the reader must
    // fill in the format even when it refuses the file.
    EXPECT_EQ(DescribeWavError(info.error, info.systemError, info.format), c.words) << c.name;
  }
}

// The program's own header cut at every length: refused with the reason of what is missing,
// until the whole header is there.
TEST_F(WavReader, HeaderCutAtEveryLength) {
  // With no data the header alone is a whole file, and the reader must accept an empty data chunk.
  const std::string header = WavBytes(Layout::kProgram, 8000, 1, 8, "");
  ASSERT_EQ(header.size(), 46u);
  for (size_t n = 0; n <= header.size(); ++n) {
    const WavInfo info = ReadWavInfo(Write(header.substr(0, n)));
    // The steps are 12 bytes for "RIFF", size and "WAVE", then 12 + 8 + 16 = 36 for the fields of
    // fmt, then 38 + 8 = 46 for the data chunk's id and size. At 36 and 37 bytes the format counts
    // as read although the chunk's declared 18 bytes are cut, so the reason is already the missing
    // data.
    const WavError want = n < 12   ? WavError::kNotWav
                          : n < 36 ? WavError::kNoFormat  // the fmt chunk's 16 bytes
                          : n < 46 ? WavError::kNoData
                                   : WavError::kNone;
    EXPECT_EQ(info.error, want) << n << " bytes";
    EXPECT_EQ(info.ok, n == 46) << n << " bytes";
  }
}

// A file of empty chunks, a GiB of them (sparse, so they cost no disk): the walk stops at the
// chunk bound, or at the RIFF chunk's end where that comes first. A real file whose data
// follow just under the bound is still read.
TEST_F(WavReader, ChunkWalkIsBounded) {
  // In the sparse cases each 8 zero bytes read as a chunk of size 0, so a GiB holds about 134
  // million of them. A RIFF size of 100 ends at byte 108, after only (108 - 12) / 8 = 12 such
  // chunks, and the missing format is reported before the bound is met. In the other two cases fmt
  // and data count as well: bound - 2 empty chunks make the data chunk the last one allowed, and
  // one more puts it past the bound.
  struct Case {
    const char* name;
    int emptyChunks;    // before the fmt and data chunks
    uint64_t riffSize;  // 0: what the chunks take
    uint64_t sparseTo;  // the file's size, zeros after the chunks
    WavError error;
  } cases[] = {
      {"a GiB of empty chunks", 0, 0xFFFFFFF0, uint64_t(1) << 30, WavError::kTooManyChunks},
      {"a GiB of empty chunks in a short RIFF chunk", 0, 100, uint64_t(1) << 30,
       WavError::kNoFormat},
      {"just under the bound", kMaxWavChunks - 2, 0, 0, WavError::kNone},
      {"at the bound", kMaxWavChunks - 1, 0, 0, WavError::kTooManyChunks},
  };
  for (const Case& c : cases) {
    std::string chunks;
    for (int i = 0; i < c.emptyChunks; ++i)
      chunks += Chunk("JUNK", "");
    // The sparse files get no chunks of their own: Write stores just the 12 bytes up to "WAVE",
    // and the zeros come from truncate.
    if (c.sparseTo == 0)
      chunks += Chunk("fmt ", FmtBody(8000, 1, 8)) + Chunk("data", "abc");
    const std::string path = Write(RiffBytes(chunks, c.riffSize ? int64_t(c.riffSize) : -1));
    if (c.sparseTo) {
      // Growing a file with truncate adds a part that reads as zeros.
      ASSERT_EQ(truncate(path.c_str(), off_t(c.sparseTo)), 0);
    }
    const WavInfo info = ReadWavInfo(path);
    EXPECT_EQ(info.error, c.error) << c.name;
    if (c.error == WavError::kNone) {
      // The three bytes of "abc" show that the walk reached the real data chunk.
      EXPECT_EQ(info.format.dataBytes, 3u) << c.name;
    }
  }
  EXPECT_EQ(DescribeWavError(WavError::kTooManyChunks, 0),
            "в файле WAV больше 4096 блоков перед звуковыми данными");
}

// Not regular files: refused at once, a FIFO without a writer included (opening it must not
// wait for one).
TEST_F(WavReader, RefusesWhatIsNotARegularFile) {
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened it
  // that way would hang this test instead of failing it.
  const std::string fifo = dir_ / "fifo.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A folder can be opened for reading and /dev/zero never ends, so a successful open is not
  // enough: the reader has to look at the file's type.
  for (const std::string& path : {fifo, dir_.path().string(), "/dev/zero"s}) {
    const WavInfo info = ReadWavInfo(path);
    EXPECT_EQ(info.error, WavError::kNotRegularFile) << path;
  }
  EXPECT_EQ(DescribeWavError(WavError::kNotRegularFile, 0), "это не обычный файл");
  // A path that does not exist is a different error from one of the wrong type. Its message needs
  // systemError as well, since kCannotOpen alone does not say why the open failed.
  const WavInfo missing = ReadWavInfo(dir_ / "missing.wav");
  EXPECT_EQ(missing.error, WavError::kCannotOpen);
  EXPECT_EQ(DescribeWavError(missing.error, missing.systemError),
            "не удалось открыть файл: No such file or directory");
}

// Reading from a descriptor leaves its offset alone: the caller may share it.
TEST_F(WavReader, ReadsThroughADescriptorWithoutMovingIt) {
  const std::string path = Write(WavBytes(Layout::kPlain, 8000, 1, 16, "abcd"));
  const int fd = OpenWavFile(path);
  ASSERT_GE(fd, 0);
  // An offset other than 0 tests both sides: a read from the current position would miss "RIFF",
  // and a seek to the start without a return would show in the last check.
  ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);
  const WavInfo info = ReadWavInfo(fd);
  EXPECT_TRUE(info.ok);
  EXPECT_EQ(info.format.Frames(), 2u);
  // The reader must also leave the descriptor open, or this call would give -1; closing it stays
  // with the caller.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
  close(fd);
}

// Samples of 8 bits are unsigned with silence at 0x80, so 0xFF gives 255 - 128 = 127. The wider
// ones are signed and little-endian. A 24-bit sample needs its sign carried into the top byte: FE
// FF FF is 0xFFFFFE, which must come out as -2 and not 16777214.
TEST(WavSamples, DecodeEachWidth) {
  struct Case {
    int bits;
    std::string bytes;
    int32_t value;
  } cases[] = {
      {8, "\x80", 0},
      {8, "\x00"s, -128},
      {8, "\xFF", 127},
      {16, "\x00\x80"s, -32768},
      {16, "\xFF\x7F", 32767},
      {16, "\xFF\xFF", -1},
      {24, "\x00\x00\x80"s, -8388608},
      {24, "\xFF\xFF\x7F", 8388607},
      {24, "\xFE\xFF\xFF", -2},
      {32, "\x00\x00\x00\x80"s, INT32_MIN},
      {32, "\xFF\xFF\xFF\x7F", INT32_MAX},
      {32, "\x01\x00\x00\x00"s, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeSample(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bits), c.value)
        << c.bits << " bits";
    // Full scale is the size of the lowest value: 128 for 8 bits. The shift is done in 64 bits
    // because 2^31, for 32 bits, does not fit an int.
    EXPECT_EQ(FullScale(c.bits), double(int64_t(1) << (c.bits - 1)));
  }
}

}  // namespace
// 32-bit floats as 32-bit fixed point: 1.0 at full scale, beyond it held there, NaN silent.
TEST_F(WavReader, FloatSamplesAsFixedPoint) {
  struct Case {
    float value;
    int32_t fixed;
  };
  // The fixed value is the float times 2^31. 0.5 gives 2^30 and -1.0 gives exactly INT32_MIN, but
  // 1.0 would give 2^31, one past INT32_MAX, so it is held there. The limits must be applied
  // before the conversion, as turning a float beyond the range, or a NaN, into an int is
  // undefined. The last two rows show the finest step: 2^-31 becomes 1, and 2^-33, a quarter of a
  // step, becomes 0.
  const Case cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {0.5f, 1 << 30},
      {-0.5f, -(1 << 30)},
      {-1.0f, INT32_MIN},
      {1.0f, INT32_MAX},
      {1.5f, INT32_MAX},
      {-7.0f, INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MAX},
      {-std::numeric_limits<float>::infinity(), INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {0x1p-31f, 1},
      {0x1p-33f, 0},
  };
  // The same 32 bits can be an integer or a float, so the width alone does not settle the
  // decoding; floatSamples does.
  WavFormat f;
  f.bitsPerSample = 32;
  f.floatSamples = true;
  std::vector<unsigned char> bytes;
  for (const Case& c : cases) {
    unsigned char b[4];
    std::memcpy(b, &c.value, 4);  // the file's byte order is the processor's here
    EXPECT_EQ(DecodeSample(b, f), c.fixed) << c.value;
    // The raw floats are also gathered in one run, for the bulk conversion after the loop.
    bytes.insert(bytes.end(), b, b + 4);
  }
  // The count is in samples, not bytes. The conversion overwrites the buffer, so from here on it
  // holds 32-bit integers and is read with the overload that takes only a width. Both ways must
  // give the same values, sample by sample.
  FloatsToFixed(bytes.data(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(DecodeSample(bytes.data() + 4 * i, 32), cases[i].fixed) << cases[i].value;
  // A float file's header: read, with its samples marked as floats.
  const WavInfo info = ReadWavInfo(Write(
      RiffBytes(Chunk("fmt ", FmtBody(8000, 2, 32, 3)) + Chunk("data", std::string(16, '\0')))));
  ASSERT_TRUE(info.ok);
  EXPECT_TRUE(info.format.floatSamples);
  // A frame is two channels of 4 bytes, so 16 bytes of data make 2 frames.
  EXPECT_EQ(info.format.Frames(), 2u);
}

}  // namespace quovel
