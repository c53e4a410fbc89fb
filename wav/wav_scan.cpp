#include "wav/wav_scan.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quovel {
namespace {

constexpr size_t kMaxThreads = 8;

size_t Processors() {
#ifdef __linux__
  cpu_set_t set;  // those this process may run on
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return size_t(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

size_t ShareFrames(const WavFormat& format, const WavScanOptions& options) {
  return std::max<size_t>(1, options.bufferBytes / std::max<size_t>(1, format.blockAlign));
}

uint64_t Shares(const WavFormat& format, const WavScanOptions& options) {
  const uint64_t per = ShareFrames(format, options);
  return (format.Frames() + per - 1) / per;
}

}  // namespace

size_t WavScanThreads(const WavFormat& format, const WavScanOptions& options) {
  const size_t wanted = options.threads ? options.threads : std::min(kMaxThreads, Processors());
  return size_t(std::max<uint64_t>(1, std::min<uint64_t>(Shares(format, options), wanted)));
}

WavScanResult ScanWavData(int fd, const WavFormat& format, const WavScanOptions& options,
                          const WavScanFold& fold) {
  const uint64_t frames = format.Frames();
  const size_t frameBytes = format.blockAlign;
  const size_t shareFrames = ShareFrames(format, options);
  const uint64_t shares = Shares(format, options);
  const size_t threads = WavScanThreads(format, options);

  std::mutex mutex;
  std::condition_variable changed;  // a share done, a thread ended
  uint64_t next = 0;                // the share to be taken next
  uint64_t doneFrames = 0;          // of the shares done
  uint64_t doneShares = 0;
  size_t running = 0;
  bool stop = false;  // a failure or a cancel: no more shares are taken
  WavScanResult failure;
  uint64_t failedShare = UINT64_MAX;

  // Each thread takes the next share in turn, so any number of them covers the file.
  // `here`: the calling thread does the work itself and reports as it goes.
  auto work = [&](size_t thread, bool here) {
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[shareFrames * frameBytes]);
    std::unique_lock<std::mutex> lock(mutex);
    if (!buffer && failedShare == UINT64_MAX) {
      failure.error = WavError::kOutOfMemory;
      failedShare = 0;
      stop = true;
    }
    while (!stop && next < shares) {
      const uint64_t share = next++;
      lock.unlock();
      const uint64_t first = share * shareFrames;
      const size_t want = size_t(std::min<uint64_t>(shareFrames, frames - first));
      const int64_t got =
          ReadWavBytes(fd, buffer.get(), want * frameBytes, format.dataOffset + first * frameBytes);
      const int error = errno;
      const bool ok = got >= 0 && uint64_t(got) == want * frameBytes;
      if (ok) {
        if (format.floatSamples)
          FloatsToFixed(buffer.get(), want * format.channels);
        fold(thread, first, buffer.get(), want);
      }
      lock.lock();
      if (!ok) {
        if (share < failedShare) {
          failedShare = share;
          failure.error = got < 0 ? WavError::kCannotRead : WavError::kFileShrank;
          failure.systemError = got < 0 ? error : 0;
        }
        stop = true;
        break;
      }
      doneFrames += want;
      ++doneShares;
      if (here) {
        lock.unlock();
        if (options.progress)
          options.progress(double(doneFrames) / double(frames));
        const bool cancelled =
            options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
        lock.lock();
        if (cancelled) {
          stop = true;
          failure.status = WavScanResult::Status::kCancelled;
        }
      } else {
        changed.notify_one();
      }
    }
    if (!here) {
      --running;
      changed.notify_one();
    }
  };

  std::vector<std::thread> started;
  if (threads > 1) {
    running = threads;
    for (size_t k = 0; k < threads; ++k) {
      try {
        started.emplace_back(work, k, false);
      } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(mutex);
        running = started.size();  // fewer threads do the work
        break;
      }
    }
  }
  if (started.empty()) {
    work(0, true);
  } else {
    // The calling thread reports each share done, and passes a cancel on.
    std::unique_lock<std::mutex> lock(mutex);
    uint64_t reported = 0;
    while (true) {
      // After a cancel nothing more is reported: it waits for the threads to end.
      const auto more = [&] {
        return doneShares > reported && failure.status != WavScanResult::Status::kCancelled;
      };
      changed.wait(lock, [&] { return more() || running == 0; });
      if (more()) {
        // One call a share, as the shares are done: after the last one, 1.
        ++reported;
        const uint64_t done = std::min<uint64_t>(reported * shareFrames, frames);
        lock.unlock();
        if (options.progress)
          options.progress(double(done) / double(frames));
        const bool cancelled =
            options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
        lock.lock();
        if (cancelled) {
          stop = true;
          failure.status = WavScanResult::Status::kCancelled;
        }
        continue;
      }
      if (running == 0)
        break;
    }
  }
  for (std::thread& t : started)
    t.join();

  if (failure.status == WavScanResult::Status::kCancelled)
    return failure;
  if (failedShare != UINT64_MAX)
    return failure;  // status kFailed
  WavScanResult ok;
  ok.status = WavScanResult::Status::kOk;
  return ok;
}

}  // namespace quovel
