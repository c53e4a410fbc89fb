// Reads a regular file in large blocks on several threads.
//
// Each thread reads its share of a block from the file, then the block is cut into parts
// just after a byte of white space other than CR (tab, LF, VT, FF, blank): such a byte ends
// any number before it and reports any sign before it, so the part after it starts with
// nothing in progress, exactly as a single reader would be there. Each part is read by its
// own thread; the results are taken in input order, and a stop in one part (the 1A byte or an
// error) makes the parts after it count for nothing, so the sample bytes, the stop and its
// offset are those of one reader reading the block alone.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/file_ops.h"
#include "convert/number_reader.h"

namespace quovel {

class ParallelReader {
 public:
  struct Segment {
    const uint8_t* data;
    size_t n;
  };
  struct Result {
    ssize_t bytes = 0;             // bytes read from the file, -1 on a read error
    int error = 0;                 // errno of the failed read
    size_t skipped = 0;            // bytes of a byte-order mark skipped at the file's start
    std::vector<Segment> samples;  // the sample bytes, in order
    ReadStop stop = ReadStop::kNone;
    uint64_t stopOffset = 0;
  };

  // Starts up to `threads` threads (fewer if the system refuses more) that read with `read`
  // from `fd` through `ops`.
  ParallelReader(const FileOps& ops, int fd, ReadBlockFn read, bool int16, size_t threads);
  ~ParallelReader();
  ParallelReader(const ParallelReader&) = delete;
  ParallelReader& operator=(const ParallelReader&) = delete;

  size_t threads() const { return threads_.size(); }

  // Room the output buffer needs for a block of n bytes.
  size_t OutRoom(size_t n) const;

  // Starts reading up to `request` bytes of the file at `offset` into `in`, and the numbers
  // in them, with `state` as it stands before them, into `out` (OutRoom(request) bytes); it
  // returns at once. A UTF-8 byte-order mark at the file's start is skipped. The buffers must
  // stay untouched until Wait().
  void Start(uint64_t offset, uint8_t* in, size_t request, const ReaderState& state, uint8_t* out);

  // Waits for the block started last; `state` becomes the state after it (unless it stopped
  // or the read failed).
  Result Wait(ReaderState& state);

  // Whether a block has been started and not yet waited for.
  bool busy() const { return busy_; }

 private:
  struct Share {
    size_t from = 0, n = 0;  // the bytes of the block this thread reads from the file
    ssize_t got = 0;
    int error = 0;
  };
  struct Part {
    ReaderState state;
    size_t from = 0, n = 0;
    uint8_t* out = nullptr;
    BlockResult result;
  };
  void Work(size_t index);
  void ReadShare(size_t index);
  void ReadPart(size_t index);
  // Waits until `counter` reaches `target` (or the reader is being destroyed).
  void Await(const std::atomic<uint64_t>& counter, uint64_t target);
  void Advance(std::atomic<uint64_t>& counter);

  const FileOps& ops_;
  const int fd_;
  const ReadBlockFn read_;
  const bool int16_;
  // The block in hand.
  uint64_t offset_ = 0;
  uint8_t* in_ = nullptr;
  size_t request_ = 0;
  ReaderState state_;
  uint8_t* out_ = nullptr;
  std::vector<Share> shares_;
  std::vector<Part> parts_;
  // The steps of each block, counted over all blocks; threads sleep until theirs comes.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> sharesRead_{0};  // threads done reading their share, in all blocks
  std::atomic<uint64_t> partsDone_{0};   // threads done with their part, in all blocks
  bool quit_ = false;
  bool busy_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quovel
