/*
 * Runs ConvertTextToWav on real files in a scratch folder and compares the resulting bytes, the
 * report and the folder's contents with what is expected. Several tests of refusals and failures
 * first put a recognisable old file under the output's name, then check that it survived and that
 * no temporary file joined it. The last test passes a FileOps table with one system call replaced
 * by a failing stub, which reaches errors that a healthy disk would not give.
 */
#include "convert/convert.h"
#include "frontend/messages/describe.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/reading_cases.h"
#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::ReadFile;
using testing::ReadingCase;
using testing::ScratchDir;
using testing::WriteFile;

// The expected header comes from MakeWavHeader itself, so comparing with it shows which quality
// and data size the converter used, not whether the header's own fields are right.
std::string HeaderBytes(int quality, size_t dataSize) {
  const WavHeader h = MakeWavHeader(quality, static_cast<uint32_t>(dataSize));
  return std::string(h.begin(), h.end());
}

// GoogleTest builds a new fixture object for each test, so files and report values do not carry
// over between tests. Within one test the same report is passed to several calls.
class ConvertTest : public ::testing::Test {
 protected:
  // An output that exists before a failing call and must be left exactly as it was.
  static constexpr const char* kOldOutput = "RIFF....WAVE an earlier WAV file, not to be lost";

  // Must stay ahead of in and out: members are initialised in declaration order, and both paths
  // are built from dir.
  ScratchDir dir;
  std::string in = dir / "in.txt";
  std::string out = dir / "out.wav";
  ConvertReport report;

  // Needs kOldOutput written to out beforehand and a folder holding just these two names, so a
  // test that adds links or other files cannot use it.
  void ExpectUntouched() {
    EXPECT_EQ(ReadFile(out), kOldOutput);
    EXPECT_EQ(testing::Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}))
        << "a temporary file was left behind";
  }
};

// Every reading case, through files, read in blocks of several sizes, from one byte up.
TEST_F(ConvertTest, ReadingCasesGiveExactFiles) {
  for (const ReadingCase& c : testing::ReadingCases()) {
    WriteFile(in, c.input);
    // Blocks of one to five bytes cut numbers and signs between reads, so the right result depends
    // on the reader's state carrying over.
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      // Written again for each run because a successful one replaces it. It has RIFF at byte 0 and
      // WAVE at byte 8, so it is accepted as a WAV file and the call gets as far as reading the
      // text.
      WriteFile(out, kOldOutput);
      ConvertOptions options;
      options.blockSize = block;
      const bool ok = ConvertTextToWav(3, in, out, c.valueBytes == 2, &report, options);
      if (c.stop == ReadStop::kNone) {
        ASSERT_TRUE(ok) << DescribeReport(report);
        EXPECT_EQ(ReadFile(out), HeaderBytes(3, c.data.size()) + c.data);
        EXPECT_EQ(report.dataBytes, c.data.size());
      } else {
        ASSERT_FALSE(ok);
        EXPECT_EQ(report.error,
                  c.stop == ReadStop::kBadByte ? ConvertError::kBadByte : ConvertError::kLoneSign);
        EXPECT_EQ(report.offset, c.offset);
        EXPECT_EQ(report.line, c.line);
        EXPECT_EQ(report.column, c.column);
        // The offset counts from zero, so it indexes the input directly. The cast lets bytes from
        // 80 hex compare equal even where char is signed.
        EXPECT_EQ(static_cast<char>(report.byte), c.input[c.offset]);
        ExpectUntouched();
      }
    }
  }
}

TEST_F(ConvertTest, ThousandSixteenBitNumbers) {
  std::string text;
  // The values run from -18000 to 999 * 37 - 18000 = 18963, so all of them fit in 16 bits.
  for (int i = 0; i < 1000; ++i)
    text += std::to_string(i * 37 - 18000) + "\n";
  WriteFile(in, text);
  ASSERT_TRUE(ConvertTextToWav(13, in, out, true, &report));
  const std::string wav = ReadFile(out);
  ASSERT_EQ(wav.size(), 2046u);
  EXPECT_EQ(wav.substr(0, 46), HeaderBytes(13, 2000));
  // Values are stored low byte first: the last one, 18963, is 4A13 hex, so byte 2044 holds 13 and
  // byte 2045 holds 4A.
  EXPECT_EQ(static_cast<uint8_t>(wav[46 + 2 * 999]), static_cast<uint8_t>(999 * 37 - 18000));
  EXPECT_FALSE(report.partialFrame);
}

