// Where the output goes on Windows: names with any Unicode character, an existing file
// replaced whole or kept whole, files Windows will not let go of, and failing calls. Every
// failure leaves the old output byte for byte and no temporary file beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "frontend/messages/describe.h"
#include "tests/test_files.h"
#include "text/system.h"

namespace quovel {
namespace {

using testing::ScratchDir;

constexpr const char* kOldOutput = "an earlier WAV file, not to be lost";

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(PathFromUtf8(name), std::ios::binary) << bytes;
}

std::string Read(const std::string& name) {
  std::ifstream in(PathFromUtf8(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything in the folder, by UTF-8 name, sorted.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(Utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string Header(int quality, uint32_t dataBytes) {
  const WavHeader h = MakeWavHeader(quality, dataBytes);
  return std::string(h.begin(), h.end());
}

class WindowsPlacementTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string folder = Utf8(dir.path());
  std::string in = folder + "/вход.txt";
  ConvertReport report;

  void SetUp() override { Write(in, "1 2 3 -1"); }
};

// Names as users give them on Windows: Cyrillic, spaces, other scripts, characters beyond the
// Basic Multilingual Plane, backslashes between folders.
TEST_F(WindowsPlacementTest, AnyUnicodeNameIsWrittenAndReplaced) {
  std::filesystem::create_directories(PathFromUtf8(folder + "/папка с пробелом"));
  const std::string expected = Header(0, 4) + std::string("\x01\x02\x03\xFF", 4);
  for (const std::string name :
       {"выход.wav", "папка с пробелом/выход №1.wav", "日本語 ファイル.wav", "emoji 🎵.wav",
        "Ελληνικά.wav", "папка с пробелом\\обратная косая.wav"}) {
    SCOPED_TRACE(name);
    const std::string out = folder + "/" + name;
    ASSERT_TRUE(ConvertTextToWav(0, in, out, false, &report)) << DescribeReport(report);
    EXPECT_EQ(Read(out), expected);
    Write(out, kOldOutput);
    ASSERT_TRUE(ConvertTextToWav(0, in, out, false, &report)) << DescribeReport(report);
    EXPECT_TRUE(report.outputExisted);
    EXPECT_EQ(Read(out), expected);
  }
  const std::string input = folder + "/ввод 🎵.txt";
  Write(input, "7");
  ASSERT_TRUE(ConvertTextToWav(0, input, folder + "/из юникода.wav", false, &report))
      << DescribeReport(report);
  EXPECT_EQ(Read(folder + "/из юникода.wav"), Header(0, 1) + "\x07");
}

// Outputs that must be refused before anything is written, the old file kept.
TEST_F(WindowsPlacementTest, RefusedOutputsAreKept) {
  const std::string out = folder + "/out.wav";
  struct Case {
    const char* name;
    void (*prepare)(const std::string& out, const std::string& in);
    ConvertError error;
  };
  const Case cases[] = {
      {"read-only",
       [](const std::string& out, const std::string&) {
         SetFileAttributesW(PathFromUtf8(out).c_str(), FILE_ATTRIBUTE_READONLY);
       },
       ConvertError::kOutputCreate},
      {"the input under a second name (a hard link)",
       [](const std::string& out, const std::string& in) {
         DeleteFileW(PathFromUtf8(out).c_str());
         CreateHardLinkW(PathFromUtf8(out).c_str(), PathFromUtf8(in).c_str(), nullptr);
       },
       ConvertError::kSameFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(out, kOldOutput);
    c.prepare(out, in);
    const std::string before = Read(out);
    EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report));
    EXPECT_EQ(report.error, c.error) << DescribeReport(report);
    EXPECT_EQ(Read(out), before);
    EXPECT_EQ(Read(in), "1 2 3 -1");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"out.wav", "вход.txt"}));
    SetFileAttributesW(PathFromUtf8(out).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(PathFromUtf8(out).c_str());
  }
}

// A file another program holds open without leave to remove it (a player playing it) cannot be
// replaced: that is known before the conversion, and the file stays.
TEST_F(WindowsPlacementTest, AFileHeldOpenElsewhereIsKept) {
  const std::string out = folder + "/playing.wav";
  Write(out, kOldOutput);
  const HANDLE player = CreateFileW(PathFromUtf8(out).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(player, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report));
  EXPECT_EQ(report.error, ConvertError::kOutputCreate) << DescribeReport(report);
  CloseHandle(player);
  EXPECT_EQ(Read(out), kOldOutput);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"playing.wav", "вход.txt"}));
}

template <int Errno>
ssize_t FailWrite(int, const void*, size_t) {
  errno = Errno;
  return -1;
}
ssize_t FailPwrite(int, const void*, size_t, off_t) {
  errno = EIO;
  return -1;
}
int FailFlush(int) {
  errno = EIO;
  return -1;
}
int FailRename(int, const char*, int, const char*) {
  errno = EACCES;
  return -1;
}
int FailCreate(int dir, const char* name, int flags, mode_t mode) {
  if (flags & O_CREAT) {
    errno = ENOSPC;
    return -1;
  }
  return SystemFileOps().openat(dir, name, flags, mode);
}

// Every failing call of the placement: the old output whole, no temporary file, the call and
// its reason in the report.
TEST_F(WindowsPlacementTest, FailingCallsLoseNothing) {
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "12345 ";
  Write(in, text);
  const std::string out = folder + "/выход.wav";
  struct Case {
    const char* name;
    void (*change)(FileOps&);
    ConvertError error;
    int sysError;
  };
  const Case cases[] = {
      {"write", [](FileOps& o) { o.write = FailWrite<ENOSPC>; }, ConvertError::kOutputWrite,
       ENOSPC},
      {"header", [](FileOps& o) { o.pwrite = FailPwrite; }, ConvertError::kOutputWrite, EIO},
      {"FlushFileBuffers", [](FileOps& o) { o.fsync = FailFlush; }, ConvertError::kOutputSync, EIO},
      {"MoveFileExW", [](FileOps& o) { o.renameat = FailRename; }, ConvertError::kOutputReplace,
       EACCES},
      {"temporary file", [](FileOps& o) { o.openat = FailCreate; }, ConvertError::kTemporaryCreate,
       ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(out, kOldOutput);
    FileOps ops = SystemFileOps();
    c.change(ops);
    ConvertOptions options;
    options.fileOps = &ops;
    EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report, options));
    EXPECT_EQ(report.error, c.error) << DescribeReport(report);
    EXPECT_EQ(report.sysError, c.sysError);
    EXPECT_TRUE(report.outputKept);
    EXPECT_EQ(Read(out), kOldOutput);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"вход.txt", "выход.wav"}));
  }
}

// A replaced file keeps the attributes a user set on it; the data are the new file's.
TEST_F(WindowsPlacementTest, HiddenAttributeOfAReplacedFileIsKept) {
  const std::string out = folder + "/hidden.wav";
  Write(out, kOldOutput);
  SetFileAttributesW(PathFromUtf8(out).c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(ConvertTextToWav(0, in, out, false, &report)) << DescribeReport(report);
  EXPECT_NE(GetFileAttributesW(PathFromUtf8(out).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Read(out), Header(0, 4) + std::string("\x01\x02\x03\xFF", 4));
}

}  // namespace
}  // namespace quovel
