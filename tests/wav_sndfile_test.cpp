// The WAV reader behind the preview and --stats against libsndfile, on files that sox, ffmpeg
// and Python's wave module write while the test runs: 8, 16, 24 and 32 bits, float (which
// the reader refuses as not PCM), the extensible format, extra chunks before and after the
// data, odd sizes with their pad bytes. Each readable file must give libsndfile's rate,
// channels, width, frame count and every sample, and levels that follow from those samples.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "wav/wav_levels.h"
#include "wav/wav_reader.h"

namespace quovel {
namespace {

struct Maker {
  const char* name;                          // the file, in the corpus folder
  const char* command;                       // run there by sh; writes the file
  enum Kind { kPcm, kFloat, kDouble } kind;  // kDouble: refused, its width unsupported
};

// The corpus. Each tool's own defaults decide the layout: sox writes the extensible format
// beyond two channels or 16 bits, ffmpeg a LIST chunk of its name; the Python maker adds a
// chunk of odd size before the data, one after it, and an odd data size.
const Maker kMakers[] = {
    {"sox8.wav", "sox -n -r 8000 -b 8 -c 1 sox8.wav synth 0.25 sine 440 gain -1", Maker::kPcm},
    {"sox16.wav", "sox -n -r 44100 -b 16 -c 2 sox16.wav synth 0.3 sine 300 square 5", Maker::kPcm},
    {"sox24.wav", "sox -n -r 48000 -b 24 -c 1 sox24.wav synth 0.2 whitenoise", Maker::kPcm},
    {"sox32.wav", "sox -n -r 96000 -b 32 -c 2 sox32.wav synth 0.1 sine 1000 gain -3", Maker::kPcm},
    {"sox6ch.wav", "sox -n -r 22050 -b 16 -c 6 sox6ch.wav synth 0.1 sine 200", Maker::kPcm},
    {"soxfloat.wav", "sox -n -r 8000 -e floating-point -b 32 soxfloat.wav synth 0.1 sine 50",
     Maker::kFloat},
    {"soxdouble.wav", "sox -n -r 8000 -e floating-point -b 64 soxdouble.wav synth 0.1 sine 50",
     Maker::kDouble},
    {"ff_u8.wav", "ffmpeg -v error -f lavfi -i sine=f=500:d=0.2 -c:a pcm_u8 ff_u8.wav",
     Maker::kPcm},
    {"ff_s16.wav", "ffmpeg -v error -f lavfi -i sine=f=700:d=0.3 -ac 2 -c:a pcm_s16le ff_s16.wav",
     Maker::kPcm},
    {"ff_s24.wav", "ffmpeg -v error -f lavfi -i sine=f=900:d=0.2 -c:a pcm_s24le ff_s24.wav",
     Maker::kPcm},
    {"ff_s32.wav", "ffmpeg -v error -f lavfi -i anoisesrc=d=0.2 -c:a pcm_s32le ff_s32.wav",
     Maker::kPcm},
    {"ff_f32.wav", "ffmpeg -v error -f lavfi -i sine=d=0.1 -c:a pcm_f32le ff_f32.wav",
     Maker::kFloat},
    {"ff_bext.wav",
     "ffmpeg -v error -f lavfi -i sine=d=0.1 -write_bext 1 -c:a pcm_s16le ff_bext.wav",
     Maker::kPcm},
    {"py8.wav", "python3 make.py py8.wav 1 11025 3 1001", Maker::kPcm},
    {"py16.wav", "python3 make.py py16.wav 2 8000 2 777", Maker::kPcm},
    {"py24.wav", "python3 make.py py24.wav 3 44100 1 1235", Maker::kPcm},
    {"py32.wav", "python3 make.py py32.wav 4 48000 3 333", Maker::kPcm},
    {"py24odd.wav", "python3 make.py py24odd.wav 3 8000 1 999 chunks", Maker::kPcm},
    {"py8odd.wav", "python3 make.py py8odd.wav 1 8000 1 1001 chunks", Maker::kPcm},
};

// Python's wave module writes the plain layout; with "chunks" the file gets an odd-sized
// chunk before the data and one after it (the data size is odd too, with its pad byte).
const char kPythonMaker[] = R"(import random, struct, sys, wave
name, width, rate, channels, frames = sys.argv[1], *map(int, sys.argv[2:6])
random.seed(name)
data = bytes(random.randrange(256) for _ in range(width * channels * frames))
with wave.open(name, "wb") as w:
    w.setsampwidth(width); w.setframerate(rate); w.setnchannels(channels); w.writeframes(data)
if len(sys.argv) > 6:
    raw = open(name, "rb").read()
    at = raw.index(b"data")
    before = b"junk" + struct.pack("<I", 3) + b"abc\0"
    size = struct.unpack("<I", raw[at + 4:at + 8])[0]
    body = raw[at:at + 8 + size] + (b"\0" if size % 2 else b"")
    after = b"LIST" + struct.pack("<I", 5) + b"INFOx\0"
    rest = raw[12:at] + before + body + after
    open(name, "wb").write(b"RIFF" + struct.pack("<I", 4 + len(rest)) + b"WAVE" + rest)
)";

class WavSndfileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A folder of its own: another run of this test may be making its corpus at the same time.
    std::string pattern = ::testing::TempDir() + "/quovel_wav_sndfile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = new std::string(pattern);
    std::ofstream(*dir_ + "/make.py") << kPythonMaker;
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf '" + *dir_ + "'").c_str());
    delete dir_;
  }
  static std::string* dir_;
};
std::string* WavSndfileTest::dir_ = nullptr;

