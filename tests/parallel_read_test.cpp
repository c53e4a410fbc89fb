// Reading on several threads gives the file and the report of reading on one.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "frontend/messages/describe.h"
#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The result of one run, in a form that lets a success and a failure be compared by the same code.
struct Converted {
  bool ok = false;
  std::string file;  // the output, or the report in words
  ConvertReport report;
};

// Runs one conversion at quality 3 and gathers its result. The names in.txt and out.wav are fixed,
// so two runs in one folder must follow one another.
Converted Convert(const ScratchDir& dir, const std::string& text, bool int16, size_t threads,
                  size_t blockSize, const FileOps* ops = nullptr) {
  WriteFile(dir / "in.txt", text);
  ConvertOptions options;
  options.threads = threads;
  options.blockSize = blockSize;
  options.fileOps = ops;
  Converted c;
  c.ok = ConvertTextToWav(3, dir / "in.txt", dir / "out.wav", int16, &c.report, options);
  // After a failure there may be no output to read, so the words of the report take its place.
  c.file = c.ok ? ReadFile(dir / "out.wav") : DescribeReport(c.report);
  // The next run starts without this one's output. The result is ignored because a failed run may
  // have left nothing to remove.
  remove((dir / "out.wav").c_str());
  return c;
}

// The fields are compared as well as the file, because after a success `file` holds the WAV bytes
// and would not show a difference in the joined CRs or the numbers out of range. EXPECT lets one
// mismatch print all the fields that differ.
void ExpectSame(const Converted& got, const Converted& want, const std::string& what) {
  EXPECT_EQ(got.ok, want.ok) << what;
  EXPECT_EQ(got.file, want.file) << what;
  EXPECT_EQ(got.report.error, want.report.error) << what;
  EXPECT_EQ(got.report.offset, want.report.offset) << what;
  EXPECT_EQ(got.report.line, want.report.line) << what;
  EXPECT_EQ(got.report.column, want.report.column) << what;
  EXPECT_EQ(got.report.byte, want.report.byte) << what;
  EXPECT_EQ(got.report.dataBytes, want.report.dataBytes) << what;
  EXPECT_EQ(got.report.joinedCrs, want.report.joinedCrs) << what;
  EXPECT_EQ(got.report.firstJoinedCr, want.report.firstJoinedCr) << what;
  EXPECT_EQ(got.report.outOfRange, want.report.outOfRange) << what;
  EXPECT_EQ(got.report.outOfRangeOffset, want.report.outOfRangeOffset) << what;
  EXPECT_EQ(got.report.outOfRangeLine, want.report.outOfRangeLine) << what;
}

// Numbers and separators drawn at random from a fixed seed, so a failure can be repeated. The
// length is a lower bound: the last pair may pass it by up to 6 bytes. "5-3" is two numbers
// without white space between them, and 70000 does not fit 16 bits.
std::string Numbers(size_t length, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* const kPieces[] = {"7", "42", "-255", "+3", "31999", "5-3", "0", "70000"};
  static const char* const kSeparators[] = {" ", "\n", "\r\n", "\t", "  "};
  std::string s;
  while (s.size() < length) {
    s += kPieces[rng() % std::size(kPieces)];
    s += kSeparators[rng() % std::size(kSeparators)];
  }
  return s;
}

