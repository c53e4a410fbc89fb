// Faults the converter must survive: a full disk, failing system calls, outputs that are not
// plain files, outputs that cannot be made, hostile inputs, and two conversions racing for one
// output. Every case checks the result, the words the user gets, and that an earlier output is
// still there byte for byte, with no stray file beside it.
//
// Some cases need a private mount namespace or a second user; they run in a child process,
// as root does in CI, and are skipped with the reason where that is not allowed.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
#include "frontend/messages/describe.h"
#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::Exists;
using testing::Listing;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

constexpr const char* kOldOutput = "RIFF.... an earlier WAV file that must survive";

std::string Wav(int quality, const std::string& data) {
  const WavHeader h = MakeWavHeader(quality, static_cast<uint32_t>(data.size()));
  return std::string(h.begin(), h.end()) + data;
}

// A text of `count` numbers and the 8-bit sample data it gives.
struct Numbers {
  std::string text;
  std::string data;
};
Numbers MakeNumbers(size_t count, int seed = 0) {
  Numbers n;
  for (size_t i = 0; i < count; ++i) {
    const int v = static_cast<int>((i * 7 + static_cast<size_t>(seed)) % 1000) - 500;
    n.text += std::to_string(v) + (i % 10 == 9 ? "\n" : " ");
    n.data.push_back(static_cast<char>(static_cast<uint8_t>(v)));
  }
  return n;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The result of one failed conversion: its error, errno and the user's words.
void ExpectFailure(bool ok, const ConvertReport& report, ConvertError error, int sysError,
                   const std::string& words) {
  EXPECT_FALSE(ok);
  EXPECT_EQ(report.error, error) << DescribeReport(report);
  EXPECT_EQ(report.sysError, sysError)
      << DescribeReport(report) << " (" << strerror(sysError) << " expected)";
  EXPECT_TRUE(Contains(DescribeReport(report), words))
      << '"' << DescribeReport(report) << "\" does not say \"" << words << '"';
}

// ---- Running a case in a child process --------------------------------------------------

// What a child sends back: "skip: why" to skip, or the fields of a conversion's outcome.
struct ChildOutcome {
  std::string skip;
  bool ok = false;
  ConvertReport report;
  std::string description;
  std::string outputAfter;  // the output file's bytes afterwards
  std::string listing;      // the names in the output's folder afterwards, "/"-separated
};

std::string Field(const std::string& s) {
  return std::to_string(s.size()) + ":" + s;
}

std::string Encode(const ChildOutcome& o) {
  return Field(o.skip) + Field(o.ok ? "1" : "0") +
         Field(std::to_string(static_cast<int>(o.report.error))) +
         Field(std::to_string(o.report.sysError)) + Field(o.description) + Field(o.outputAfter) +
         Field(o.listing);
}

ChildOutcome Decode(const std::string& bytes) {
  std::vector<std::string> f;
  for (size_t at = 0; at < bytes.size();) {
    const size_t colon = bytes.find(':', at);
    const size_t n = std::stoul(bytes.substr(at, colon - at));
    f.push_back(bytes.substr(colon + 1, n));
    at = colon + 1 + n;
  }
  ChildOutcome o;
  if (f.size() != 7) {
    o.skip = "the child process sent no outcome";
    ADD_FAILURE() << o.skip;
    return o;
  }
  o.skip = f[0];
  o.ok = f[1] == "1";
  o.report.error = static_cast<ConvertError>(std::stoi(f[2]));
  o.report.sysError = std::stoi(f[3]);
  o.description = f[4];
  o.outputAfter = f[5];
  o.listing = f[6];
  return o;
}

// Runs `body` in a forked child and returns its outcome. The child's mounts and user are its
// own and go away with it.
ChildOutcome InChild(const std::function<ChildOutcome()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string bytes = Encode(body());
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t w = write(fds[1], bytes.data() + at, bytes.size() - at);
      if (w <= 0)
        _exit(3);
      at += static_cast<size_t>(w);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string bytes;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed";
  return Decode(bytes);
}

ChildOutcome Skip(const std::string& why) {
  ChildOutcome o;
  o.skip = why;
  return o;
}

// In the child: mounts made from now on are seen by this process alone.
std::string PrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    return std::string("no private mount namespace (unshare: ") + strerror(errno) +
           "); run as root to test this";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + strerror(errno);
  }
  return "";
}

ChildOutcome ConvertAndLook(int quality, const std::string& in, const std::string& out,
                            const std::string& folder, bool int16 = false) {
  ChildOutcome o;
  o.ok = ConvertTextToWav(quality, in, out, int16, &o.report);
  o.description = DescribeReport(o.report);
  o.outputAfter = ReadFile(out);
  for (const std::string& name : Listing(folder))
    o.listing += (o.listing.empty() ? "" : "/") + name;
  return o;
}

class FaultTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string in = dir / "in.txt";
  std::string out = dir / "out.wav";
  ConvertReport report;

  void ExpectOldOutputAlone(const std::filesystem::path& folder, const std::string& name) {
    EXPECT_EQ(ReadFile((folder / name).string()), kOldOutput);
    for (const std::string& entry : Listing(folder)) {
      EXPECT_FALSE(Contains(entry, ".tmp")) << "a temporary file was left behind: " << entry;
    }
  }
};

// ---- A full disk ------------------------------------------------------------------------

// A 64 KiB file system: the data fill it part way, or it is full before the first byte.
TEST_F(FaultTest, FullDiskLeavesTheOldOutputAndNoPartialFile) {
  const Numbers numbers = MakeNumbers(100000);  // 100 KB of samples
  WriteFile(in, numbers.text);
  const std::string disk = dir / "disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const std::string target = disk + "/out.wav";

  struct Case {
    const char* name;
    bool oldOutput;
    bool fillFirst;  // fill the disk before converting
  };
  for (const Case& c : {Case{"fills during the data, old output", true, false},
                        Case{"fills during the data, no old output", false, false},
                        Case{"full before the header", true, true}}) {
    SCOPED_TRACE(c.name);
    const ChildOutcome o = InChild([&] {
      if (std::string why = PrivateMounts(); !why.empty())
        return Skip(why);
      if (mount("quovel-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return Skip(std::string("cannot mount a small tmpfs: ") + strerror(errno));
      }
      if (c.oldOutput)
        WriteFile(target, kOldOutput);
      if (c.fillFirst) {
        const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
      }
      return ConvertAndLook(0, in, target, disk);
    });
    if (!o.skip.empty())
      GTEST_SKIP() << o.skip;
    ExpectFailure(o.ok, o.report, ConvertError::kOutputWrite, ENOSPC, "на диске нет места");
    // The old file is spoken of only where there was one.
    EXPECT_EQ(o.description, "Ошибка записи выходного файла «" + target + "»: на диске нет места." +
                                 (c.oldOutput ? " Прежний файл оставлен без изменений." : ""));
    EXPECT_EQ(o.outputAfter, c.oldOutput ? kOldOutput : "");
    EXPECT_EQ(o.listing, c.fillFirst ? "filler/out.wav" : c.oldOutput ? "out.wav" : "");
  }
}

// ---- Outputs that are not plain files ---------------------------------------------------

// A private copy of a system device, made in the scratch folder: the real one is never used.
bool MakeDeviceLike(const char* system, const std::string& path, std::string* why) {
  struct stat st;
  if (stat(system, &st) != 0 || !S_ISCHR(st.st_mode)) {
    *why = std::string(system) + " is not a character device here";
    return false;
  }
  if (mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) != 0) {
    *why = std::string("mknod not permitted (") + strerror(errno) + "); run as root to test this";
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) {
    *why = std::string("devices cannot be opened in the scratch folder (") + strerror(errno) +
           "), perhaps a nodev mount";
    return false;
  }
  close(fd);
  return true;
}

