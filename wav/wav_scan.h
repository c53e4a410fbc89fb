// One pass over a PCM WAV file's sample data on several threads: the data are taken in
// shares of whole frames, each thread reading the next share into a buffer of its own and
// handing it to a fold function, so memory stays the same whatever the file's length. The
// preview's peak scan and --stats's levels are such folds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "wav/wav_reader.h"

namespace quovel {

struct WavScanOptions {
  size_t threads = 0;             // 0: the processors the process may use, at most 8
  size_t bufferBytes = 1u << 20;  // a share, rounded down to whole frames (at least one)
  // Called on the calling thread once a share is done, with the share of the data done so
  // far (0 to 1, the last call 1).
  std::function<void(double)> progress;
  // Checked after each share: when set, the pass stops and reports kCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct WavScanResult {
  enum class Status { kOk, kCancelled, kFailed };
  Status status = Status::kFailed;
  WavError error = WavError::kNone;  // for kFailed: kCannotRead, kFileShrank, kOutOfMemory
  int systemError = 0;
};

// Called for each share on one of the threads, numbered below WavScanThreads(): `frames`
// whole frames at `data`, the first of them frame `firstFrame` of the file. Calls with one
// thread number never overlap.
using WavScanFold = std::function<void(size_t thread, uint64_t firstFrame,
                                       const unsigned char* data, size_t frames)>;

// The number of threads the pass over `format`'s data uses.
size_t WavScanThreads(const WavFormat& format, const WavScanOptions& options);

// Reads the data of `fd` (described by `format`, read with pread) and folds each share. On a
// read error or a file that ended early, the failure of the first share it hit.
WavScanResult ScanWavData(int fd, const WavFormat& format, const WavScanOptions& options,
                          const WavScanFold& fold);

}  // namespace quovel
