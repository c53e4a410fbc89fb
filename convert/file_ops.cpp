/*
 * Fills the FileOps table once, by position, with the system's own calls.
 */
#include "convert/file_ops.h"

#include <stdio.h>
#include <unistd.h>

namespace quovel {

const FileOps& SystemFileOps() {
  static const FileOps ops = {::read, ::pread, ::write, ::pwrite, ::fsync, ::close, ::rename};
  return ops;
}

}  // namespace quovel