void ExpectCharacterDevice(const std::string& path, dev_t rdev) {
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << path << " is no longer a character device";
  EXPECT_EQ(st.st_rdev, rdev);
}

TEST_F(FaultTest, CharacterDeviceOutputIsWrittenInPlaceAndStaysADevice) {
  const Numbers numbers = MakeNumbers(5000);
  WriteFile(in, numbers.text);
  std::string why;
  const std::string null = dir / "null", full = dir / "full";
  if (!MakeDeviceLike("/dev/null", null, &why) || !MakeDeviceLike("/dev/full", full, &why)) {
    GTEST_SKIP() << why;
  }
  struct stat nullStat, fullStat;
  ASSERT_EQ(stat(null.c_str(), &nullStat), 0);
  ASSERT_EQ(stat(full.c_str(), &fullStat), 0);

  ASSERT_TRUE(ConvertTextToWav(4, in, null, false, &report)) << DescribeReport(report);
  EXPECT_EQ(report.dataBytes, numbers.data.size());
  ExpectCharacterDevice(null, nullStat.st_rdev);

  ExpectFailure(ConvertTextToWav(4, in, full, false, &report), report, ConvertError::kOutputWrite,
                ENOSPC, "на диске нет места");
  ExpectCharacterDevice(full, fullStat.st_rdev);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"full", "in.txt", "null"}));
}

class FifoTest : public FaultTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << strerror(errno);
    oldPipeHandler = signal(SIGPIPE, SIG_IGN);  // as the program does
  }
  void TearDown() override { signal(SIGPIPE, oldPipeHandler); }

  // Reads the FIFO in another thread, everything or only the first `limit` bytes, and hands
  // them over. The FIFO is open for reading when this returns, so that a writer finds its
  // reader at once. A conversion that never opens the FIFO for writing must fail the test
  // rather than hang it: after a wait the reader is released (or gives up by itself).
  std::future<std::string> Reader(size_t limit = SIZE_MAX) {
    std::promise<std::string> promise;
    std::future<std::string> future = promise.get_future();
    // Open without waiting for a writer; poll then waits for the writer's data, or its end.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << strerror(errno);
    std::thread([fd, limit, promise = std::move(promise)]() mutable {
      std::string got;
      char buf[4096];
      while (fd >= 0 && got.size() < limit) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0)
          break;
        const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - got.size()));
        if (n < 0 && errno == EAGAIN)
          continue;
        if (n <= 0)
          break;
        got.append(buf, static_cast<size_t>(n));
      }
      if (fd >= 0)
        close(fd);
      promise.set_value(std::move(got));
    }).detach();
    return future;
  }
  std::string Received(std::future<std::string>& reader) {
    if (reader.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      ADD_FAILURE() << "nothing opened the FIFO for writing";
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a waiting reader go
      if (fd >= 0)
        close(fd);
      if (reader.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
        return "";
    }
    return reader.get();
  }

  void ExpectStillFifo() {
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.fifo"}));
  }

  std::string fifo = dir / "out.fifo";
  sighandler_t oldPipeHandler = SIG_DFL;
};

TEST_F(FifoTest, ReaderGetsTheWholeFile) {
  const Numbers numbers = MakeNumbers(200000);  // more than a pipe holds
  WriteFile(in, numbers.text);
  std::future<std::string> reader = Reader();
  const bool ok = ConvertTextToWav(8, in, fifo, false, &report);
  const std::string got = Received(reader);
  ASSERT_TRUE(ok) << DescribeReport(report);
  EXPECT_TRUE(got == Wav(8, numbers.data)) << got.size() << " bytes came through";
  ExpectStillFifo();
}

// A FIFO that nobody reads: refused at once with the reason, not waited for.
TEST_F(FifoTest, NobodyReadingIsRefusedAtOnce) {
  WriteFile(in, MakeNumbers(100).text);
  std::future<bool> converted =
      std::async(std::launch::async, [&] { return ConvertTextToWav(8, in, fifo, false, &report); });
  if (converted.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
    ADD_FAILURE() << "the conversion waited for a reader";
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the waiting open go
    converted.wait();
    if (fd >= 0)
      close(fd);
  }
  ExpectFailure(converted.get(), report, ConvertError::kOutputNoReader, 0, "никто не читает");
  ExpectStillFifo();
}

TEST_F(FifoTest, ReaderThatGoesAwayIsAWriteError) {
  WriteFile(in, MakeNumbers(400000).text);
  std::future<std::string> reader = Reader(100);
  const bool ok = ConvertTextToWav(8, in, fifo, false, &report);
  const std::string got = Received(reader);
  ExpectFailure(ok, report, ConvertError::kOutputWrite, EPIPE, "получатель данных закрыл канал");
  // What was written is gone to the reader: no old file to speak of.
  EXPECT_FALSE(report.outputKept);
  EXPECT_FALSE(Contains(DescribeReport(report), "Прежний файл")) << DescribeReport(report);
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  ExpectStillFifo();
}

// ---- Failing system calls, through the file layer's seam ---------------------------------

// One system call that fails (or misbehaves) on its n-th use; every other use is real.
struct Injection {
  enum Call { kRead, kPread, kWrite, kPwrite, kFsync, kClose, kRename } call;
  int nth;         // which use, from 1
  int error;       // errno to fail with; 0: do the call short (one byte) instead
  bool interrupt;  // fail with EINTR instead, once: a retry must succeed
};
Injection g_injection;
std::atomic<int> g_uses[7];  // the reader threads count too

// Whether this use is the one to break; sets errno when it fails.
bool Inject(Injection::Call call) {
  if (g_injection.call != call || ++g_uses[call] != g_injection.nth)
    return false;
  errno = g_injection.interrupt ? EINTR : g_injection.error;
  return true;
}
bool ShortCall() {
  return !g_injection.interrupt && g_injection.error == 0;
}

const FileOps& InjectingOps() {
  static const FileOps ops = {
      [](int fd, void* buf, size_t n) -> ssize_t {
        if (!Inject(Injection::kRead))
          return ::read(fd, buf, n);
        return ShortCall() ? ::read(fd, buf, n ? 1 : 0) : -1;
      },
      [](int fd, void* buf, size_t n, off_t at) -> ssize_t {
        if (!Inject(Injection::kPread))
          return ::pread(fd, buf, n, at);
        return ShortCall() ? ::pread(fd, buf, n ? 1 : 0, at) : -1;
      },
      [](int fd, const void* buf, size_t n) -> ssize_t {
        if (!Inject(Injection::kWrite))
          return ::write(fd, buf, n);
        return ShortCall() ? ::write(fd, buf, n ? 1 : 0) : -1;
      },
      [](int fd, const void* buf, size_t n, off_t at) -> ssize_t {
        if (!Inject(Injection::kPwrite))
          return ::pwrite(fd, buf, n, at);
        return ShortCall() ? ::pwrite(fd, buf, n ? 1 : 0, at) : -1;
      },
      [](int fd) { return Inject(Injection::kFsync) ? -1 : ::fsync(fd); },
      [](int fd) {
        // The files' closes are counted: a folder's descriptor (of the path walk, or of the
        // folder synced after a rename) has no data whose loss a close could report.
        struct stat st;
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        const int r = ::close(fd);  // the descriptor is gone even when close reports an error
        return !folder && Inject(Injection::kClose) ? -1 : r;
      },
      [](int fromDir, const char* from, int toDir, const char* to) {
        return Inject(Injection::kRename) ? -1 : ::renameat(fromDir, from, toDir, to);
      },
      SystemFileOps().openat,
      SystemFileOps().syncRange,
      SystemFileOps().fdatasync,
  };
  return ops;
}