// Nothing ties the count of values to the quality, but a partial frame earns a warning.
TEST_F(ConvertTest, PartialFrameIsWrittenAndWarnedAbout) {
  WriteFile(in, "1 2 3");
  ASSERT_TRUE(ConvertTextToWav(15, in, out, false, &report));  // 4-byte frames
  EXPECT_EQ(ReadFile(out), HeaderBytes(15, 3) + testing::Bytes({1, 2, 3}));
  EXPECT_TRUE(report.partialFrame);
  EXPECT_NE(DescribeReport(report).find("Предупреждение"), std::string::npos);

  // The flag alone sets the width of the values, so three of them give 6 bytes even under an 8-bit
  // header. The report still holds partialFrame from the call above, which this call has to clear.
  ASSERT_TRUE(ConvertTextToWav(0, in, out, true, &report));  // 8-bit header, two bytes each
  EXPECT_EQ(ReadFile(out), HeaderBytes(0, 6) + testing::Bytes({1, 0, 2, 0, 3, 0}));
  EXPECT_FALSE(report.partialFrame);
  EXPECT_EQ(DescribeReport(report), "");
}

TEST_F(ConvertTest, QualityOutsideTheTableTouchesNothing) {
  WriteFile(in, "1 2");
  // -1 and 16 lie just past the two ends of the table; other tests convert with 0 and 15.
  for (int quality : {-1, 16, 24}) {
    SCOPED_TRACE(quality);
    WriteFile(out, kOldOutput);
    EXPECT_FALSE(ConvertTextToWav(quality, in, out, false, &report));
    EXPECT_EQ(report.error, ConvertError::kBadQuality);
    EXPECT_NE(DescribeReport(report).find(std::to_string(quality)), std::string::npos);
    ExpectUntouched();
  }
}

TEST_F(ConvertTest, MissingInputCreatesNoOutput) {
  EXPECT_FALSE(ConvertTextToWav(0, dir / "none.txt", out, false, &report));
  EXPECT_EQ(report.error, ConvertError::kInputOpen);
  EXPECT_EQ(report.sysError, ENOENT);
  EXPECT_EQ(report.path, dir / "none.txt");
  EXPECT_FALSE(testing::Exists(out));
}

TEST_F(ConvertTest, MissingOutputFolderLeavesInputAsItWas) {
  WriteFile(in, "1 2 3");
  EXPECT_FALSE(ConvertTextToWav(0, in, dir / "no/such/out.wav", false, &report));
  EXPECT_EQ(report.error, ConvertError::kOutputCreate);
  EXPECT_EQ(report.sysError, ENOENT);
  EXPECT_EQ(ReadFile(in), "1 2 3");
}

TEST_F(ConvertTest, SameFileThroughAnyNameIsRefused) {
  WriteFile(in, "1 2 3");
  ASSERT_EQ(link(in.c_str(), (dir / "hard.txt").c_str()), 0);
  // A relative target is resolved from the link's own folder, not from the working directory of
  // the test.
  ASSERT_EQ(symlink("in.txt", (dir / "soft.wav").c_str()), 0);
  for (const std::string& name : {in, dir / "hard.txt", dir / "soft.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ConvertTextToWav(0, in, name, false, &report));
    // The input is not a WAV file either, so getting kSameFile instead of kOutputNotWav shows that
    // identity is checked before content. The hard link shares no path with the input, so
    // comparing names would not find it.
    EXPECT_EQ(report.error, ConvertError::kSameFile);
    EXPECT_EQ(ReadFile(in), "1 2 3");
  }
}

// Only a WAV file or an empty one is replaced: any other file under the output's name (notes,
// the input of another run given in the wrong place) is kept exactly and named.
TEST_F(ConvertTest, OnlyAWavFileOrAnEmptyOneIsReplaced) {
  struct Case {
    const char* name;
    std::string before;
    bool replaced;
  };
  // The first 12 bytes of this (RIFF, a size, WAVE) are already enough for a file to be replaced,
  // as the case that cuts it there expects.
  const std::string wav = HeaderBytes(0, 2) + "\x05\x06";
  const std::vector<Case> cases = {
      {"text file", "1 2 3\n4 5 6\n", false},
      {"empty file", "", true},
      {"a WAV file", wav, true},
      {"WAV header alone", wav.substr(0, 12), true},
      {"RIFF but not WAVE", "RIFF\x24\x00\x00\x00AVI LIST", false},
      {"shorter than the header", "RIFF\x04\x00\x00\x00WAV", false},
      {"WAVE without RIFF", "RIFX\x24\x00\x00\x00WAVEfmt ", false},
      {"one byte", "x", false},
  };
  WriteFile(in, "1 2 3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own content, since a replaced one leaves a converted WAV file behind.
    WriteFile(out, c.before);
    const bool ok = ConvertTextToWav(0, in, out, false, &report);
    if (c.replaced) {
      ASSERT_TRUE(ok) << DescribeReport(report);
      EXPECT_EQ(ReadFile(out), HeaderBytes(0, 3) + "\x01\x02\x03");
    } else {
      ASSERT_FALSE(ok);
      EXPECT_EQ(report.error, ConvertError::kOutputNotWav);
      EXPECT_EQ(DescribeReport(report), "«" + out + "» — не файл WAV; он оставлен без изменений.");
      EXPECT_EQ(ReadFile(out), c.before);
    }
    EXPECT_EQ(testing::Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}))
        << "a temporary file was left behind";
  }
  // Through a link the file it names is looked at, and kept with the link.
  WriteFile(dir / "notes.txt", "notes");
  // The loop leaves a regular file here, and symlink fails with EEXIST when the name is taken.
  ASSERT_EQ(unlink(out.c_str()), 0);
  ASSERT_EQ(symlink("notes.txt", out.c_str()), 0);
  EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report));
  EXPECT_EQ(report.error, ConvertError::kOutputNotWav);
  EXPECT_EQ(ReadFile(dir / "notes.txt"), "notes");
}

