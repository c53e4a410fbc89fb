#include "convert/place/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace quovel {
namespace {

int OpenAt(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}

int SyncRange(int fd, off_t offset, off_t n) {
  return ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

const FileOps& SystemFileOps() {
  static const FileOps ops = {::read,  ::pread,    ::write, ::pwrite,  ::fsync,
                              ::close, ::renameat, OpenAt,  SyncRange, ::fdatasync};
  return ops;
}

}  // namespace quovel