struct InjectionCase {
  const char* name;
  Injection injection;
  ConvertError error;  // kNone: the conversion must still succeed, with the exact file
  const char* words;   // in the user's message
};

class InjectionTest : public FaultTest {
 protected:
  void SetUp() override { WriteFile(in, numbers.text); }

  // Each case converts with the injecting calls, the input read on `threads` threads, and
  // fails with the old output kept or succeeds with the exact file.
  void ExpectHandled(const std::vector<InjectionCase>& cases, size_t threads) {
    for (const InjectionCase& c : cases) {
      SCOPED_TRACE(c.name);
      WriteFile(out, kOldOutput);
      g_injection = c.injection;
      std::fill(std::begin(g_uses), std::end(g_uses), 0);
      ConvertOptions options;
      options.fileOps = &InjectingOps();
      options.blockSize = 4096;
      options.threads = threads;
      const bool ok = ConvertTextToWav(0, in, out, false, &report, options);
      EXPECT_GE(g_uses[c.injection.call], c.injection.nth) << "the call was never made";
      if (c.error == ConvertError::kNone) {
        EXPECT_TRUE(ok) << DescribeReport(report);
        EXPECT_TRUE(ReadFile(out) == Wav(0, numbers.data)) << "the file differs";
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
      } else {
        ExpectFailure(ok, report, c.error, c.injection.error, c.words);
        ExpectOldOutputAlone(dir.path(), "out.wav");
      }
    }
  }

  const Numbers numbers = MakeNumbers(30000);  // several blocks of 4 KiB each way
};

TEST_F(InjectionTest, FailingSystemCallsSayWhyAndLoseNothing) {
  using I = Injection;
  const ConvertError none = ConvertError::kNone;
  const std::vector<InjectionCase> cases = {
      {"write fails late: full disk",
       {I::kWrite, 5, ENOSPC, false},
       ConvertError::kOutputWrite,
       "на диске нет места. Прежний файл оставлен без изменений."},
      {"write fails: file size limit",
       {I::kWrite, 2, EFBIG, false},
       ConvertError::kOutputWrite,
       "превышен допустимый размер файла"},
      {"write fails: quota",
       {I::kWrite, 1, EDQUOT, false},
       ConvertError::kOutputWrite,
       "исчерпана дисковая квота"},
      {"write fails: I/O error",
       {I::kWrite, 3, EIO, false},
       ConvertError::kOutputWrite,
       "ошибка ввода-вывода"},
      {"write interrupted", {I::kWrite, 2, 0, true}, none, ""},
      {"write short", {I::kWrite, 3, 0, false}, none, ""},
      {"header write fails",
       {I::kPwrite, 1, ENOSPC, false},
       ConvertError::kOutputWrite,
       "Ошибка записи выходного файла"},
      {"header write interrupted", {I::kPwrite, 1, 0, true}, none, ""},
      {"header write short", {I::kPwrite, 1, 0, false}, none, ""},
      {"fsync fails",
       {I::kFsync, 1, EIO, false},
       ConvertError::kOutputSync,
       "Не удалось сохранить на диск выходной файл"},
      {"close fails",
       {I::kClose, 1, EIO, false},
       ConvertError::kOutputClose,
       "Не удалось сохранить на диск выходной файл"},
      {"rename fails",
       {I::kRename, 1, EBUSY, false},
       ConvertError::kOutputReplace,
       "Не удалось заменить выходной файл"},
      {"read fails",
       {I::kRead, 3, EIO, false},
       ConvertError::kInputRead,
       "Ошибка чтения входного файла"},
      {"read interrupted", {I::kRead, 2, 0, true}, none, ""},
      {"read short", {I::kRead, 2, 0, false}, none, ""},
  };
  ExpectHandled(cases, 1);
}

// With several reader threads the input is read at given offsets (pread) on those threads;
// the data are still written by the calling thread.
TEST_F(InjectionTest, FailingCallsWithReaderThreads) {
  using I = Injection;
  const std::vector<InjectionCase> cases = {
      {"read fails",
       {I::kPread, 4, EIO, false},
       ConvertError::kInputRead,
       "Ошибка чтения входного файла «"},
      {"read interrupted", {I::kPread, 2, 0, true}, ConvertError::kNone, ""},
      {"read short", {I::kPread, 3, 0, false}, ConvertError::kNone, ""},
      {"write fails late",
       {I::kWrite, 6, ENOSPC, false},
       ConvertError::kOutputWrite,
       "на диске нет места"},
      {"rename fails",
       {I::kRename, 1, EACCES, false},
       ConvertError::kOutputReplace,
       "Не удалось заменить выходной файл"},
  };
  ExpectHandled(cases, 3);
}

// A device is written in place, so the data are counted first and the input read again: an
// input that gives less the second time is an error, not a short stream passed off as whole.
int g_readsBeforeEnd = 0;
TEST_F(FaultTest, DeviceOutputWhoseInputShrinksBetweenPasses) {
  WriteFile(in, MakeNumbers(20000).text);  // about 90 KB: some 23 reads of 4 KiB a pass
  std::string why;
  const std::string null = dir / "null";
  if (!MakeDeviceLike("/dev/null", null, &why))
    GTEST_SKIP() << why;
  FileOps ops = SystemFileOps();
  ops.read = [](int fd, void* buf, size_t n) -> ssize_t {
    return --g_readsBeforeEnd < 0 ? 0 : ::read(fd, buf, n);  // then the file seems to end
  };
  g_readsBeforeEnd = 30;
  ConvertOptions options;
  options.fileOps = &ops;
  options.blockSize = 4096;
  ExpectFailure(ConvertTextToWav(0, in, null, false, &report, options), report,
                ConvertError::kInputRead, 0, "Ошибка чтения входного файла «" + in + "»");
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  ExpectCharacterDevice(null, st.st_rdev);
}

// The error position is found by re-reading the input; when that fails the offset is still
// told, without a line and column.
TEST_F(FaultTest, BadByteIsReportedEvenWhenItCannotBeLocated) {
  WriteFile(in, "1 2\n3 x");
  WriteFile(out, kOldOutput);
  g_injection = {Injection::kPread, 1, EIO, false};
  std::fill(std::begin(g_uses), std::end(g_uses), 0);
  ConvertOptions options;
  options.fileOps = &InjectingOps();
  EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report, options));
  EXPECT_EQ(report.error, ConvertError::kBadByte);
  EXPECT_EQ(report.offset, 6u);
  EXPECT_EQ(report.line, 0u);
  EXPECT_EQ(DescribeReport(report),
            "Недопустимый символ 0x78 ('x') во входном файле «" + in +
                "»: байт 6 от начала файла. Файл должен содержать только целые числа, "
                "разделённые пробелами или переводами строк.");
  ExpectOldOutputAlone(dir.path(), "out.wav");
}

