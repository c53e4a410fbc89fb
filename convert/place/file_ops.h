// The system calls the converter's file layer makes, gathered so that tests can make any of
// them fail.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quovel {

struct FileOps {
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t offset);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
  // Creates the output's temporary file (O_TMPFILE, or a new name with O_CREAT | O_EXCL).
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  // Starts the writeback of a written region (sync_file_range with SYNC_FILE_RANGE_WRITE).
  int (*syncRange)(int fd, off_t offset, off_t n);
  // Syncs the data written so far, on another thread while the conversion goes on.
  int (*fdatasync)(int fd);
};

// The real calls.
const FileOps& SystemFileOps();

// Where the systems differ in more than a call's name (file_ops.cpp for Linux,
// file_ops_windows.cpp for Windows, where names are UTF-8 inside and UTF-16 outside):
// Opens the input for reading, -1 with errno set where it cannot be.
int OpenInputFile(const std::string& path);
// The status of the open file `fd`, as fstat(2) gives it: its type and, for a regular file,
// its size. -1 with errno set.
int StatOpenFile(int fd, struct stat* st);
// Whether `fd` is a terminal (on Windows, a console), not a file, pipe or other device.
bool IsTerminal(int fd);
// Whether `fd` is not open: a standard stream the process was started without.
bool IsClosed(int fd);
// Whether `path` names the file open as `fd`.
bool IsSameFile(int fd, const std::string& path);
// The processors this process may run on, which a container or an affinity mask may limit.
size_t UsableProcessors();

// Calls `step(done)`, one read or write of the bytes after the first `done`, until all n
// bytes are through; an interrupted call is made again. Returns how many bytes went through
// (fewer than n only where a step gave 0, as a read does at the end of the input), or -1
// with errno set.
template <class Step>
ssize_t TransferAll(size_t n, Step step) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = step(done);
    if (r == 0)
      break;
    if (r < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace quovel