// Every sample through libsndfile, as 32-bit values with the sample's bits at the top.
std::vector<int32_t> SndfileSamples(SNDFILE* file, const SF_INFO& info) {
  std::vector<int32_t> samples(size_t(info.frames) * size_t(info.channels));
  const sf_count_t got = sf_readf_int(file, samples.data(), info.frames);
  samples.resize(size_t(got) * size_t(info.channels));
  return samples;
}

TEST_F(WavSndfileTest, EveryFileReadsAsLibsndfileReadsIt) {
  for (const Maker& m : kMakers) {
    SCOPED_TRACE(m.name);
    const std::string command = "cd '" + *dir_ + "' && " + m.command;
    ASSERT_EQ(std::system(command.c_str()), 0) << "the corpus maker failed: " << m.command;
    const std::string path = *dir_ + "/" + m.name;

    SF_INFO sf{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf);
    ASSERT_NE(file, nullptr) << "libsndfile refuses the file: " << sf_strerror(nullptr);
    const int subtype = sf.format & SF_FORMAT_SUBMASK;
    const WavInfo info = ReadWavInfo(path);
    if (m.kind == Maker::kDouble) {
      EXPECT_EQ(subtype, SF_FORMAT_DOUBLE);
      EXPECT_FALSE(info.ok);
      EXPECT_EQ(info.error, WavError::kUnsupportedFormat);
      sf_close(file);
      continue;
    }
    if (m.kind == Maker::kFloat) {
      // Floats: each sample's value as libsndfile reads it, and the levels' extremes.
      EXPECT_EQ(subtype, SF_FORMAT_FLOAT);
      ASSERT_TRUE(info.ok) << "the reader refuses it, error " << int(info.error);
      const WavFormat& f = info.format;
      EXPECT_TRUE(f.floatSamples);
      EXPECT_EQ(f.bitsPerSample, 32);
      EXPECT_EQ(f.sampleRate, uint32_t(sf.samplerate));
      EXPECT_EQ(f.channels, sf.channels);
      ASSERT_EQ(f.Frames(), uint64_t(sf.frames));
      std::vector<float> want(size_t(sf.frames) * size_t(sf.channels));
      ASSERT_EQ(sf_readf_float(file, want.data(), sf.frames), sf.frames);
      sf_close(file);
      const int fd = OpenWavFile(path);
      ASSERT_GE(fd, 0);
      std::vector<unsigned char> data(f.Frames() * f.blockAlign);
      ASSERT_EQ(ReadWavBytes(fd, data.data(), data.size(), f.dataOffset), int64_t(data.size()));
      double lo = 2, hi = -2;
      for (size_t i = 0; i < want.size(); ++i) {
        const double got = DecodeSample(data.data() + 4 * i, f) / FullScale(32);
        ASSERT_NEAR(got, want[i], 1.0 / FullScale(32)) << "sample " << i;
        lo = std::min(lo, double(want[i]));
        hi = std::max(hi, double(want[i]));
      }
      LevelOptions options;
      options.threads = 3;
      options.bufferBytes = 1000;
      const WavLevels got = ReadWavLevels(fd, f, options);
      ::close(fd);
      ASSERT_TRUE(got.ok);
      EXPECT_NEAR(got.channels[0].min / FullScale(32), lo, 1.0 / FullScale(32));
      EXPECT_NEAR(got.channels[0].max / FullScale(32), hi, 1.0 / FullScale(32));
      continue;
    }
    ASSERT_TRUE(info.ok) << "the reader refuses it, error " << int(info.error);
    const WavFormat& f = info.format;
    const int bits = subtype == SF_FORMAT_PCM_U8   ? 8
                     : subtype == SF_FORMAT_PCM_16 ? 16
                     : subtype == SF_FORMAT_PCM_24 ? 24
                     : subtype == SF_FORMAT_PCM_32 ? 32
                                                   : 0;
    EXPECT_EQ(f.sampleRate, uint32_t(sf.samplerate));
    EXPECT_EQ(f.channels, sf.channels);
    EXPECT_EQ(f.bitsPerSample, bits);
    EXPECT_EQ(f.Frames(), uint64_t(sf.frames));

    const std::vector<int32_t> want = SndfileSamples(file, sf);
    sf_close(file);
    ASSERT_EQ(want.size(), f.Frames() * f.channels);

    // The samples where the reader says they lie, decoded as the preview decodes them.
    const int fd = OpenWavFile(path);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> data(f.Frames() * f.blockAlign);
    ASSERT_EQ(ReadWavBytes(fd, data.data(), data.size(), f.dataOffset), int64_t(data.size()));
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      const int32_t got = DecodeSample(data.data() + i * (bits / 8), bits);
      if (uint32_t(got) << (32 - bits) != uint32_t(want[i]) && differ++ < 3)
        ADD_FAILURE() << "sample " << i << ": " << got << ", libsndfile's "
                      << (want[i] >> (32 - bits));
    }
    EXPECT_EQ(differ, 0u);

    // The levels --stats prints, from libsndfile's samples.
    std::vector<ChannelLevels> levels(f.channels);
    for (size_t i = 0; i < want.size(); ++i) {
      ChannelLevels& l = levels[i % f.channels];
      const int32_t v = want[i] >> (32 - bits);
      l.min = std::min(l.min, v);
      l.max = std::max(l.max, v);
      l.sum += v;
      l.sumOfSquares += uint64_t(int64_t(v) * v);
      const int32_t high = int32_t((uint32_t(1) << (bits - 1)) - 1);
      l.clipped += v == high || v == -high - 1;
    }
    for (size_t threads : {size_t{1}, size_t{3}}) {
      LevelOptions options;
      options.threads = threads;
      options.bufferBytes = 1000;  // many shares, a frame never split
      const WavLevels got = ReadWavLevels(fd, f, options);
      ASSERT_TRUE(got.ok);
      for (size_t c = 0; c < f.channels; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c + 1) + ", threads " + std::to_string(threads));
        EXPECT_EQ(got.channels[c].min, levels[c].min);
        EXPECT_EQ(got.channels[c].max, levels[c].max);
        EXPECT_TRUE(got.channels[c].sum == levels[c].sum);
        EXPECT_TRUE(got.channels[c].sumOfSquares == levels[c].sumOfSquares);
        EXPECT_EQ(got.channels[c].clipped, levels[c].clipped);
      }
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace quovel
