// The system calls the converter's file layer makes, gathered so that tests can make any of
// them fail.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
// Windows takes whole paths, never one relative to an open folder, and its handles pass to no
// other program unless asked: the converter's calls name the same things there.
#define AT_FDCWD (-100)
#define O_CLOEXEC O_NOINHERIT
#endif

namespace quovel {

#ifndef _WIN32
// fcntl with an int argument (F_GETFL, F_SETFL, F_DUPFD_CLOEXEC), which a pointer can name.
inline int FcntlInt(int fd, int command, int arg) {
  return ::fcntl(fd, command, arg);
}
// Waits until a region handed to the disk is written out of the page cache (sync_file_range
// with SYNC_FILE_RANGE_WAIT_BEFORE, _WRITE and _WAIT_AFTER): no journal commit and no flush of
// the disk's own cache, which the one fsync at the end does once for the whole file.
int WaitForRange(int fd, off_t offset, off_t n);
#endif

struct FileOps {
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t offset);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
  // Opens the input, the folders of the output's path, the output, and creates its temporary
  // file (O_TMPFILE, or a new name with O_CREAT | O_EXCL).
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  // Starts the writeback of a written region (sync_file_range with SYNC_FILE_RANGE_WRITE).
  int (*syncRange)(int fd, off_t offset, off_t n);
  // Syncs the data written so far, on another thread while the conversion goes on.
  int (*fdatasync)(int fd);
#ifdef _WIN32
  // On Windows, set by SystemFileOps(): the C runtime's own fstat may leave the file's
  // position at its end, and lseek is the 64-bit one.
  int (*fstat)(int fd, struct stat* st) = nullptr;
  off_t (*lseek)(int fd, off_t offset, int whence) = nullptr;
#else
  // The calls below start as the system's own, so that a test sets only those it watches.
  int (*fstat)(int fd, struct stat* st) = ::fstat;
  int (*fstatat)(int dir, const char* name, struct stat* st, int flags) = ::fstatat;
  int (*fstatfs)(int fd, struct statfs* fs) = ::fstatfs;
  off_t (*lseek)(int fd, off_t offset, int whence) = ::lseek;
  int (*faccessat)(int dir, const char* name, int mode, int flags) = ::faccessat;
  ssize_t (*readlinkat)(int dir, const char* name, char* buf, size_t n) = ::readlinkat;
  int (*ftruncate)(int fd, off_t size) = ::ftruncate;
  int (*fchmod)(int fd, mode_t mode) = ::fchmod;
  int (*fchown)(int fd, uid_t owner, gid_t group) = ::fchown;
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags) = ::linkat;
  int (*unlinkat)(int dir, const char* name, int flags) = ::unlinkat;
  // A replaced file's extended attributes (its ACL among them), read by name without
  // following a last link, and set on its replacement; a folder's default ACL.
  ssize_t (*llistxattr)(const char* path, char* list, size_t size) = ::llistxattr;
  ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size) = ::lgetxattr;
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size,
                   int flags) = ::fsetxattr;
  int (*fremovexattr)(int fd, const char* name) = ::fremovexattr;
  // Syncs the file system a file is on: a folder this user may not open is synced so.
  int (*syncfs)(int fd) = ::syncfs;
  // Reads and sets a descriptor's status flags (O_APPEND, O_NONBLOCK), and duplicates it.
  int (*fcntl)(int fd, int command, int arg) = FcntlInt;
  // On another thread while the conversion goes on: WaitForRange.
  int (*waitRange)(int fd, off_t offset, off_t n) = WaitForRange;
#endif
};

// The real calls.
const FileOps& SystemFileOps();

// Where the systems differ in more than a call's name (file_ops.cpp for Linux,
// file_ops_windows.cpp for Windows, where names are UTF-8 inside and UTF-16 outside):
// Whether `fd` is a terminal (on Windows, a console), not a file, pipe or other device.
bool IsTerminal(int fd);
// Whether `fd` is not open: a standard stream the process was started without.
bool IsClosed(int fd);
// Whether `path` names the file open as `fd`.
bool IsSameFile(int fd, const std::string& path);
// The processors this process may run on, which a container or an affinity mask may limit.
size_t UsableProcessors();
// What every name of one file or folder shares: its device and inode (on Windows, its volume
// and file index), and whether it is a folder.
struct FileId {
  uint64_t device = 0;
  uint64_t index = 0;
  bool folder = false;
  friend bool operator==(const FileId& a, const FileId& b) {
    return a.device == b.device && a.index == b.index;
  }
};
// The file or folder `path` names, symbolic links followed; false with errno set where there
// is none or it cannot be reached.
bool IdentifyFile(const std::string& path, FileId& id);

// An open descriptor, closed through `ops` when the holder goes or is given another.
class FileDescriptor {
 public:
  FileDescriptor(const FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(-1); }
  void Reset(int fd) {
    if (fd_ >= 0)
      ops_.close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over: the holder no longer closes it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int get() const { return fd_; }

 private:
  const FileOps& ops_;
  int fd_;
};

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