// ---- Inputs that cannot be read, outputs that cannot be made -------------------------------

TEST_F(FaultTest, FolderAsInputIsRefusedBeforeTheOutputIsTouched) {
  WriteFile(out, kOldOutput);
  ExpectFailure(ConvertTextToWav(0, dir.path().string(), out, false, &report), report,
                ConvertError::kInputIsDirectory, EISDIR, "это папка, а не текстовый файл");
  ExpectOldOutputAlone(dir.path(), "out.wav");
}

// Root reads any file, so as root the case runs as the user "nobody" in a child process.
TEST_F(FaultTest, InputWithoutReadPermission) {
  WriteFile(in, "1 2 3");
  WriteFile(out, kOldOutput);
  ASSERT_EQ(chmod(in.c_str(), 0), 0);
  ASSERT_EQ(chmod(out.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const ChildOutcome o = InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      return Skip(std::string("cannot become an ordinary user: ") + strerror(errno));
    }
    const int fd = open(in.c_str(), O_RDONLY);
    if (fd >= 0) {
      close(fd);
      return Skip("permission bits are not enforced for this user");
    }
    return ConvertAndLook(0, in, out, dir.path().string());
  });
  if (!o.skip.empty())
    GTEST_SKIP() << o.skip;
  ExpectFailure(o.ok, o.report, ConvertError::kInputOpen, EACCES, "нет прав доступа");
  EXPECT_EQ(o.description, "Не удалось открыть входной файл «" + in + "»: нет прав доступа.");
  EXPECT_EQ(o.outputAfter, kOldOutput);
  EXPECT_EQ(o.listing, "in.txt/out.wav");
}

TEST_F(FaultTest, OutputThatCannotBeCreated) {
  WriteFile(in, "1 2 3");
  WriteFile(dir / "plain", "not a folder");
  ASSERT_EQ(mkdir((dir / "folder.wav").c_str(), 0755), 0);
  struct Case {
    std::string output;
    int sysError;
    const char* words;
  };
  for (const Case& c : {Case{dir / "missing/out.wav", ENOENT, "файл или папка не найдены"},
                        Case{dir / "plain/out.wav", ENOTDIR, "часть пути не является папкой"},
                        Case{dir / "folder.wav", EISDIR, "это папка, а не файл"}}) {
    SCOPED_TRACE(c.output);
    ExpectFailure(ConvertTextToWav(0, in, c.output, false, &report), report,
                  ConvertError::kOutputCreate, c.sysError, c.words);
    EXPECT_TRUE(Contains(DescribeReport(report), "Не удалось создать выходной файл «" + c.output));
    EXPECT_EQ(ReadFile(in), "1 2 3");
  }
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"folder.wav", "in.txt", "plain"}));
  EXPECT_TRUE(Listing(dir / "folder.wav").empty());
}

// A read-only folder: a read-only bind mount in a private namespace (root ignores mode
// bits), or a folder without write permission for an ordinary user (root becomes "nobody"
// where it may not mount).
TEST_F(FaultTest, ReadOnlyOutputFolderKeepsTheOldOutput) {
  WriteFile(in, "1 2 3");
  const std::string folder = dir / "ro";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string target = folder + "/out.wav";
  WriteFile(target, kOldOutput);
  const ChildOutcome o = InChild([&] {
    const bool mounted =
        geteuid() == 0 && PrivateMounts().empty() &&
        mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted) {
      chmod(folder.c_str(), 0555);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        return Skip(std::string("cannot mount read-only nor become an ordinary user: ") +
                    strerror(errno));
      }
    }
    return ConvertAndLook(0, in, target, folder);
  });
  if (!o.skip.empty())
    GTEST_SKIP() << o.skip;
  const bool readOnlyMount = o.report.sysError == EROFS;
  ExpectFailure(o.ok, o.report, ConvertError::kOutputCreate, readOnlyMount ? EROFS : EACCES,
                readOnlyMount ? "файловая система доступна только для чтения" : "нет прав доступа");
  EXPECT_EQ(o.outputAfter, kOldOutput);
  EXPECT_EQ(o.listing, "out.wav");
  EXPECT_EQ(ReadFile(target), kOldOutput);
}

