#include "convert/parallel_reader.h"

#include <errno.h>

#include <system_error>

namespace quovel {
namespace {

bool IsCut(uint8_t c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

ParallelReader::ParallelReader(const FileOps& ops, int fd, ReadBlockFn read, bool int16,
                               size_t threads)
    : ops_(ops), fd_(fd), read_(read), int16_(int16), shares_(threads), parts_(threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&ParallelReader::Work, this, i);
    } catch (const std::system_error&) {
      break;  // fewer threads do the work
    }
  }
  // The threads touch these only once a block is started.
  shares_.resize(threads_.size());
  parts_.resize(threads_.size());
}

ParallelReader::~ParallelReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    generation_.fetch_add(1, std::memory_order_acq_rel);  // wakes the threads that look out
  }
  wake_.notify_all();
  for (std::thread& t : threads_)
    t.join();
}

size_t ParallelReader::OutRoom(size_t n) const {
  // Each part may hold one more number than its share, and its wide stores need the slack.
  return MaxOutBytes(n, int16_) + parts_.size() * MaxOutBytes(0, int16_);
}

void ParallelReader::Await(const std::atomic<uint64_t>& counter, uint64_t target) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [&] { return quit_ || counter.load(std::memory_order_acquire) >= target; });
}

void ParallelReader::Advance(std::atomic<uint64_t>& counter) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counter.fetch_add(1, std::memory_order_acq_rel);
  }
  wake_.notify_all();
}

void ParallelReader::Work(size_t index) {
  for (uint64_t block = 1;; ++block) {
    Await(generation_, block);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_)
        return;
    }
    const uint64_t threads = threads_.size();
    ReadShare(index);
    Advance(sharesRead_);
    Await(sharesRead_, block * threads);
    ReadPart(index);
    Advance(partsDone_);
  }
}

void ParallelReader::ReadShare(size_t index) {
  Share& share = shares_[index];
  const size_t count = threads_.size();
  const size_t size = request_ / count;
  share.from = size * index;
  share.n = index + 1 < count ? size : request_ - share.from;
  share.got = 0;
  share.error = 0;
  size_t got = 0;
  while (got < share.n) {
    const ssize_t r = ops_.pread(fd_, in_ + share.from + got, share.n - got,
                                 static_cast<off_t>(offset_ + share.from + got));
    if (r == 0)
      break;
    if (r < 0) {
      if (errno == EINTR)
        continue;
      share.got = -1;
      share.error = errno;
      return;
    }
    got += static_cast<size_t>(r);
  }
  share.got = static_cast<ssize_t>(got);
}

void ParallelReader::ReadPart(size_t index) {
  // Every thread works out the same cuts from the shares that all threads have read.
  const size_t count = threads_.size();
  size_t n = 0;
  for (const Share& share : shares_) {
    if (share.got < 0)
      return;  // Wait() reports the error
    n += static_cast<size_t>(share.got);
    if (static_cast<size_t>(share.got) < share.n)
      break;  // the end of the file: later shares count for nothing
  }
  size_t start = 0;
  if (offset_ == 0 && n >= 3 && in_[0] == 0xEF && in_[1] == 0xBB && in_[2] == 0xBF)
    start = 3;
  // Part k starts just after the first cut byte at or after its share of the bytes. A part
  // that finds none before part k + 1's share begins stays empty, and the part before it runs
  // on into it.
  constexpr size_t kNone = ~size_t{0};
  auto cutAfter = [&](size_t k, size_t floor) {
    const size_t size = (n - start) / count;
    const size_t share = start + size * k;
    const size_t limit = k + 1 < count ? start + size * (k + 1) : n;
    for (size_t i = share > floor ? share : floor; i < limit; ++i)
      if (IsCut(in_[i]))
        return i + 1;
    return kNone;
  };
  size_t from = start, last = start;
  for (size_t k = 1; k <= index; ++k) {
    const size_t s = cutAfter(k, last);
    if (s != kNone)
      last = s;
    from = s;
  }
  Part& part = parts_[index];
  part.from = 0;
  part.n = 0;
  part.result = BlockResult{};
  if (from == kNone)
    return;
  size_t to = n;
  for (size_t k = index + 1; k < count; ++k) {
    const size_t s = cutAfter(k, last);
    if (s != kNone) {
      to = s;
      break;
    }
  }
  part.from = from;
  part.n = to - from;
  if (index == 0) {
    part.state = state_;
    part.state.offset = offset_ + start;
  } else {
    part.state = ReaderState{};
    part.state.offset = offset_ + from;
  }
  // Parts take their room in the output buffer in order; each needs MaxOutBytes of its size,
  // and the share of a part never exceeds its end minus the block's start.
  part.out = out_ + MaxOutBytes(from - start, int16_) + index * MaxOutBytes(0, int16_);
  part.result = read_(part.state, in_ + from, part.n, int16_, part.out);
}

void ParallelReader::Start(uint64_t offset, uint8_t* in, size_t request, const ReaderState& state,
                           uint8_t* out) {
  offset_ = offset;
  in_ = in;
  request_ = request;
  state_ = state;
  out_ = out;
  busy_ = true;
  Advance(generation_);
}

ParallelReader::Result ParallelReader::Wait(ReaderState& state) {
  const uint64_t block = generation_.load();
  Await(partsDone_, block * threads_.size());
  busy_ = false;
  Result result;
  for (const Share& share : shares_) {
    if (share.got < 0) {
      result.bytes = -1;
      result.error = share.error;
      return result;
    }
    result.bytes += share.got;
    if (static_cast<size_t>(share.got) < share.n)
      break;
  }
  result.skipped =
      offset_ == 0 && result.bytes >= 3 && in_[0] == 0xEF && in_[1] == 0xBB && in_[2] == 0xBF ? 3
                                                                                              : 0;
  for (const Part& part : parts_) {
    if (part.n == 0)
      continue;
    if (part.result.outBytes > 0)
      result.samples.push_back({part.out, part.result.outBytes});
    if (part.result.stop != ReadStop::kNone) {
      result.stop = part.result.stop;
      result.stopOffset = part.result.stopOffset;
      return result;
    }
    state = part.state;
  }
  return result;
}

}  // namespace quovel
