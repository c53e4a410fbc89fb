// Fuzz target: every reader of the converter against the reference reader of the tests.
//
// Each input is read as a whole text: through the block interface of every reader, split into
// blocks of many sizes (and an irregular split), with and without 16-bit values, and with
// three- and four-byte values through the plain reader; and end to
// end, through ConvertTextToWav into a scratch folder. Any difference from the reference, a
// broken contract or a sanitizer report is a finding.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/read/number_reader.h"
#include "frontend/messages/describe.h"
#include "fuzz/finding.h"
#include "fuzz/scratch.h"
#include "tests/reference_reader.h"

namespace quovel {
namespace {

using testing::ReferenceRead;
using testing::ReferenceResult;

// Every reader this processor runs, the best first and the scalar one last.
const std::vector<ReaderChoice>& Readers() {
  return SupportedReaders();
}

const char* StopName(ReadStop s) {
  switch (s) {
    case ReadStop::kNone:
      return "none";
    case ReadStop::kEndMark:
      return "end mark";
    case ReadStop::kBadByte:
      return "bad byte";
    case ReadStop::kLoneSign:
      return "lone sign";
  }
  return "?";
}

// Feeds `text` to `reader` in blocks of the sizes `nextSize` gives, as the converter does:
// until a stop, then FinishInput at the end. Each block is copied to the end of an allocation
// that just holds the largest block so far, so that reading past it is a sanitizer report.
// The scalar reader reads the same blocks alongside: after every block, a faster reader must
// leave the state it leaves (offset and phase; value and sign in a number; a pending sign).
template <typename NextSize>
void CheckBlocks(const ReaderChoice& reader, std::string_view text, int valueBytes,
                 const ReferenceResult& want, const char* split, size_t splitSize,
                 NextSize nextSize) {
  auto where = [&] {
    std::string text = std::string(reader.name) + " reader, " + split;
    if (splitSize)
      text.append(" ").append(std::to_string(splitSize));
    return text.append(", ").append(std::to_string(8 * valueBytes)).append("-bit: ");
  };
  const bool lockstep = reader.read != &ReadBlockScalar;
  ReaderState state, scalarState;
  std::vector<uint8_t> data;
  BlockResult r;
  size_t pos = 0;
  size_t capacity = 0;
  std::unique_ptr<uint8_t[]> in, out, scalarOut;
  do {
    const size_t n = std::min(nextSize(), text.size() - pos);
    if (n > capacity || !in) {
      capacity = n;
      in.reset(new uint8_t[capacity ? capacity : 1]);
      out.reset(new uint8_t[MaxOutBytes(capacity, valueBytes)]);
      scalarOut.reset(new uint8_t[MaxOutBytes(capacity, valueBytes)]);
    }
    uint8_t* const block = in.get() + (capacity - n);
    std::memcpy(block, text.data() + pos, n);
    const size_t room = MaxOutBytes(n, valueBytes);
    r = reader.read(state, block, n, valueBytes, out.get());
    CHECK(r.outBytes <= room - kOutSlack, where() + "more sample bytes than MaxOutBytes allows");
    if (lockstep) {
      const BlockResult s = ReadBlockScalar(scalarState, block, n, valueBytes, scalarOut.get());
      CHECK(r.outBytes == s.outBytes && std::memcmp(out.get(), scalarOut.get(), s.outBytes) == 0,
            where() + "a block's sample bytes differ from the scalar reader's");
      CHECK(r.stop == s.stop && r.stopOffset == s.stopOffset,
            where() + "a block's stop differs from the scalar reader's");
      CHECK(state.offset == scalarState.offset && state.phase == scalarState.phase,
            where() + "offset or phase after a block differ from the scalar reader's");
      if (state.phase == ReaderState::kInNumber) {
        CHECK(state.value == scalarState.value && state.negative == scalarState.negative,
              where() + "the number in progress differs from the scalar reader's");
      }
      if (state.phase == ReaderState::kAfterSign) {
        CHECK(state.signOffset == scalarState.signOffset && state.negative == scalarState.negative,
              where() + "the pending sign differs from the scalar reader's");
      }
      CHECK(state.joinedCrs == scalarState.joinedCrs &&
                (state.joinedCrs == 0 || state.firstJoinedCr == scalarState.firstJoinedCr),
            where() + "the CRs that joined digits differ from the scalar reader's");
    }
    data.insert(data.end(), out.get(), out.get() + r.outBytes);
    pos += n;
    if (r.stop != ReadStop::kNone)
      break;
    CHECK(state.offset == pos, where() + "state.offset is not the input consumed");
  } while (pos < text.size());
  if (r.stop == ReadStop::kNone) {
    uint8_t out[kMaxValueBytes];
    r = FinishInput(state, valueBytes, out);
    data.insert(data.end(), out, out + r.outBytes);
  }
  CHECK(r.stop == want.stop,
        where() + "stop " + StopName(r.stop) + ", the reference says " + StopName(want.stop));
  if (want.stop != ReadStop::kNone) {
    CHECK(r.stopOffset == want.stopOffset, where() + "stop at " + std::to_string(r.stopOffset) +
                                               ", the reference says " +
                                               std::to_string(want.stopOffset));
    if (want.stop != ReadStop::kLoneSign) {
      CHECK(state.offset == want.stopOffset, where() + "state.offset not left at the stop");
    }
  }
  CHECK(data == want.data, where() + std::to_string(data.size()) + " sample bytes, the reference " +
                               std::to_string(want.data.size()) + " (or different values)");
  CHECK(state.outOfRange == want.outOfRange, where() + std::to_string(state.outOfRange) +
                                                 " numbers out of range, the reference says " +
                                                 std::to_string(want.outOfRange));
  if (want.outOfRange > 0) {
    CHECK(state.firstOutOfRange == want.firstOutOfRange,
          where() + "the first number out of range at " + std::to_string(state.firstOutOfRange) +
              ", the reference says " + std::to_string(want.firstOutOfRange));
  }
}

uint64_t Hash(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (char c : text)
    h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

void CheckAllSplits(std::string_view text) {
  const uint64_t seed = Hash(text);  // for the irregular split
  for (int valueBytes = 1; valueBytes <= kMaxValueBytes; ++valueBytes) {
    const ReferenceResult want = ReferenceRead(text, valueBytes);
    // Three- and four-byte values take fewer splits: their fast path has no carry between
    // vectors to go wrong at every block size.
    const bool narrow = valueBytes <= 2;
    for (const ReaderChoice& reader : Readers()) {
      for (size_t block : {1, 2, 3, 7, 16, 31, 32, 33, 63, 64, 65, 4096}) {
        if (block < 8 && text.size() > 512)
          continue;  // the short splits are slow on long texts
        if (!narrow && block != 1 && block != 7 && block != 64 && block != 65 && block != 4096)
          continue;
        CheckBlocks(reader, text, valueBytes, want, "blocks of", block, [block] { return block; });
      }
      if (!narrow)
        continue;
      CheckBlocks(reader, text, valueBytes, want, "one block", 0, [&] { return text.size(); });
      uint64_t s = seed;
      CheckBlocks(reader, text, valueBytes, want, "irregular blocks", 0, [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((s >> 33) % 80);  // zero-length blocks included
      });
    }
  }
}

// End to end through the file layer.
void WriteWhole(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CHECK(fd >= 0, "cannot write the input file");
  CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "cannot write the input file");
  close(fd);
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return bytes;
  char buf[8192];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

struct EndToEnd {
  const char* readerName;
  const char* split;
  ReadBlockFn reader;
  size_t blockSize;
  int valueBytes;      // 1 or 2: the sixteen qualities' values
  int limitBelowData;  // 1: set the size limit one byte below the data the text holds
  size_t threads = 1;  // reader threads, each block read in that many parts at once
};

void CheckEndToEnd(std::string_view text) {
  static Scratch scratch;
  const std::string in = scratch.Path("in.txt");
  const std::string out = scratch.Path("out.wav");
  WriteWhole(in, text);
  const int quality = static_cast<int>(text.size() % kQualityCount);
  const bool bom = text.substr(0, 3) == "\xEF\xBB\xBF";

  // A block that holds the whole text, as the default size does for any text here (the
  // default itself would cost a large allocation on every run). The readers take turns, by
  // a hash of the text: the block interface above already reads every text with each.
  const size_t whole = text.size() + 1;
  const uint64_t hash = Hash(text);
  const auto& readers = Readers();
  const ReaderChoice& first = readers[hash % readers.size()];
  const ReaderChoice& second = readers[hash / 7 % readers.size()];
  const ReaderChoice& third = readers[hash / 11 % readers.size()];
  const int bytes = hash / 5 % 2 != 0 ? 2 : 1;
  std::vector<EndToEnd> runs = {
      {first.name, "one block", first.read, whole, bytes, 0},
      {second.name, "blocks of 5", second.read, 5, 3 - bytes, 0},
      {"best", "one block, size limit below the data", BestReader(), whole, 2, 1},
  };
  if (hash / 13 % 2 == 0)  // starting the threads is dear: every other text
    runs.push_back({third.name, "3 threads, blocks of 3 x 7", third.read, 7, bytes, 0, 3});
  if (text.size() <= 64)
    runs.push_back({"best", "blocks of 1", BestReader(), 1, 1, 0});
  const size_t skip = bom ? kByteOrderMarkSize : 0;
  const ReferenceResult wants[2] = {ReferenceRead(text, 1, skip), ReferenceRead(text, 2, skip)};

  for (const EndToEnd& run : runs) {
    auto where = [&] {
      return std::string("end to end, ") + run.readerName + " reader, " + run.split + ": ";
    };
    const ReferenceResult& want = wants[run.valueBytes - 1];
    ConvertOptions options;
    options.blockSize = run.blockSize;
    options.readBlock = run.reader;
    options.threads = run.threads;
    const bool limited = run.limitBelowData && !want.data.empty();
    if (limited)
      options.maxDataSize = want.data.size() - 1;
    unlink(out.c_str());
    ConvertReport report;
    const bool ok = ConvertTextToWav(quality, in, out, run.valueBytes == 2, &report, options);
    const bool readable = want.stop == ReadStop::kNone || want.stop == ReadStop::kEndMark;

    if (limited) {
      CHECK(!ok && report.error == ConvertError::kTooLarge, where() + "the size limit let data by");
    } else if (readable) {
      CHECK(ok, where() + "failed: " + DescribeReport(report));
      const WavHeader h = MakeWavHeader(quality, static_cast<uint32_t>(want.data.size()));
      std::string expected(h.begin(), h.end());
      expected.append(want.data.begin(), want.data.end());
      CHECK(ReadWhole(out) == expected, where() + "the file differs from the reference");
      CHECK(report.dataBytes == want.data.size(), where() + "report.dataBytes is wrong");
      CHECK(report.partialFrame == (want.data.size() % kQualityTable[quality].blockAlign != 0),
            where() + "report.partialFrame is wrong");
    } else {
      CHECK(!ok, where() + "succeeded on a text the reference refuses");
      CHECK(report.error == (want.stop == ReadStop::kBadByte ? ConvertError::kBadByte
                                                             : ConvertError::kLoneSign),
            where() + "wrong error: " + DescribeReport(report));
      CHECK(report.offset == want.stopOffset, where() + "wrong error offset");
      uint64_t line = 1, lineStart = bom ? 3 : 0;
      for (uint64_t i = 0; i < want.stopOffset; ++i) {
        if (text[i] == '\n')
          ++line, lineStart = i + 1;
      }
      CHECK(report.line == line && report.column == want.stopOffset - lineStart + 1,
            where() + "wrong line or column: " + DescribeReport(report));
      CHECK(report.byte == static_cast<uint8_t>(text[want.stopOffset]), where() + "wrong byte");
    }
    if (!ok) {
      CHECK(access(out.c_str(), F_OK) != 0, where() + "a failed conversion left an output file");
      CHECK(scratch.Entries() == 1, where() + "a failed conversion left a stray file");
    }
  }
}

}  // namespace
}  // namespace quovel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quovel::g_input = text;
  quovel::CheckAllSplits(text);
  quovel::CheckEndToEnd(text);
  return 0;
}