// Input and output one file under two names: refused before anything is written.
TEST_F(FaultTest, SameFileUnderAnotherNameIsRefused) {
  const Numbers numbers = MakeNumbers(10);
  WriteFile(in, numbers.text);
  ASSERT_EQ(link(in.c_str(), (dir / "hard.wav").c_str()), 0);
  ASSERT_EQ(symlink(in.c_str(), (dir / "soft.wav").c_str()), 0);
  ASSERT_EQ(symlink("soft.wav", (dir / "soft2.wav").c_str()), 0);
  struct Case {
    std::string input, output;
  };
  for (const Case& c :
       {Case{in, dir / "hard.wav"}, Case{dir / "hard.wav", in}, Case{in, dir / "soft2.wav"},
        Case{dir / "soft.wav", in}, Case{dir / "soft2.wav", dir / "hard.wav"}}) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    ExpectFailure(ConvertTextToWav(0, c.input, c.output, false, &report), report,
                  ConvertError::kSameFile, 0, "один и тот же файл");
    EXPECT_EQ(ReadFile(in), numbers.text);
    struct stat st;
    ASSERT_EQ(lstat((dir / "soft.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{"hard.wav", "in.txt", "soft.wav", "soft2.wav"}));
}

// ---- Hostile inputs and limits ------------------------------------------------------------

struct HostileCase {
  const char* name;
  std::string input;
  ConvertError error;  // kNone: converts to `data`
  std::string data;
  uint64_t offset, line, column;
  const char* words;
};

TEST_F(FaultTest, HostileInputs) {
  std::string nuls;  // "12 34\0" again and again
  for (int i = 0; i < 1000; ++i)
    nuls += std::string("12 34", 5) + '\0';
  std::string deep;  // a bad byte after 3 MB of good lines, past many blocks
  std::string deepData;
  for (int i = 0; i < 300000; ++i)
    deep += "1 2 3 4\n", deepData += "\x01\x02\x03\x04";
  deep += "5 6;";
  const std::vector<HostileCase> cases = {
      {"only letters", "abc", ConvertError::kBadByte, "", 0, 1, 1, "0x61 ('a')"},
      {"only high bytes", "\xFF\xFE\xFD\x80", ConvertError::kBadByte, "", 0, 1, 1, "0xFF"},
      {"UTF-16 text",
       std::string("\xFF\xFE"
                   "1\0 \0"
                   "2\0",
                   8),
       ConvertError::kBadByte, "", 0, 1, 1, "0xFF"},
      {"only NULs", std::string(64, '\0'), ConvertError::kBadByte, "", 0, 1, 1, "0x00"},
      {"a NUL every few bytes", nuls, ConvertError::kBadByte, "", 5, 1, 6,
       "Недопустимый символ 0x00 во входном файле"},
      {"NULs after the end mark", std::string("7 8\x1A\0\0\0x", 8), ConvertError::kNone, "\x07\x08",
       0, 0, 0, ""},
      {"a bad byte after 3 MB", deep, ConvertError::kBadByte, "", deep.size() - 1, 300001, 4,
       "строка 300001, позиция 4"},
  };
  for (const HostileCase& c : cases) {
    for (size_t threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " reader threads");
      WriteFile(in, c.input);
      WriteFile(out, kOldOutput);
      ConvertOptions options;
      options.blockSize = 65536;
      options.threads = threads;
      const bool ok = ConvertTextToWav(0, in, out, false, &report, options);
      if (c.error == ConvertError::kNone) {
        ASSERT_TRUE(ok) << DescribeReport(report);
        EXPECT_EQ(ReadFile(out), Wav(0, c.data));
        continue;
      }
      ExpectFailure(ok, report, c.error, 0, c.words);
      EXPECT_EQ(report.offset, c.offset);
      EXPECT_EQ(report.line, c.line);
      EXPECT_EQ(report.column, c.column);
      EXPECT_EQ(report.byte, static_cast<uint8_t>(c.input[c.offset]));
      ExpectOldOutputAlone(dir.path(), "out.wav");
    }
  }
}

// The size limit, reached after much of the data has been written: nothing of it stays.
TEST_F(FaultTest, SizeLimitReachedPartWayLeavesNothing) {
  EXPECT_EQ(ConvertOptions{}.maxDataSize, 0xFFFFFFFFull - 38);  // the RIFF size must fit
  WriteFile(in, MakeNumbers(100000).text);
  WriteFile(out, kOldOutput);
  ConvertOptions options;
  options.blockSize = 4096;
  options.maxDataSize = 150000;  // 2 bytes a number: the limit falls at number 75000
  ExpectFailure(ConvertTextToWav(1, in, out, true, &report, options), report,
                ConvertError::kTooLarge, 0, "звуковые данные не поместятся в файл WAV");
  EXPECT_EQ(report.path, in);
  ExpectOldOutputAlone(dir.path(), "out.wav");
}

// A single number of a thousand million digits: zeros, then 4660 (hex 1234). It is made on
// disk, converted and deleted again.
TEST_F(FaultTest, GigabyteNumber) {
  const std::string big = dir / "big.txt";
  {
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string zeros(size_t{1} << 20, '0');
    for (int i = 0; i < 1000; ++i) {
      if (write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size())) {
        close(fd);
        unlink(big.c_str());
        GTEST_SKIP() << "no room for a 1 GB input: " << strerror(errno);
      }
    }
    ASSERT_EQ(write(fd, "4660\n", 5), 5);
    close(fd);
  }
  const bool ok = ConvertTextToWav(1, big, out, true, &report);
  unlink(big.c_str());
  ASSERT_TRUE(ok) << DescribeReport(report);
  EXPECT_EQ(ReadFile(out), Wav(1, "\x34\x12"));
}

// ---- Placing the output: who sees it, what stays behind, what reaches the disk -------------

// What the seam saw of the output while the data were written.
struct WhileWriting {
  std::string folder;
  std::set<std::string> strayNames;  // names beside the input and the output
  mode_t loosestMode = 0;            // the permission bits others had, or'ed over all writes
  std::set<uid_t> owners;
  std::set<gid_t> groups;
  std::vector<std::pair<off_t, off_t>> writeback;  // syncRange calls
  int fileSyncs = 0, folderSyncs = 0;
  int backgroundSyncs = 0;           // waitRange, on the syncing thread (read once it has ended)
  int failBackgroundSync = 0;        // errno for those, 0: they succeed
  int raiseAtWrite = 0, writes = 0;  // raise `signal` at that write (0: never)
  int signal = 0;
  bool refuseUnnamed = false;  // the file system cannot make O_TMPFILE files
  int fileSystemSyncs = 0;     // syncfs calls
  int failFileSystemSync = 0;  // errno for those, 0: they succeed
  int failAclCopy = 0;         // errno for setting an ACL on the new file, 0: it succeeds
};
WhileWriting g_seen;

const FileOps& WatchingOps() {
  static const FileOps ops = [] {
    FileOps o = SystemFileOps();
    o.write = [](int fd, const void* buf, size_t n) -> ssize_t {
      struct stat st;
      if (fstat(fd, &st) == 0) {
        g_seen.loosestMode |= st.st_mode & 077;
        g_seen.owners.insert(st.st_uid);
        g_seen.groups.insert(st.st_gid);
      }
      for (const std::string& name : Listing(g_seen.folder)) {
        if (name != "in.txt" && name != "out.wav")
          g_seen.strayNames.insert(name);
      }
      if (++g_seen.writes == g_seen.raiseAtWrite)
        raise(g_seen.signal);
      return ::write(fd, buf, n);
    };
    o.fsync = [](int fd) {
      struct stat st;
      if (fstat(fd, &st) == 0)
        ++(S_ISDIR(st.st_mode) ? g_seen.folderSyncs : g_seen.fileSyncs);
      return ::fsync(fd);
    };
    o.syncRange = [](int fd, off_t offset, off_t n) {
      g_seen.writeback.emplace_back(offset, n);
      return SystemFileOps().syncRange(fd, offset, n);
    };
    o.waitRange = [](int fd, off_t offset, off_t n) {
      ++g_seen.backgroundSyncs;
      if (g_seen.failBackgroundSync != 0) {
        errno = g_seen.failBackgroundSync;
        return -1;
      }
      return WaitForRange(fd, offset, n);
    };
    o.openat = [](int dir, const char* name, int flags, mode_t mode) {
      if (g_seen.refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
      }
      return ::openat(dir, name, flags, mode);
    };
    o.syncfs = [](int fd) {
      ++g_seen.fileSystemSyncs;
      if (g_seen.failFileSystemSync != 0) {
        errno = g_seen.failFileSystemSync;
        return -1;
      }
      return ::syncfs(fd);
    };
    o.fsetxattr = [](int fd, const char* name, const void* value, size_t n, int flags) {
      if (g_seen.failAclCopy != 0 && std::string(name) == "system.posix_acl_access") {
        errno = g_seen.failAclCopy;
        return -1;
      }
      return ::fsetxattr(fd, name, value, n, flags);
    };
    return o;
  }();
  return ops;
}

ConvertOptions Watching(const std::string& folder) {
  g_seen = WhileWriting{};
  g_seen.folder = folder;
  ConvertOptions options;
  options.fileOps = &WatchingOps();
  options.blockSize = 4096;
  return options;
}

// Nobody else may read or write the result before it is complete, however loose the umask,
// and no name shows it; the finished file has the old one's owner, group and mode (or what a
// new file gets from the umask).
TEST_F(FaultTest, ResultIsPrivateAndUnnamedUntilComplete) {
  const Numbers numbers = MakeNumbers(20000);
  WriteFile(in, numbers.text);
  struct Case {
    const char* name;
    bool oldOutput;
    bool refuseUnnamed;
  };
  for (const Case& c : {Case{"replacing", true, false}, Case{"new output", false, false},
                        Case{"replacing, without unnamed files", true, true}}) {
    SCOPED_TRACE(c.name);
    unlink(out.c_str());
    const bool root = geteuid() == 0;
    if (c.oldOutput) {
      WriteFile(out, kOldOutput);
      ASSERT_EQ(chmod(out.c_str(), 0644), 0);
      if (root) {  // a file of another user and group, which root replaces for them
        ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
      }
    }
    ConvertOptions options = Watching(dir.path().string());
    g_seen.refuseUnnamed = c.refuseUnnamed;
    const mode_t oldMask = umask(0);
    const bool ok = ConvertTextToWav(0, in, out, false, &report, options);
    umask(oldMask);
    ASSERT_TRUE(ok) << DescribeReport(report);
    EXPECT_EQ(ReadFile(out), Wav(0, numbers.data));
    EXPECT_EQ(g_seen.loosestMode, 0u) << "others could open the result while it was written";
    if (!c.refuseUnnamed) {
      EXPECT_TRUE(g_seen.strayNames.empty()) << *g_seen.strayNames.begin() << " was visible";
    }
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.oldOutput ? 0644u : 0666u);
    if (c.oldOutput && root) {
      EXPECT_EQ(g_seen.owners, std::set<uid_t>{65534}) << "the owner was set after some data";
      EXPECT_EQ(g_seen.groups, std::set<gid_t>{65534});
      EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
  }
}

// Where the file system cannot make unnamed files, the temporary name is removed when a
// signal ends the program, whichever signal it is, and the program still ends by that signal.
TEST_F(FaultTest, TemporaryNameIsRemovedWhenASignalEndsTheProgram) {
  WriteFile(in, MakeNumbers(30000).text);
  WriteFile(out, kOldOutput);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR, SIGABRT, SIGRTMIN + 2, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = fork();
    if (pid == 0) {
      const struct rlimit noCore = {0, 0};  // QUIT, XCPU, XFSZ and ABRT would leave a core
      setrlimit(RLIMIT_CORE, &noCore);
      signal(sig, SIG_DFL);  // as a program gets it, whatever this test process was given
      ConvertOptions options = Watching(dir.path().string());
      g_seen.refuseUnnamed = true;
      g_seen.raiseAtWrite = 3;
      g_seen.signal = sig;
      ConvertTextToWav(0, in, out, false, nullptr, options);
      _exit(g_seen.strayNames.empty() ? 2 : 3);  // 3: not ended by the signal
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "status " << status << ": the signal did not end the conversion";
    ExpectOldOutputAlone(dir.path(), "out.wav");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
  }
}

// A replaced file reaches the disk while it is written (its regions handed to the disk, and
// waited for now and then on another thread) and is synced, and its folder after the rename;
// a new output is not synced at all. A wait that fails on the other thread is a failure.
TEST_F(FaultTest, ReplacedFileAndItsFolderAreSynced) {
  std::string text;
  for (int i = 0; i < 20000000 / 8; ++i)
    text += "1 2 3 4 5 6 7 8\n";  // 20 MB of samples
  WriteFile(in, text);
  for (bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing" : "new output");
    unlink(out.c_str());
    if (replacing)
      WriteFile(out, kOldOutput);
    ConvertOptions options = Watching(dir.path().string());
    options.blockSize = 1 << 20;
    ASSERT_TRUE(ConvertTextToWav(0, in, out, false, &report, options)) << DescribeReport(report);
    EXPECT_EQ(report.dataBytes, 20000000u);
    EXPECT_EQ(g_seen.fileSyncs, replacing ? 1 : 0);
    EXPECT_EQ(g_seen.folderSyncs, replacing ? 1 : 0);
    if (!replacing) {
      EXPECT_TRUE(g_seen.writeback.empty());
      EXPECT_EQ(g_seen.backgroundSyncs, 0);
      continue;
    }
    EXPECT_GE(g_seen.backgroundSyncs, 1);
    // Completed regions, one after the other from the start, most of the file before its end.
    ASSERT_GE(g_seen.writeback.size(), 2u);
    off_t next = 0;
    for (const auto& [offset, n] : g_seen.writeback) {
      EXPECT_EQ(offset, next);
      next = offset + n;
    }
    EXPECT_GE(next, off_t{16} << 20);
  }

  WriteFile(out, kOldOutput);
  ConvertOptions options = Watching(dir.path().string());
  options.blockSize = 1 << 20;
  g_seen.failBackgroundSync = EIO;
  ExpectFailure(ConvertTextToWav(0, in, out, false, &report, options), report,
                ConvertError::kOutputSync, EIO, "Не удалось сохранить на диск");
  EXPECT_TRUE(ReadFile(out) == kOldOutput) << "the old output was replaced";
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
}

// An ACL in the kernel's form (system.posix_acl_access, system.posix_acl_default): entries of
// tag, permissions and id.
std::string Acl(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::string acl = {2, 0, 0, 0};
  for (const auto& [tag, perm, id] : entries) {
    for (uint32_t v : {tag, tag >> 8, perm, perm >> 8, id, id >> 8, id >> 16, id >> 24})
      acl.push_back(static_cast<char>(v & 0xFF));
  }
  return acl;
}
constexpr uint32_t kNoId = 0xFFFFFFFF;

std::string Attribute(const std::string& path, const char* name) {
  std::string value(65536, '\0');
  const ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? "(" + std::string(strerror(errno)) + ")" : value.substr(0, static_cast<size_t>(n));
}

// A replacement takes the old file's ACL and extended attributes before it takes its name,
// and drops a default ACL of the folder that the old file did not have; where the ACL cannot
// be set, nothing is replaced. A file with other names is not replaced at all.
TEST_F(FaultTest, ReplacementKeepsAclAndAttributesAndLinks) {
  const Numbers numbers = MakeNumbers(5000);
  WriteFile(in, numbers.text);
  // Others may read, but user 65534 may not.
  const std::string denying = Acl(
      {{0x01, 6, kNoId}, {0x02, 0, 65534}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 4, kNoId}});
  const std::string folderDefault = Acl(
      {{0x01, 7, kNoId}, {0x02, 7, 65533}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
  struct Case {
    const char* name;
    bool acl;         // the old file has the denying ACL
    bool folderAcl;   // the folder has a default ACL
    int failAclCopy;  // errno for setting the ACL on the new file
  };
  for (const Case& c : {Case{"ACL and a user attribute", true, false, 0},
                        Case{"no ACL, in a folder with a default ACL", false, true, 0},
                        Case{"the ACL cannot be set", true, false, EPERM}}) {
    SCOPED_TRACE(c.name);
    WriteFile(out, kOldOutput);
    ASSERT_EQ(chmod(out.c_str(), 0644), 0);
    ASSERT_EQ(setxattr(out.c_str(), "user.quovel.note", "kept", 4, 0), 0) << strerror(errno);
    if (c.acl) {
      ASSERT_EQ(setxattr(out.c_str(), "system.posix_acl_access", denying.data(), denying.size(), 0),
                0)
          << strerror(errno);
    }
    if (c.folderAcl) {
      ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", folderDefault.data(),
                         folderDefault.size(), 0),
                0)
          << strerror(errno);
    } else {
      removexattr(dir.path().c_str(), "system.posix_acl_default");
    }
    const std::string aclBefore = Attribute(out, "system.posix_acl_access");
    ConvertOptions options = Watching(dir.path().string());
    g_seen.failAclCopy = c.failAclCopy;
    const bool ok = ConvertTextToWav(0, in, out, false, &report, options);
    if (c.failAclCopy != 0) {
      ExpectFailure(ok, report, ConvertError::kOutputReplace, c.failAclCopy, "(вызов fsetxattr)");
      ExpectOldOutputAlone(dir.path(), "out.wav");
    } else {
      ASSERT_TRUE(ok) << DescribeReport(report);
      EXPECT_TRUE(ReadFile(out) == Wav(0, numbers.data));
    }
    EXPECT_EQ(Attribute(out, "user.quovel.note"), "kept");
    EXPECT_EQ(Attribute(out, "system.posix_acl_access"), aclBefore);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
  }
  removexattr(dir.path().c_str(), "system.posix_acl_default");

  WriteFile(out, kOldOutput);
  const std::string other = dir / "other-name.wav";
  ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
  ExpectFailure(ConvertTextToWav(0, in, out, false, &report), report,
                ConvertError::kOutputHardLinked, 0, "жёсткие ссылки");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(ReadFile(other), kOldOutput);
  ExpectOldOutputAlone(dir.path(), "out.wav");
}

