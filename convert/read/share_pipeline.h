// Work on shares 0, 1, 2, ... of an input, done on several threads and taken in order.
//
// Thread k of T does shares k, k + T, k + 2T, ..., each into one of `slotsPerThread` slots of
// its own, so it runs up to that many shares ahead of the caller, who takes the results in
// share order with Next(). A slot is reused once the caller has gone on past the share it
// held. The work says when a share is the last one needed (the input ends there, or stops);
// its thread then does no more.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quovel {

class SharePipeline {
 public:
  // Does share `share` into slot `slot` (below threads() * slotsPerThread); false when no
  // share after it is needed.
  using Work = std::function<bool(uint64_t share, size_t slot)>;

  // Starts up to `threads` threads (fewer if the system refuses more; check threads()).
  SharePipeline(size_t threads, size_t slotsPerThread, Work work);
  ~SharePipeline();
  SharePipeline(const SharePipeline&) = delete;
  SharePipeline& operator=(const SharePipeline&) = delete;

  size_t threads() const { return threads_.size(); }

  // Waits for the next share in order and gives its slot, which stays the caller's until the
  // next call. Not to be called past a share whose work said it was the last.
  size_t Next();

 private:
  size_t SlotOf(uint64_t share) const {
    return static_cast<size_t>((share % count_) * slotsPerThread_ +
                               (share / count_) % slotsPerThread_);
  }
  void Run(size_t thread);

  const size_t slotsPerThread_;
  const Work work_;
  size_t count_ = 0;                                // threads
  std::unique_ptr<std::atomic<uint64_t>[]> ready_;  // per slot: the share number + 1 done there
  std::mutex mutex_;
  // Each waits for one thing, so that no thread wakes for another's news: the caller for a
  // result, each thread for its next free slot.
  std::condition_variable resultReady_;
  std::unique_ptr<std::condition_variable[]> slotFree_;
  std::atomic<uint64_t> released_{0};  // shares the caller is done with
  uint64_t next_ = 0;                  // the share Next() gives next
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quovel
