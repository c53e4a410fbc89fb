/*
 * Supplies the Linux side of the file layer: the FileOps table and a few direct queries about
 * descriptors, paths and processors. OpenAt and SyncRange wrap calls whose own signatures do not
 * fit the table's pointers.
 */
#include "convert/place/file_ops.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace quovel {
namespace {

int OpenAt(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}

int SyncRange(int fd, off_t offset, off_t n) {
  return ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

int WaitForRange(int fd, off_t offset, off_t n) {
  return ::sync_file_range(
      fd, offset, n,
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

const FileOps& SystemFileOps() {
  // Filled by position, so the order must match FileOps; the members after fdatasync keep their
  // default initializers.
  static const FileOps ops = {::read,  ::pread,    ::write, ::pwrite,  ::fsync,
                              ::close, ::renameat, OpenAt,  SyncRange, ::fdatasync};
  return ops;
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

bool IsClosed(int fd) {
  return fcntl(fd, F_GETFD) == -1;
}

// stat follows symbolic links, so a link to the open file counts as the same file; a failed call
// gives false.
bool IsSameFile(int fd, const std::string& path) {
  struct stat named, open;
  return !path.empty() && fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool IdentifyFile(const std::string& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), S_ISDIR(st.st_mode)};
  return true;
}

size_t UsableProcessors() {
  cpu_set_t cpus;
  // This fails where the kernel's CPU mask is larger than cpu_set_t; the library's own count then
  // serves.
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
    return static_cast<size_t>(CPU_COUNT(&cpus));
  return std::thread::hardware_concurrency();
}

}  // namespace quovel
