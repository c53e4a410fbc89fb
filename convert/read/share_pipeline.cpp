#include "convert/read/share_pipeline.h"

#include <system_error>

namespace quovel {

SharePipeline::SharePipeline(size_t threads, size_t slotsPerThread, Work work)
    : slotsPerThread_(slotsPerThread < 1 ? 1 : slotsPerThread), work_(std::move(work)) {
  if (threads < 1)
    threads = 1;
  ready_.reset(new std::atomic<uint64_t>[threads * slotsPerThread_]);
  for (size_t i = 0; i < threads * slotsPerThread_; ++i)
    ready_[i].store(0, std::memory_order_relaxed);
  slotFree_.reset(new std::condition_variable[threads]);
  // The threads learn their number from count_ only once all are made.
  std::unique_lock<std::mutex> lock(mutex_);
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&SharePipeline::Run, this, i);
    } catch (const std::system_error&) {
      break;  // fewer threads do the work
    }
  }
  count_ = threads_.size();
  lock.unlock();
  for (size_t i = 0; i < threads_.size(); ++i)
    slotFree_[i].notify_one();
}

SharePipeline::~SharePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  for (size_t i = 0; i < threads_.size(); ++i)
    slotFree_[i].notify_one();
  for (std::thread& t : threads_)
    t.join();
}

size_t SharePipeline::Next() {
  const uint64_t share = next_++;
  const size_t slot = SlotOf(share);
  std::unique_lock<std::mutex> lock(mutex_);
  released_.store(share, std::memory_order_release);  // the caller is done with the one before
  if (share > 0)
    slotFree_[(share - 1) % count_].notify_one();  // that share's thread may use its slot again
  resultReady_.wait(lock,
                    [&] { return ready_[slot].load(std::memory_order_acquire) == share + 1; });
  return slot;
}

void SharePipeline::Run(size_t thread) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    slotFree_[thread].wait(lock, [&] { return quit_ || count_ != 0; });
  }
  const uint64_t count = count_;
  const uint64_t ahead = slotsPerThread_ * count;
  for (uint64_t share = thread;; share += count) {
    const size_t slot = SlotOf(share);
    {
      // The slot is free once the caller is done with the share it held before.
      std::unique_lock<std::mutex> lock(mutex_);
      slotFree_[thread].wait(lock, [&] {
        return quit_ || share < ahead || released_.load(std::memory_order_acquire) > share - ahead;
      });
      if (quit_)
        return;
    }
    const bool more = work_(share, slot);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_[slot].store(share + 1, std::memory_order_release);
    }
    resultReady_.notify_one();
    if (!more)
      break;  // the caller takes no share after this one
  }
  std::unique_lock<std::mutex> lock(mutex_);
  slotFree_[thread].wait(lock, [&] { return quit_; });
}

}  // namespace quovel