TEST_F(ConvertTest, DataBeyondTheSizeLimitIsRefused) {
  WriteFile(in, "1 2 3");
  WriteFile(out, kOldOutput);
  ConvertOptions options;
  // The limit is inclusive: three 16-bit values take 6 bytes, which a limit of 5 refuses and a
  // limit of 6 lets through.
  options.maxDataSize = 5;
  EXPECT_FALSE(ConvertTextToWav(0, in, out, true, &report, options));  // 6 bytes
  EXPECT_EQ(report.error, ConvertError::kTooLarge);
  ExpectUntouched();
  options.maxDataSize = 6;
  EXPECT_TRUE(ConvertTextToWav(0, in, out, true, &report, options));
}

TEST_F(ConvertTest, SymbolicLinkIsFollowedAndKept) {
  WriteFile(in, "9");
  WriteFile(dir / "target.wav", "RIFF....WAVE old");
  ASSERT_EQ(symlink("target.wav", out.c_str()), 0);
  ASSERT_TRUE(ConvertTextToWav(0, in, out, false, &report)) << DescribeReport(report);
  struct stat st;
  // lstat describes the link itself; stat would follow it to target.wav, and S_ISLNK would be
  // false.
  ASSERT_EQ(lstat(out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "target.wav"), HeaderBytes(0, 1) + "\x09");
}

TEST_F(ConvertTest, SymbolicLinkLoopIsNotReplaced) {
  WriteFile(in, "9");
  // symlink does not need its target to exist, so the loop can be made one link at a time.
  // Following either name then fails with ELOOP.
  ASSERT_EQ(symlink("loop.wav", out.c_str()), 0);
  ASSERT_EQ(symlink("out.wav", (dir / "loop.wav").c_str()), 0);
  EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report));
  EXPECT_EQ(report.error, ConvertError::kOutputCreate);
  EXPECT_EQ(report.sysError, ELOOP);
  struct stat st;
  ASSERT_EQ(lstat(out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing::Listing(dir.path()),
            (std::vector<std::string>{"in.txt", "loop.wav", "out.wav"}));
}

