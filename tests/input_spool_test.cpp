// The text of a pipe kept for a second reading: in memory up to the limit, beyond it in an
// unnamed file of the temporary folder; and conversions from a pipe that need it.
#include "convert/place/input_spool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "convert/convert.h"
#include "frontend/messages/describe.h"
#include "test_files.h"

namespace quovel {
namespace {

using testing::Listing;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

std::string Text(size_t n) {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i)
    text[i] = static_cast<char>('0' + i % 7);
  return text;
}

// Everything the spool holds, read from its start after Finish().
std::string ReadBack(InputSpool& spool) {
  std::string back;
  char buf[8192];
  for (ssize_t n; (n = read(spool.fd(), buf, sizeof buf)) > 0;)
    back.append(buf, static_cast<size_t>(n));
  return back;
}

// Whole numbers, ten a line, `n` bytes in all, ending in a line end.
std::string Numbers(size_t n) {
  std::string text;
  for (size_t i = 0; text.size() < n; ++i)
    text += std::to_string(i % 250) + (i % 10 == 9 ? "\n" : " ");
  text.resize(n, ' ');
  if (!text.empty())
    text.back() = '\n';
  return text;
}

bool Feed(InputSpool& spool, const std::string& text, size_t piece) {
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    if (!spool.Append(reinterpret_cast<const uint8_t*>(text.data() + at), n))
      return false;
  }
  return true;
}

TEST(InputSpoolTest, MemoryUpToTheLimitThenAnUnnamedFile) {
  constexpr size_t kLimit = 4096;
  struct Case {
    size_t size;
    size_t piece;
    bool inMemory;
  } cases[] = {
      {0, 1, true},                     // nothing read: an empty text all the same
      {kLimit, 1000, true},             // exactly the limit, in pieces that do not divide it
      {kLimit, kLimit, true},           // in one piece
      {kLimit + 1, 1000, false},        // one byte over: what was in memory moves to the file
      {kLimit + 1, kLimit + 1, false},  // the first piece already over
      {5 * kLimit + 3, 777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " in pieces of " + std::to_string(c.piece));
    ScratchDir dir;
    const std::string text = Text(c.size);
    InputSpool spool(SystemFileOps(), kLimit, dir.path().string());
    ASSERT_TRUE(Feed(spool, text, c.piece));
    ASSERT_TRUE(spool.Finish());
    EXPECT_EQ(spool.inMemory(), c.inMemory);
    EXPECT_EQ(spool.size(), c.size);
    EXPECT_EQ(ReadBack(spool), text);
    EXPECT_TRUE(Listing(dir.path()).empty()) << "the kept text has no name";
    if (!c.inMemory) {
      struct stat st;
      ASSERT_EQ(fstat(spool.fd(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by this user alone";
    }
  }
}

TEST(InputSpoolTest, TheProgramsLimitIs64MiB) {
  ScratchDir dir;
  const std::string text(kSpoolMemoryLimit, '1');
  InputSpool exact(SystemFileOps(), kSpoolMemoryLimit, dir.path().string());
  ASSERT_TRUE(Feed(exact, text, size_t{1} << 20));
  EXPECT_TRUE(exact.inMemory());
  InputSpool over(SystemFileOps(), kSpoolMemoryLimit, dir.path().string());
  ASSERT_TRUE(Feed(over, text + "2", size_t{1} << 20));
  ASSERT_TRUE(over.Finish());
  EXPECT_FALSE(over.inMemory());
  EXPECT_EQ(over.size(), kSpoolMemoryLimit + 1);
  char last = 0;
  EXPECT_EQ(pread(over.fd(), &last, 1, static_cast<off_t>(kSpoolMemoryLimit)), 1);
  EXPECT_EQ(last, '2');
}

// Where the file system makes no unnamed files, a named one whose name is gone at once.
int RefuseUnnamed(int dir, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return openat(dir, name, flags, mode);
}

TEST(InputSpoolTest, WithoutUnnamedFilesANameRemovedAtOnce) {
  ScratchDir dir;
  FileOps ops = SystemFileOps();
  ops.openat = RefuseUnnamed;
  const std::string text = Text(10000);
  InputSpool spool(ops, 100, dir.path().string());
  ASSERT_TRUE(Feed(spool, text, 64));
  ASSERT_TRUE(spool.Finish());
  EXPECT_FALSE(spool.inMemory());
  EXPECT_EQ(ReadBack(spool), text);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(InputSpoolTest, AMissingFolderFailsOnlyBeyondTheLimit) {
  ScratchDir dir;
  const std::string missing = dir / "no-such-folder";
  InputSpool within(SystemFileOps(), 100, missing);
  EXPECT_TRUE(Feed(within, Text(100), 30));
  EXPECT_TRUE(within.Finish());
  InputSpool beyond(SystemFileOps(), 100, missing);
  EXPECT_FALSE(Feed(beyond, Text(101), 30));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(beyond.folder(), missing);
}

// Conversions from a pipe whose text is written by another thread, into a file reached
// through a descriptor, which needs the count before the data: the text is read twice.
class PipeConversionTest : public ::testing::Test {
 protected:
  static constexpr size_t kLimit = 4096;

  // A conversion that stops early leaves the writer to a pipe nobody reads: a failed write.
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }

  // Converts `text` from a pipe at quality 0; `output` is opened for writing and named by
  // its descriptor where `inPlace`, else by its name.
  bool Convert(const std::string& text, const std::string& folder, ConvertReport& report,
               bool inPlace = true) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
        if (n <= 0)
          break;
        at += static_cast<size_t>(n);
      }
      close(fds[1]);
    });
    ConvertOptions options;
    options.spoolMemory = kLimit;
    options.spoolFolder = folder;
    options.blockSize = 1000;  // blocks that straddle the limit
    const int out = inPlace ? open(output.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    const std::string outName = inPlace ? "/dev/fd/" + std::to_string(out) : output;
    const bool ok =
        ConvertTextToWav(0, "/dev/fd/" + std::to_string(fds[0]), outName, false, &report, options);
    close(fds[0]);
    writer.join();
    if (out >= 0)
      close(out);
    return ok;
  }
  // The same text from a regular file.
  std::string Expected(const std::string& text) {
    WriteFile(dir / "in.txt", text);
    EXPECT_TRUE(ConvertTextToWav(0, dir / "in.txt", dir / "expected.wav", false));
    return ReadFile(dir / "expected.wav");
  }

  ScratchDir dir;
  ScratchDir temporary;
  const std::string output = dir / "out.wav";
};

