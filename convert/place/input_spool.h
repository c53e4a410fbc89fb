// The text of an input that cannot be read twice (a pipe, a terminal), kept as it is read so
// that it can be read again: in memory up to a limit, beyond it in an unnamed file of the
// temporary folder (O_TMPFILE; where the file system cannot make one, a file whose name is
// removed the moment it is made). Either way it is readable by this user alone and gone
// when the program ends, however it ends. On Windows the temporary file comes at once, and the
// system keeps it in memory as long as it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/place/file_ops.h"

namespace quovel {

// The most an input's text takes in memory before it goes to the temporary folder.
inline constexpr size_t kSpoolMemoryLimit = size_t{64} << 20;

// The temporary folder: TMPDIR where it names a folder by a whole path, else /tmp (on Windows,
// the system's: TMP, TEMP, ...).
std::string TemporaryFolder();

class InputSpool {
 public:
  // `folder` "": TemporaryFolder().
  InputSpool(const FileOps& ops, size_t memoryLimit = kSpoolMemoryLimit, std::string folder = "");
  InputSpool(const InputSpool&) = delete;
  InputSpool& operator=(const InputSpool&) = delete;
  ~InputSpool();

  // Keeps the next `n` bytes of the text. False (errno set, call() naming the step) when they
  // cannot be kept: the memory or the temporary folder is full, or the folder cannot be
  // written.
  bool Append(const uint8_t* data, size_t n);
  // Every byte is in: the text is readable from fd(), which stands at its start. False as
  // Append().
  bool Finish();

  // The text kept so far, readable with pread (and with read after Finish()); -1 before the
  // first byte.
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  bool inMemory() const { return inMemory_; }
  const std::string& folder() const { return folder_; }
  const char* call() const { return call_; }

 private:
  bool OpenMemory();
  bool OpenFile();
  bool Fail(const char* call);

  const FileOps& ops_;
  const size_t memoryLimit_;
  const std::string folder_;
  int fd_ = -1;
  bool inMemory_ = false;
  uint64_t size_ = 0;
  const char* call_ = "";
};

}  // namespace quovel
