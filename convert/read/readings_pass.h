// One pass over the input under the reading rules of record_reader.h: the text is read in
// pieces, each from a cut to a cut, where a new piece may start (after white space, or after
// LF for records), on several threads where asked, and the samples handed on in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "convert/place/file_ops.h"
#include "convert/read/record_reader.h"
#include "convert/sample_map.h"

namespace quovel {

// The longest number (or record) the pass takes: 1 MiB.
inline constexpr size_t kMaxReadingBytes = size_t{1} << 20;

struct RealPassResult {
  enum class Failure : uint8_t {
    kNone,
    kRead,     // a read error (errno in `error`)
    kStop,     // a reading error: `stop` and its place
    kTooLong,  // a number or record longer than kMaxReadingBytes, at `stopOffset`
    kSink,     // the sink refused
  };
  uint64_t readings = 0;
  double low = 0, high = 0;  // the smallest and largest reading (when there are any)
  // Readings outside their declared range: how many, and the first one's place.
  uint64_t clipped = 0;
  uint64_t clippedOffset = 0;
  uint64_t clippedLine = 0;
  size_t bomBytes = 0;
  bool header = false;  // records: a header line was skipped
  uint64_t headerLine = 0;
  uint8_t separator = ' ';
  Failure failure = Failure::kNone;
  int error = 0;
  RecordStop stop = RecordStop::kNone;
  uint64_t stopOffset = 0;  // input offset; line and column from 1 (columns count bytes)
  uint64_t stopLine = 0;
  uint64_t stopColumn = 0;
  uint8_t stopByte = 0;
};

using SampleSink = std::function<bool(const uint8_t* data, size_t n)>;

// Reads `fd` from its current position to its end (or its first 1A byte) through `ops`: on
// this thread in blocks of `blockSize` bytes, or with `threads` of 2 or more, for a regular
// file, in shares of `blockSize` bytes at their offsets on that many threads. With a mapper
// each reading's sample goes to `sink`; without one the readings are only counted and their
// range found. `layout.separator` and `decimalComma` are found from the text (records). Each
// block read goes to `keep` first, where given (then on this thread); its refusal ends the
// pass as the sink's does. False on a failure, which `result` describes.
bool RunRealPass(const FileOps& ops, int fd, TextLayout layout, const SampleMapper* mapper,
                 int sampleBytes, size_t threads, size_t blockSize, const SampleSink& sink,
                 RealPassResult& result, const SampleSink* keep = nullptr);

}  // namespace quovel