TEST_F(PipeConversionTest, ExactSizesWhereverTheTextIsKept) {
  const std::string missing = temporary / "missing";
  struct Case {
    const char* name;
    size_t size;
    bool folderThere;
  } cases[] = {
      {"empty", 0, false},
      {"exactly the limit, in memory: no folder needed", kLimit, false},
      {"one byte over, in the folder", kLimit + 1, true},
      {"many blocks over", 20 * kLimit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Numbers(c.size);
    WriteFile(output, "");
    ConvertReport report;
    ASSERT_TRUE(Convert(text, c.folderThere ? temporary.path().string() : missing, report))
        << DescribeReport(report);
    EXPECT_EQ(ReadFile(output), Expected(text));
    EXPECT_TRUE(Listing(temporary.path()).empty());
  }
}

TEST_F(PipeConversionTest, AFolderThatCannotKeepTheTextWritesNothing) {
  const std::string missing = temporary / "missing";
  WriteFile(output, "");
  ConvertReport report;
  EXPECT_FALSE(Convert(Numbers(kLimit + 1), missing, report));
  EXPECT_EQ(report.error, ConvertError::kInputSpool);
  EXPECT_EQ(report.sysError, ENOENT);
  EXPECT_EQ(report.folder, missing);
  EXPECT_EQ(ReadFile(output), "") << "nothing written before the text is kept";
  EXPECT_NE(DescribeReport(report).find("«" + missing + "»"), std::string::npos)
      << DescribeReport(report);
}

TEST_F(PipeConversionTest, AReadingErrorBeyondTheLimitHasItsLineAndColumn) {
  // 3000 lines "1" then a line "2 x": the x is far beyond the part kept in memory.
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "1\n";
  text += "2 x\n3\n";
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "two passes" : "one pass into a new file");
    WriteFile(output, "");
    ConvertReport report;
    EXPECT_FALSE(Convert(text, temporary.path().string(), report, inPlace));
    EXPECT_EQ(report.error, ConvertError::kBadByte);
    EXPECT_EQ(report.byte, 'x');
    EXPECT_EQ(report.offset, 6002u);
    EXPECT_EQ(report.line, 3001u);
    EXPECT_EQ(report.column, 3u);
    EXPECT_EQ(ReadFile(output), "");
  }
  // Where a single pass writes the file, nothing is kept: a missing folder does not matter,
  // and a lone sign that ends a block is placed by the lines counted on the way.
  std::string sign;
  for (int i = 0; i < 499; ++i)
    sign += "1\n";
  sign += " -\n";  // the sign is byte 999, the last of the first block
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "two passes, a sign" : "one pass into a new file, a sign");
    WriteFile(output, "");
    ConvertReport report;
    EXPECT_FALSE(Convert(sign, temporary.path().string(), report, inPlace));
    EXPECT_EQ(report.error, ConvertError::kLoneSign);
    EXPECT_EQ(report.offset, 999u);
    EXPECT_EQ(report.line, 500u);
    EXPECT_EQ(report.column, 2u);
  }
  ConvertReport report;
  std::remove(output.c_str());
  EXPECT_TRUE(Convert(Numbers(kLimit + 1), temporary / "missing", report, false))
      << DescribeReport(report);
  EXPECT_EQ(ReadFile(output), Expected(Numbers(kLimit + 1)));
}

}  // namespace
}  // namespace quovel
