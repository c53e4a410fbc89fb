// The system calls the converter's file layer makes, gathered so that tests can make any of
// them fail.
#pragma once

#include <sys/types.h>

namespace quovel {

struct FileOps {
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t offset);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The real calls.
const FileOps& SystemFileOps();

}  // namespace quovel