TEST_F(ConvertTest, PermissionBitsOfAReplacedFileAreKept) {
  WriteFile(in, "1");
  WriteFile(out, kOldOutput);
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(ConvertTextToWav(0, in, out, false, &report));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission, set-ID and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The umask belongs to the whole process, so the old value is kept to be put back. With 027 the
  // group loses write (6 becomes 4) and others lose everything (6 becomes 0).
  const mode_t old = umask(027);
  ASSERT_TRUE(ConvertTextToWav(0, in, dir / "new.wav", false, &report));
  umask(old);
  ASSERT_EQ(stat((dir / "new.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less the umask
}

// System calls that fail part way: every one leaves the old output and no stray file.
struct FailingCall {
  const char* name;
  FileOps ops;
  ConvertError error;
  int sysError;
};

// The error code is a template argument, so each instance is a plain function with the signature
// of write.
template <int Errno>
ssize_t FailWrite(int, const void*, size_t) {
  errno = Errno;
  return -1;
}
// Makes short writes, which write is allowed to do, so the caller must go on with the rest, and
// fails on every third call. Two halved calls cannot finish the 10000 bytes of data in the test
// below, so the failure is reached.
ssize_t WriteHalfThenFail(int fd, const void* buf, size_t n) {
  static int calls = 0;
  if (++calls % 3 == 0) {
    errno = ENOSPC;
    return -1;
  }
  // A single byte is written whole: half of it would be 0 bytes, and the caller would make no
  // progress.
  return ::write(fd, buf, n > 1 ? n / 2 : n);
}
ssize_t FailPwrite(int, const void*, size_t, off_t) {
  errno = EIO;
  return -1;
}
int FailFsync(int) {
  errno = EIO;
  return -1;
}
// Really closes the descriptor so that the test does not leak it. errno is set afterwards because
// close may change it.
int FailClose(int fd) {
  ::close(fd);
  errno = EDQUOT;
  return -1;
}
int FailRename(int, const char*, int, const char*) {
  errno = EXDEV;
  return -1;
}
int FailFstat(int, struct stat*) {
  errno = EIO;
  return -1;
}
// EIO is a real failure, unlike ENOENT, which would just say that no such file exists.
int FailFstatat(int, const char*, struct stat*, int) {
  errno = EIO;
  return -1;
}
int FailFaccessat(int, const char*, int, int) {
  errno = EACCES;
  return -1;
}
int FailFchmod(int, mode_t) {
  errno = EPERM;
  return -1;
}
int FailLinkat(int, const char*, int, const char*, int) {
  errno = ENOSPC;
  return -1;
}
ssize_t FailListxattr(const char*, char*, size_t) {
  errno = EIO;
  return -1;
}
int FailRemovexattr(int, const char*) {
  errno = EPERM;
  return -1;
}

TEST_F(ConvertTest, FailingSystemCallsLoseNothing) {
  std::string text;
  // Gives 30000 bytes of text, eight blocks of 4096 or less, so a failing write can strike with
  // input still unread.
  for (int i = 0; i < 5000; ++i)
    text += "12345 ";
  WriteFile(in, text);
  const FileOps sys = SystemFileOps();
  // Copies the real system calls and lets the caller change one, so the rest of the conversion
  // runs as usual and the error can be traced to that call.
  auto with = [&](auto change) {
    FileOps ops = sys;
    change(ops);
    return ops;
  };
  const std::vector<FailingCall> cases = {
      {"write", with([](FileOps& o) { o.write = FailWrite<ENOSPC>; }), ConvertError::kOutputWrite,
       ENOSPC},
      {"short writes, then full disk", with([](FileOps& o) { o.write = WriteHalfThenFail; }),
       ConvertError::kOutputWrite, ENOSPC},
      {"header", with([](FileOps& o) { o.pwrite = FailPwrite; }), ConvertError::kOutputWrite, EIO},
      {"fsync", with([](FileOps& o) { o.fsync = FailFsync; }), ConvertError::kOutputSync, EIO},
      {"close", with([](FileOps& o) { o.close = FailClose; }), ConvertError::kOutputClose, EDQUOT},
      {"rename", with([](FileOps& o) { o.renameat = FailRename; }), ConvertError::kOutputReplace,
       EXDEV},
      {"the input's fstat", with([](FileOps& o) { o.fstat = FailFstat; }), ConvertError::kInputOpen,
       EIO},
      {"the output's fstatat", with([](FileOps& o) { o.fstatat = FailFstatat; }),
       ConvertError::kOutputCreate, EIO},
      {"faccessat", with([](FileOps& o) { o.faccessat = FailFaccessat; }),
       ConvertError::kOutputCreate, EACCES},
      {"fchmod", with([](FileOps& o) { o.fchmod = FailFchmod; }), ConvertError::kOutputReplace,
       EPERM},
      {"linkat", with([](FileOps& o) { o.linkat = FailLinkat; }), ConvertError::kOutputReplace,
       ENOSPC},
      {"the old file's attributes", with([](FileOps& o) { o.llistxattr = FailListxattr; }),
       ConvertError::kOutputCreate, EIO},
      {"the new file's inherited ACL", with([](FileOps& o) { o.fremovexattr = FailRemovexattr; }),
       ConvertError::kOutputReplace, EPERM},
  };
  for (const FailingCall& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(out, kOldOutput);
    ConvertOptions options;
    // The options hold a pointer, so the table must outlive the call; it lives in cases until the
    // test ends.
    options.fileOps = &c.ops;
    options.blockSize = 4096;
    EXPECT_FALSE(ConvertTextToWav(1, in, out, true, &report, options));
    EXPECT_EQ(report.error, c.error);
    EXPECT_EQ(report.sysError, c.sysError);
    EXPECT_FALSE(DescribeReport(report).empty());
    ExpectUntouched();
  }
}

}  // namespace
}  // namespace quovel