// A new file in a folder with a default ACL gets what any file created there gets (the kernel
// shows it): the ACL's entries within mode 0666, the umask playing no part, so that a tight
// umask does not make the ACL's named entries ineffective.
TEST_F(FaultTest, NewFileUnderADefaultAclIsWhatTheKernelGives) {
  WriteFile(in, "1 2 3");
  const std::string team = dir / "team";
  ASSERT_EQ(mkdir(team.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string acl;
  };
  for (const Case& c : {
           Case{"a named user and a mask", Acl({{0x01, 7, kNoId},
                                                {0x02, 6, 65534},
                                                {0x04, 5, kNoId},
                                                {0x10, 7, kNoId},
                                                {0x20, 0, kNoId}})},
           Case{"a named group and a narrow mask", Acl({{0x01, 6, kNoId},
                                                        {0x04, 4, kNoId},
                                                        {0x08, 7, 65534},
                                                        {0x10, 5, kNoId},
                                                        {0x20, 4, kNoId}})},
           Case{"owner, group and others only",
                Acl({{0x01, 7, kNoId}, {0x04, 5, kNoId}, {0x20, 1, kNoId}})},
       }) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(setxattr(team.c_str(), "system.posix_acl_default", c.acl.data(), c.acl.size(), 0), 0)
        << strerror(errno);
    for (const char* name : {"made.wav", "touched"})
      unlink((team + "/" + name).c_str());
    const mode_t oldMask = umask(077);
    const bool ok = ConvertTextToWav(0, in, team + "/made.wav", false, &report);
    const int fd = open((team + "/touched").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    umask(oldMask);
    ASSERT_TRUE(ok) << DescribeReport(report);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat made, touched;
    ASSERT_EQ(stat((team + "/made.wav").c_str(), &made), 0);
    ASSERT_EQ(stat((team + "/touched").c_str(), &touched), 0);
    EXPECT_EQ(made.st_mode & 07777, touched.st_mode & 07777);
    EXPECT_EQ(Attribute(team + "/made.wav", "system.posix_acl_access"),
              Attribute(team + "/touched", "system.posix_acl_access"));
  }
}

// A folder this user may write into but not read: the rename is synced through the file's
// file system, and where that fails the user is told, not told "done".
TEST_F(FaultTest, FolderThatCannotBeOpenedIsSyncedThroughTheFile) {
  WriteFile(in, MakeNumbers(2000).text);
  const std::string folder = dir / "drop";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(in.c_str(), 0644), 0);
  const std::string target = folder + "/out.wav";
  for (int failure : {0, EIO}) {
    SCOPED_TRACE(failure == 0 ? "synced" : "the sync fails");
    WriteFile(target, kOldOutput);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0) << strerror(errno);
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
    const ChildOutcome o = InChild([&] {
      if (setgid(65534) != 0 || setuid(65534) != 0)
        return Skip(std::string("cannot become an ordinary user: ") + strerror(errno));
      if (open(folder.c_str(), O_RDONLY | O_DIRECTORY) >= 0)
        return Skip("permission bits are not enforced for this user");
      ChildOutcome child;
      ConvertOptions options = Watching(dir.path().string());  // the folder cannot be listed
      g_seen.failFileSystemSync = failure;
      child.ok = ConvertTextToWav(0, in, target, false, &child.report, options);
      child.description = DescribeReport(child.report);
      child.listing = std::to_string(g_seen.fileSystemSyncs) + " syncfs, " +
                      std::to_string(g_seen.folderSyncs) + " folder syncs";
      return child;
    });
    chmod(folder.c_str(), 0700);
    if (!o.skip.empty())
      GTEST_SKIP() << o.skip;
    EXPECT_EQ(o.listing, "1 syncfs, 0 folder syncs");
    if (failure == 0) {
      EXPECT_TRUE(o.ok) << o.description;
    } else {
      ExpectFailure(o.ok, o.report, ConvertError::kOutputSync, EIO, "Не удалось сохранить на диск");
      EXPECT_FALSE(Contains(o.description, "Прежний файл")) << o.description;
    }
    EXPECT_NE(ReadFile(target), kOldOutput);  // renamed in either case
  }
}