// Stops and errors placed everywhere, among parts of a few bytes: the parts after a stop
// count for nothing, and an error is reported where it stands.
TEST(ParallelReadTest, StopsAndErrorsAnywhereGiveTheSameResult) {
  ScratchDir dir;
  // A bad byte, the end mark, signs without a number, and CRs between digits or around a sign,
  // which a cut between two parts can separate.
  static const char* const kInsertions[] = {"x", "\x1A", " - ", "-\n", "1\r2", "\r-\r5", "+-1"};
  const std::string base = Numbers(700, 1);
  for (const char* insertion : kInsertions) {
    // The step of 29 leaves a remainder of 1 when divided by 7, so successive insertions fall on
    // different places of a 7-byte block.
    for (size_t at = 0; at < base.size(); at += 29) {
      const std::string text = base.substr(0, at) + insertion + base.substr(at);
      // One thread gives the reference, computed once for each text and compared with four
      // combinations of threads and block size.
      const Converted want = Convert(dir, text, false, 1, 64);
      for (size_t threads : {2, 3}) {
        for (size_t blockSize : {7, 64}) {
          // The insertion is named by the code of its first byte, since a CR or an end mark would
          // spoil the message: 'x' shows as 120.
          ExpectSame(Convert(dir, text, false, threads, blockSize), want,
                     std::string("insertion ") + std::to_string(insertion[0]) + " at " +
                         std::to_string(at) + ", threads " + std::to_string(threads) +
                         ", blocks of " + std::to_string(blockSize));
        }
      }
    }
  }
}

// Inputs where some parts find no white space to start at, or hold a number longer than a
// part, a byte-order mark, or nothing.
TEST(ParallelReadTest, PartsWithoutWhiteSpace) {
  ScratchDir dir;
  // Grows to 3001 bytes, 1501 numbers with no white space anywhere.
  std::string dense = "1";
  while (dense.size() < 3000)
    dense += "-1";
  // A sign and 2000 digits: with blocks of 3 or 64 bytes, many parts lie wholly inside this one
  // number.
  std::string longNumber = "-";
  for (int i = 0; i < 2000; ++i)
    longNumber += static_cast<char>('0' + i % 10);
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"dense", dense},
      {"long number", Numbers(300, 2) + longNumber + " " + Numbers(300, 3)},
      {"byte-order mark", "\xEF\xBB\xBF" + Numbers(1000, 4)},
      {"byte-order mark, then an error", "\xEF\xBB\xBF" + Numbers(500, 5) + " ," + "7"},
      {"empty", ""},
      {"white space", std::string(1000, ' ')},
      {"sign at the end", Numbers(500, 6) + " -"},
      {"out of range only at the end", std::string(900, ' ') + "\n\n99999"},
  };
  for (const auto& [name, text] : inputs) {
    for (bool int16 : {false, true}) {
      // The block is larger than any of these inputs, so the reference reads the text in one
      // piece.
      const Converted want = Convert(dir, text, int16, 1, 1 << 20);
      for (size_t threads : {2, 4}) {
        // A block of 3 bytes is exactly as long as the byte-order mark, so the mark can fill a
        // block by itself.
        for (size_t blockSize : {3, 64, 1 << 20}) {
          ExpectSame(Convert(dir, text, int16, threads, blockSize), want,
                     std::string(name) + ", threads " + std::to_string(threads) + ", blocks of " +
                         std::to_string(blockSize));
        }
      }
    }
  }
}

// A read error part way through is a read error, however the threads share the file.
TEST(ParallelReadTest, ReadErrorIsReported) {
  ScratchDir dir;
  // Static, so that the lambda below can use it without a capture, and atomic because several
  // threads count in it.
  static std::atomic<int> calls{0};
  FileOps ops = SystemFileOps();
  // A lambda converts to a plain function pointer only when it captures nothing, which is why it
  // calls SystemFileOps() anew instead of using `ops`.
  ops.pread = [](int fd, void* buf, size_t n, off_t offset) -> ssize_t {
    // Reads at offset 0 are not counted, and exactly the fifth of the others fails. The reads
    // after it succeed again, so one failure in one thread must be enough to end the conversion.
    if (offset > 0 && ++calls == 5) {
      // errno belongs to the thread that reads, so the value must be carried from there into the
      // report, where sysError is checked below.
      errno = EIO;
      return -1;
    }
    return SystemFileOps().pread(fd, buf, n, offset);
  };
  const Converted c = Convert(dir, Numbers(5000, 7), false, 3, 100, &ops);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.report.error, ConvertError::kInputRead);
  EXPECT_EQ(c.report.sysError, EIO);
  EXPECT_FALSE(testing::Exists(dir / "out.wav"));
}

}  // namespace
}  // namespace quovel
