/*
 * Keeps one input's bytes in a single descriptor, fd_, which starts as memory and may turn into a
 * temporary file. Append() picks the store on the first bytes and moves to the file once the total
 * would pass the limit; a spool never moves back to memory. Writes go through the descriptor's own
 * offset, so bytes must arrive in order, and Finish() rewinds it for reading. Failures return
 * false through Fail(), which records the step while errno carries the reason.
 */
#include "convert/place/input_spool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#ifdef _WIN32
#include "convert/place/windows_files.h"
#include "text/system_windows.h"
#else
#include <signal.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <memory>
#include <utility>

#include "convert/place/placement.h"

namespace quovel {
namespace {

bool WriteAll(const FileOps& ops, int fd, const uint8_t* data, size_t n) {
  // `at` is how much has been taken already, so each call offers only the remainder.
  const ssize_t done = TransferAll(n, [&](size_t at) { return ops.write(fd, data + at, n - at); });
  if (done >= 0 && static_cast<size_t>(done) < n)
    errno = EIO;  // a write that takes nothing is a failure
  return done >= 0 && static_cast<size_t>(done) == n;
}

#ifndef _WIN32
// Holds back every signal while it lives: a temporary name is made and removed as one step.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  // Restores the earlier mask rather than unblocking everything, so signals the caller had blocked
  // stay blocked.
  ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t old_;
};
#endif

}  // namespace

#ifdef _WIN32
// Windows' own: TMP, TEMP, else the user's or the system's folder (GetTempPathW).
std::string TemporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  // On a buffer that is too small the call returns the size needed, not a length, so a larger
  // value means `path` was not filled.
  if (n == 0 || n > MAX_PATH)
    return ".";
  std::string folder = Utf8FromWide(std::wstring_view(path, n));
  // OpenFile() adds its own separator; "C:\Temp\" becomes "C:\Temp".
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  return folder;
}
#else
std::string TemporaryFolder() {
  const char* folder = getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}
#endif

InputSpool::InputSpool(const FileOps& ops, size_t memoryLimit, std::string folder)
    : ops_(ops),
      memoryLimit_(memoryLimit),
      folder_(folder.empty() ? TemporaryFolder() : std::move(folder)) {}

InputSpool::~InputSpool() {
  if (fd_ >= 0)
    ops_.close(fd_);
}

// Leaves errno alone and keeps only the pointer, so `call` must outlive the spool.
bool InputSpool::Fail(const char* call) {
  call_ = call;
  return false;
}

#ifdef _WIN32
// No file in memory there: the text goes at once into a temporary file, which the system
// keeps in its cache as long as memory allows (FILE_ATTRIBUTE_TEMPORARY) and deletes when it
// is closed, however the program ends (FILE_FLAG_DELETE_ON_CLOSE).
bool InputSpool::OpenMemory() {
  // False sends Append() and Finish() on to OpenFile().
  return false;
}

bool InputSpool::OpenFile() {
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    const std::string name = folder_ + "\\" + TemporaryName();
    handle = CreateFileW(
        WideFromUtf8(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // Only a name already taken is worth another try.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      FailedWithLastError();
      return Fail("CreateFile");
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EEXIST;
    return Fail("CreateFile");
  }
  const int fd = DescriptorOf(handle, O_RDWR);
  if (fd < 0)
    return Fail("CreateFile");
  fd_ = fd;
  inMemory_ = false;
  return true;
}
#else
bool InputSpool::OpenMemory() {
  fd_ = memfd_create("quovel-input", MFD_CLOEXEC);
  inMemory_ = fd_ >= 0;
  return inMemory_;
}

bool InputSpool::OpenFile() {
  int fd = ops_.openat(AT_FDCWD, folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors mean unnamed files are not supported here; fd stays negative, which starts
  // the loop below.
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return Fail(kUnnamedOpenCall);
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const AllSignalsHeld held;
    const std::string name = folder_ + "/" + TemporaryName();
    fd = ops_.openat(AT_FDCWD, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
    if (fd < 0 && errno != EEXIST)
      return Fail("open");
    if (fd >= 0 && ops_.unlinkat(AT_FDCWD, name.c_str(), 0) != 0) {
      // close() may change errno, and the caller needs the reason unlinkat() failed.
      const int error = errno;
      ops_.close(fd);
      errno = error;
      return Fail("unlink");
    }
  }
  if (fd < 0)
    return Fail("open");
  // What is in memory moves into the file, and the memory is given back.
  if (fd_ >= 0) {
    const size_t chunk = size_t{1} << 20;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[chunk]);
    for (uint64_t at = 0; at < size_;) {
      // With 2.5 MiB kept, the full reads ask for 1 MiB, 1 MiB and 512 KiB.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, size_ - at));
      const ssize_t got = ops_.pread(fd_, buf.get(), want, static_cast<off_t>(at));
      // Writing in sequence leaves the new file's offset at size_, where the next Append()
      // continues.
      if (got <= 0 || !WriteAll(ops_, fd, buf.get(), static_cast<size_t>(got))) {
        // A read of nothing sets no errno, so an early end is given EIO. fd_ is untouched until
        // the copy is complete, so the old store still holds the text.
        const int error = got == 0 ? EIO : errno;
        ops_.close(fd);
        errno = error;
        return Fail(got <= 0 ? "read" : "write");
      }
      at += static_cast<uint64_t>(got);
    }
    ops_.close(fd_);
  }
  fd_ = fd;
  inMemory_ = false;
  return true;
}
#endif

bool InputSpool::Append(const uint8_t* data, size_t n) {
  if (n == 0)
    return true;
  // Reaching the limit exactly still fits: with a limit of 100 and 90 kept, 10 more stay in memory
  // and 11 move everything to the file.
  const bool fits = size_ + n <= memoryLimit_;
  if (fd_ < 0 && !(fits && OpenMemory()) && !OpenFile())
    return false;
  // Skipped when the line above has just opened a file, since inMemory_ is then false.
  if (inMemory_ && !fits && !OpenFile())
    return false;
  if (!WriteAll(ops_, fd_, data, n))
    return Fail(inMemory_ ? "memfd" : "write");
  size_ += n;
  return true;
}

bool InputSpool::Finish() {
  // An empty input never opened a store; one is made here so that fd() is valid and reads as
  // empty.
  if (fd_ < 0 && !OpenMemory() && !OpenFile())
    return false;
  if (ops_.lseek(fd_, 0, SEEK_SET) != 0)
    return Fail("lseek");
  return true;
}

}  // namespace quovel