// Links that the kernel makes for one of this process's descriptors: the open file is
// written through that descriptor, from its own offset (all of it, however long its path),
// and only once the whole input is known to be good; a pipe is written straight.
TEST_F(FaultTest, DescriptorLinksReachTheOpenFileOrPipe) {
  const Numbers numbers = MakeNumbers(3000);
  WriteFile(in, numbers.text);
  const std::string bad = dir / "bad.txt";
  WriteFile(bad, numbers.text + " 7 x 8");
  const std::string wav = Wav(0, numbers.data);
  const std::string longFolder = dir / std::string(150, 'l');
  ASSERT_EQ(mkdir(longFolder.c_str(), 0755), 0);
  const std::string target = longFolder + "/out.wav";
  const std::string shortName = target.substr(0, 64);  // the link text cut at procfs's size
  WriteFile(shortName, kOldOutput);

  const std::string longer(100000, 'o');
  struct Case {
    const char* name;
    int flags;
    const char* before;  // written through the descriptor before the conversion
    bool badInput;
    ConvertError error;    // kNone: converted
    std::string expected;  // the file afterwards
  };
  for (const Case& c : {
           Case{"at offset 0 of a longer file: cut after the WAV file", O_WRONLY, "", false,
                ConvertError::kNone, wav},
           Case{"O_APPEND: after what the file held", O_WRONLY | O_APPEND, "", false,
                ConvertError::kNone, longer + wav},
           Case{"after a header some other program wrote", O_WRONLY, "header\n", false,
                ConvertError::kNone, "header\n" + wav},
           Case{"read and write, at its offset", O_RDWR, "ab", false, ConvertError::kNone,
                "ab" + wav},
           Case{"opened for reading only: refused", O_RDONLY, "", false,
                ConvertError::kOutputNotWritable, longer},
           Case{"a bad byte: nothing written", O_RDWR, "", true, ConvertError::kBadByte, longer},
           Case{"a bad byte, O_APPEND: nothing written", O_WRONLY | O_APPEND, "", true,
                ConvertError::kBadByte, longer},
       }) {
    SCOPED_TRACE(c.name);
    WriteFile(target, longer);
    const int fd = open(target.c_str(), c.flags);
    ASSERT_GE(fd, 0);
    const size_t before = strlen(c.before);
    if (before > 0) {
      ASSERT_EQ(write(fd, c.before, before), static_cast<ssize_t>(before));
    }
    const bool ok = ConvertTextToWav(0, c.badInput ? bad : in,
                                     "/proc/self/fd/" + std::to_string(fd), false, &report);
    close(fd);
    if (c.error == ConvertError::kNone) {
      EXPECT_TRUE(ok) << DescribeReport(report);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(report.error, c.error) << DescribeReport(report);
      EXPECT_TRUE(report.outputKept) << "nothing was written, yet the report says otherwise";
    }
    const std::string after = ReadFile(target);
    EXPECT_TRUE(after == c.expected) << after.size() << " bytes, " << c.expected.size()
                                     << " expected; starts " << after.substr(0, 8);
  }
  EXPECT_EQ(ReadFile(shortName), kOldOutput);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::future<std::string> received = std::async(std::launch::async, [&] {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    return got;
  });
  const bool piped =
      ConvertTextToWav(0, in, "/dev/fd/" + std::to_string(pipeFds[1]), false, &report);
  close(pipeFds[1]);
  const std::string got = received.get();
  close(pipeFds[0]);
  ASSERT_TRUE(piped) << DescribeReport(report);
  EXPECT_TRUE(got == Wav(0, numbers.data)) << got.size() << " bytes came through";
}

