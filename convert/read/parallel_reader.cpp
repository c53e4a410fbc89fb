#include "convert/read/parallel_reader.h"

#include <errno.h>

#include <algorithm>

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
    : ops_(ops),
      fd_(fd),
      read_(read),
      valueBytes_(valueBytes),
      shareSize_(shareSize),
      slots_(MakeSlots(threads, shareSize, valueBytes)),
      pipeline_(threads, kSlots, [this](uint64_t share, size_t slot) {
        Slot& s = *slots_[slot];
        ReadShare(share, s);
        const Result& r = s.result;
        return !(r.bytes < 0 || r.atEnd || r.stop != ReadStop::kNone);  // the last share read
      }) {}

std::vector<std::unique_ptr<ParallelReader::Slot>> ParallelReader::MakeSlots(size_t threads,
                                                                             size_t shareSize,
                                                                             int valueBytes) {
  const size_t outRoom = MaxOutBytes(shareSize, valueBytes) + MaxOutBytes(kWindow, valueBytes);
  std::vector<std::unique_ptr<Slot>> slots;
  for (size_t i = 0; i < std::max<size_t>(threads, 1) * kSlots; ++i) {
    slots.push_back(std::make_unique<Slot>());
    slots.back()->in.reset(new uint8_t[shareSize + kWindow]);
    slots.back()->out.reset(new uint8_t[outRoom]);
  }
  return slots;
}

const ParallelReader::Result& ParallelReader::Next() {
  return slots_[pipeline_.Next()]->result;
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
