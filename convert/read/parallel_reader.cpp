#include "convert/read/parallel_reader.h"

#include <errno.h>

#include <system_error>

namespace quovel {
namespace {

// The bytes after a share's end are read this many at a time until a cut turns up.
constexpr size_t kWindow = 4096;
constexpr size_t kNone = ~size_t{0};

// Where the next part may start: after white space other than CR, or at a sign.
size_t FirstCut(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\v' || c == '\f')
      return i + 1;
    if (c == '+' || c == '-')
      return i;
  }
  return kNone;
}

}  // namespace

ParallelReader::ParallelReader(const FileOps& ops, int fd, ReadBlockFn read, int valueBytes,
                               size_t threads, size_t shareSize)
    : ops_(ops), fd_(fd), read_(read), valueBytes_(valueBytes), shareSize_(shareSize) {
  const size_t outRoom = MaxOutBytes(shareSize, valueBytes) + MaxOutBytes(kWindow, valueBytes);
  for (size_t i = 0; i < threads * kSlots; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->in.reset(new uint8_t[shareSize + kWindow]);
    slots_.back()->out.reset(new uint8_t[outRoom]);
  }
  slotFree_.reset(new std::condition_variable[threads]);
  // The threads learn their number from count_ only once all are made.
  std::unique_lock<std::mutex> lock(mutex_);
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&ParallelReader::Work, this, i);
    } catch (const std::system_error&) {
      break;  // fewer threads do the work
    }
  }
  count_ = threads_.size();
  lock.unlock();
  for (size_t i = 0; i < threads_.size(); ++i)
    slotFree_[i].notify_one();
}

ParallelReader::~ParallelReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  for (size_t i = 0; i < threads_.size(); ++i)
    slotFree_[i].notify_one();
  for (std::thread& t : threads_)
    t.join();
}

ParallelReader::Slot& ParallelReader::SlotOf(uint64_t share) {
  return *slots_[(share % count_) * kSlots + (share / count_) % kSlots];
}

const ParallelReader::Result& ParallelReader::Next() {
  const uint64_t share = next_++;
  Slot& slot = SlotOf(share);
  std::unique_lock<std::mutex> lock(mutex_);
  released_.store(share, std::memory_order_release);  // the caller is done with the one before
  if (share > 0)
    slotFree_[(share - 1) % count_].notify_one();  // that share's thread may use its slot again
  resultReady_.wait(lock, [&] { return slot.ready.load(std::memory_order_acquire) == share + 1; });
  return slot.result;
}

void ParallelReader::Work(size_t thread) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    slotFree_[thread].wait(lock, [&] { return quit_ || count_ != 0; });
  }
  const uint64_t count = count_;
  for (uint64_t share = thread;; share += count) {
    Slot& slot = SlotOf(share);
    {
      // The slot is free once the caller is done with the share it held before.
      std::unique_lock<std::mutex> lock(mutex_);
      slotFree_[thread].wait(lock, [&] {
        return quit_ || share < kSlots * count ||
               released_.load(std::memory_order_acquire) > share - kSlots * count;
      });
      if (quit_)
        return;
    }
    ReadShare(share, slot);
    const Result& r = slot.result;
    const bool last = r.bytes < 0 || r.atEnd || r.stop != ReadStop::kNone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.ready.store(share + 1, std::memory_order_release);
    }
    resultReady_.notify_one();
    if (last)
      break;  // the caller reads no share after this one
  }
  std::unique_lock<std::mutex> lock(mutex_);
  slotFree_[thread].wait(lock, [&] { return quit_; });
}

ssize_t ParallelReader::ReadAt(uint8_t* buf, size_t n, uint64_t offset, int* error) {
  const ssize_t got = TransferAll(n, [&](size_t done) {
    return ops_.pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
  });
  if (got < 0)
    *error = errno;
  return got;
}

void ParallelReader::ReadShare(uint64_t share, Slot& slot) {
  Result& r = slot.result;
  r = Result{};
  const uint64_t from = share * shareSize_;
  uint8_t* const in = slot.in.get();
  const ssize_t got = ReadAt(in, shareSize_, from, &r.error);
  if (got < 0) {
    r.bytes = -1;
    return;
  }
  r.bytes = got;
  r.atEnd = static_cast<size_t>(got) < shareSize_;
  const size_t n = static_cast<size_t>(got);

  size_t start = 0;
  ReaderState state;
  if (share == 0) {
    start = r.skipped = ByteOrderMarkLength(in, n);
  } else {
    start = FirstCut(in, n);
    if (start == kNone)
      return;  // no part starts here: the share before reads on through this one
  }
  state.offset = from + start;
  uint8_t* out = slot.out.get();
  r.samples = out;
  auto take = [&](const BlockResult& b) {
    out += b.outBytes;
    r.sampleBytes = static_cast<size_t>(out - r.samples);
    r.stop = b.stop;
    r.stopOffset = b.stopOffset;
    r.joinedCrs = state.joinedCrs;
    r.firstJoinedCr = state.firstJoinedCr;
    r.outOfRange = state.outOfRange;
    r.firstOutOfRange = state.firstOutOfRange;
    return b.stop == ReadStop::kNone;
  };
  if (!take(read_(state, in + start, n - start, valueBytes_, out)))
    return;
  r.read = true;
  r.state = state;
  if (r.atEnd)
    return;  // the caller finishes the input

  // On past the share's end to the next cut.
  for (uint64_t at = from + n;; at += kWindow) {
    int error = 0;
    const ssize_t w = ReadAt(in + n, kWindow, at, &error);
    if (w < 0) {
      r.bytes = -1;
      r.error = error;
      return;
    }
    const size_t cut = FirstCut(in + n, static_cast<size_t>(w));
    const size_t upTo = cut == kNone ? static_cast<size_t>(w) : cut;
    if (!take(read_(state, in + n, upTo, valueBytes_, out)))
      return;
    if (cut != kNone && !take(FinishInput(state, valueBytes_, out)))
      return;
    r.state = state;
    if (cut != kNone || static_cast<size_t>(w) < kWindow)
      return;  // at the cut, or at the end of the file, which the next share then holds
  }
}

}  // namespace quovel
