// Reads a regular file on several threads.
//
// The file is taken in shares of a fixed size; thread k reads shares k, k + T, k + 2T, ... of
// T threads, each into a buffer of its own, a few shares ahead of the caller, who takes the
// results in file order. The numbers of a share are read from its first cut on to the first
// cut at or after the share's end (reading on into the bytes after it). A cut is where a new
// part may start with nothing in progress, exactly as a single reader would be there: just
// after a byte of white space other than CR (tab, LF, VT, FF, blank), which ends any number
// before it and reports any sign before it, or at a sign, before which a number in progress
// ends and a pending sign is reported, as FinishInput does. Past a share's end only digits and
// CRs (one number in progress) can stand before the next cut, so the output of a share is
// bounded whatever the text.
//
// The caller stops at the first share that holds a stop (the 1A byte or an error), a read
// error or the end of the file, so the sample bytes, the stop and its offset are those of one
// reader reading the whole file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/place/file_ops.h"
#include "convert/read/number_reader.h"
#include "convert/read/share_pipeline.h"

namespace quovel {

class ParallelReader {
 public:
  struct Result {
    ssize_t bytes = 0;   // bytes of the file in this share; -1 on a read error
    int error = 0;       // errno of the failed read
    bool atEnd = false;  // the file ends in this share
    size_t skipped = 0;  // bytes of a byte-order mark skipped at the file's start
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    ReadStop stop = ReadStop::kNone;
    uint64_t stopOffset = 0;
    bool read = false;  // a part was read: `state` is the state after it
    ReaderState state;
    uint64_t joinedCrs = 0;  // places in this share where CRs joined digits
    uint64_t firstJoinedCr = 0;
    // Numbers of this share that do not fit the sample, and a byte of the first of them.
    uint64_t outOfRange = 0;
    uint64_t firstOutOfRange = 0;
  };

  // Starts up to `threads` threads (fewer if the system refuses more; check threads()) that
  // read `fd` through `ops` with `read`, in shares of `shareSize` bytes; each number gives
  // `valueBytes` bytes (1 to 4).
  ParallelReader(const FileOps& ops, int fd, ReadBlockFn read, int valueBytes, size_t threads,
                 size_t shareSize);
  ParallelReader(const ParallelReader&) = delete;
  ParallelReader& operator=(const ParallelReader&) = delete;

  size_t threads() const { return pipeline_.threads(); }

  // The result of the next share in file order; it stays valid until the next call.
  const Result& Next();

 private:
  static constexpr size_t kSlots = 2;  // shares each thread may have ready ahead
  struct Slot {
    std::unique_ptr<uint8_t[]> in, out;
    Result result;
  };
  static std::vector<std::unique_ptr<Slot>> MakeSlots(size_t threads, size_t shareSize,
                                                      int valueBytes);
  void ReadShare(uint64_t share, Slot& slot);
  ssize_t ReadAt(uint8_t* buf, size_t n, uint64_t offset, int* error);

  const FileOps& ops_;
  const int fd_;
  const ReadBlockFn read_;
  const int valueBytes_;
  const size_t shareSize_;
  std::vector<std::unique_ptr<Slot>> slots_;  // kSlots per thread
  SharePipeline pipeline_;                    // last: its threads stop before the slots go
};

}  // namespace quovel