// Names that used to go wrong: the failing step is named, nothing is read for an empty name,
// a path near the system's limit still works.
TEST_F(FaultTest, OutputNamesAtTheEdges) {
  WriteFile(in, "1 2 3");
  ExpectFailure(ConvertTextToWav(0, dir / "missing.txt", "", false, &report), report,
                ConvertError::kNoOutputName, 0, "Не указано имя выходного файла");

  // /proc/self/comm is a file, but nothing can be created beside it.
  EXPECT_FALSE(ConvertTextToWav(0, in, "/proc/self/comm", false, &report));
  EXPECT_EQ(report.error, ConvertError::kTemporaryCreate) << DescribeReport(report);
  EXPECT_TRUE(Contains(DescribeReport(report), "временный файл") &&
              Contains(DescribeReport(report), "(вызов open"))
      << DescribeReport(report);

  // Folders of 200 bytes' names down to a path of 4080 bytes, a few short of the limit.
  std::string deep = dir.path().string();
  while (deep.size() + 201 + 12 < 4080) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << strerror(errno);
  }
  const std::string longOut = deep + "/" + std::string(4080 - deep.size() - 1, 'n');
  ASSERT_EQ(longOut.size(), 4080u);
  for (bool exists : {false, true}) {
    ASSERT_TRUE(ConvertTextToWav(0, in, longOut, false, &report)) << DescribeReport(report);
    EXPECT_EQ(ReadFile(longOut), Wav(0, "\x01\x02\x03")) << exists;
  }
}

// An input that gives other bytes when read again (a device, a file changed meanwhile): the
// byte the reading met is the one told, without a line it cannot know.
TEST_F(FaultTest, BadByteMetIsToldWhenARereadDiffers) {
  WriteFile(in, "1 2\n3 x");
  WriteFile(out, kOldOutput);
  FileOps ops = SystemFileOps();
  ops.pread = [](int, void* buf, size_t n, off_t) -> ssize_t {
    memset(buf, 'z', n);
    return static_cast<ssize_t>(n);
  };
  ConvertOptions options;
  options.fileOps = &ops;
  EXPECT_FALSE(ConvertTextToWav(0, in, out, false, &report, options));
  EXPECT_EQ(report.error, ConvertError::kBadByte);
  EXPECT_EQ(report.byte, 'x');
  EXPECT_EQ(report.offset, 6u);
  EXPECT_EQ(report.line, 0u);
  EXPECT_TRUE(Contains(DescribeReport(report), "0x78 ('x')")) << DescribeReport(report);
  ExpectOldOutputAlone(dir.path(), "out.wav");
}

// Too little address space for the buffers: a report, not an exception, and the old output
// stays; with buffers that fit, fewer threads do the work.
TEST_F(FaultTest, AllocationFailureIsAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be set";
#endif
  const Numbers numbers = MakeNumbers(200000);
  WriteFile(in, numbers.text);
  WriteFile(out, kOldOutput);
  const ChildOutcome o = InChild([&] {
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    // The address space in use now, and 64 MB more: far less than a 1 GB block.
    std::string status = ReadFile("/proc/self/status");
    const size_t at = status.find("VmSize:");
    const rlim_t used = std::stoull(status.substr(at + 7)) * 1024;
    limit.rlim_cur = used + (rlim_t{64} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      return Skip(std::string("setrlimit: ") + strerror(errno));
    ChildOutcome first;
    ConvertOptions options;
    options.blockSize = size_t{1} << 30;
    first.ok = ConvertTextToWav(0, in, out, false, &first.report, options);
    first.description = DescribeReport(first.report);
    first.outputAfter = ReadFile(out);
    // Then six threads with large shares: what does not fit is left out, the file is whole.
    options.blockSize = size_t{4} << 20;
    options.threads = 6;
    ConvertReport second;
    first.skip.clear();
    first.listing = ConvertTextToWav(0, in, out, false, &second, options) ? ReadFile(out) : "";
    return first;
  });
  if (!o.skip.empty())
    GTEST_SKIP() << o.skip;
  ExpectFailure(o.ok, o.report, ConvertError::kOutOfMemory, ENOMEM, "Не хватает памяти");
  EXPECT_EQ(o.outputAfter, kOldOutput);
  EXPECT_TRUE(o.listing == Wav(0, numbers.data)) << "the conversion with threads failed";
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.wav"}));
}

// ---- Two conversions racing for one output -------------------------------------------------

// Many rounds of two conversions to one name, with a third thread reading the file all the
// while: every read, and the end of each round, sees one complete file, never a mix.
TEST_F(FaultTest, RacingConversionsNeverMix) {
  const Numbers a = MakeNumbers(20000, 1), b = MakeNumbers(30000, 2);
  WriteFile(dir / "a.txt", a.text);
  WriteFile(dir / "b.txt", b.text);
  const std::string wavA = Wav(0, a.data), wavB = Wav(0, b.data);
  WriteFile(out, kOldOutput);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, mixed{0};
  std::thread observer([&] {
    while (!done) {
      const std::string seen = ReadFile(out);
      if (seen != kOldOutput && seen != wavA && seen != wavB)
        ++mixed;
      ++reads;
    }
  });
  for (int round = 0; round < 40; ++round) {
    bool okA = false, okB = false;
    ConvertReport reportA, reportB;
    std::thread first([&] { okA = ConvertTextToWav(0, dir / "a.txt", out, false, &reportA); });
    std::thread second([&] { okB = ConvertTextToWav(0, dir / "b.txt", out, false, &reportB); });
    first.join();
    second.join();
    EXPECT_TRUE(okA) << DescribeReport(reportA);
    EXPECT_TRUE(okB) << DescribeReport(reportB);
    const std::string result = ReadFile(out);
    EXPECT_TRUE(result == wavA || result == wavB) << "round " << round << ": a mixed file";
  }
  done = true;
  observer.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads while converting";
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "out.wav"}));
}

}  // namespace
}  // namespace quovel
