#include "convert/read/readings_pass.h"

#include "convert/read/number_reader.h"
#include "convert/read/share_pipeline.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

namespace quovel {
namespace {

// The bytes after a share's end are read this many at a time until a cut turns up.
constexpr size_t kWindow = 4096;
constexpr size_t kNoCut = ~size_t{0};

// A buffer that grows to what is asked and keeps its bytes.
struct Buffer {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  void Reserve(size_t n, size_t keep) {
    if (n <= size)
      return;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[n]);
    if (keep > 0)
      std::memcpy(bigger.get(), data.get(), keep);
    data = std::move(bigger);
    size = n;
  }
};

struct Piece {
  size_t from = 0, to = 0;  // in the buffer
  uint8_t* out = nullptr;
  ParseResult parse;
  size_t outBytes = 0;
  uint64_t clipped = 0;
  size_t firstClip = 0;  // buffer index of the first clipped reading's first byte
  double low = 0, high = 0;
  uint64_t lineFeeds = 0;
};

// Built twice on x86-64, for AVX2 and for any processor, the loader choosing.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define QUOVEL_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define QUOVEL_AVX2_CLONE
#endif

// What one pass over a piece tells: its LFs, and whether its signs are all where the vector
// reader of whole numbers reads them as these rules do (for unsigned readings: whether it has
// any).
struct Scan {
  uint64_t lineFeeds = 0;
  uint64_t minus = 0;    // '-' bytes
  bool oddSign = false;  // a sign not after white space (or the piece's start), or not
                         // before a digit 1 to 9 ("5-3", "- 5", "-\r5", "-0")
};

// One pass, 32 bytes at a time. With kPlaces each sign is looked at with its neighbours (for
// signed readings); without, any sign at all is odd (unsigned readings have none).
template <bool kPlaces>
inline __attribute__((always_inline)) Scan ScanSigns(const uint8_t* data, size_t n) {
  Scan scan;
  const auto sign = [](uint8_t c) { return static_cast<uint8_t>((c == '-') | (c == '+')); };
  // White space, or a control byte, which the vector reader stops at anyway.
  const auto space = [](uint8_t c) { return static_cast<uint8_t>(c <= ' '); };
  const auto leading = [](uint8_t c) {
    return static_cast<uint8_t>(static_cast<uint8_t>(c - '1') <= 8);
  };
  if (n == 0)
    return scan;
  // The first and last bytes: the piece's start counts as white space; a sign at its end has
  // no digit after it.
  uint8_t odd = sign(data[0]) & static_cast<uint8_t>(!kPlaces || n < 2 || !leading(data[1]));
  scan.lineFeeds = data[0] == '\n';
  scan.minus = data[0] == '-';
  if (n < 2) {
    scan.oddSign = odd != 0;
    return scan;
  }
  odd |= sign(data[n - 1]);
  scan.lineFeeds += data[n - 1] == '\n';
  scan.minus += data[n - 1] == '-';
  // The bytes between: a comparison gives 0xFF where it holds, so subtracting it counts.
  using V = uint8_t __attribute__((vector_size(32)));
  size_t i = 1;
  V oddLanes = {};
  while (i + 32 < n) {
    V lineFeeds = {}, minus = {};
    for (int k = 0; k < 255 && i + 32 < n; ++k, i += 32) {  // a lane counts up to 255
      V c;
      std::memcpy(&c, data + i, sizeof c);
      lineFeeds -= (V)(c == '\n');
      minus -= (V)(c == '-');
      const V signs = (V)(c == '-') | (V)(c == '+');
      if constexpr (kPlaces) {
        V before, after;
        std::memcpy(&before, data + i - 1, sizeof before);
        std::memcpy(&after, data + i + 1, sizeof after);
        const V spaceBefore = (V)(before <= ' ');
        const V leadingAfter = (V)((V)(after - '1') <= 8);
        oddLanes |= signs & ~(spaceBefore & leadingAfter);
      } else {
        oddLanes |= signs;
      }
    }
    for (size_t lane = 0; lane < sizeof(V); ++lane) {
      scan.lineFeeds += lineFeeds[lane];
      scan.minus += minus[lane];
    }
  }
  for (size_t lane = 0; lane < sizeof(V); ++lane)
    odd |= oddLanes[lane];
  for (; i + 1 < n; ++i) {
    const uint8_t c = data[i];
    scan.lineFeeds += c == '\n';
    scan.minus += c == '-';
    odd |= sign(c) & static_cast<uint8_t>(!kPlaces || !(space(data[i - 1]) & leading(data[i + 1])));
  }
  scan.oddSign = odd != 0;
  return scan;
}
QUOVEL_AVX2_CLONE Scan ScanSignedPiece(const uint8_t* data, size_t n) {
  return ScanSigns<true>(data, n);
}
QUOVEL_AVX2_CLONE Scan ScanUnsignedPiece(const uint8_t* data, size_t n) {
  return ScanSigns<false>(data, n);
}

// 32 bytes at a time: a comparison gives 0xFF where it holds, so subtracting it counts.
QUOVEL_AVX2_CLONE uint64_t CountLineFeeds(const uint8_t* data, size_t n) {
  using V = uint8_t __attribute__((vector_size(32)));
  uint64_t count = 0;
  size_t i = 0;
  while (i + 32 <= n) {
    V lineFeeds = {};
    for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {  // a lane counts up to 255
      V c;
      std::memcpy(&c, data + i, sizeof c);
      lineFeeds -= (V)(c == '\n');
    }
    for (size_t lane = 0; lane < sizeof(V); ++lane)
      count += lineFeeds[lane];
  }
  for (; i < n; ++i)
    count += data[i] == '\n';
  return count;
}

// N-bit readings of up to 16 bits from the vector reader's 16-bit values, as 16-bit samples
// where the values stand: (v - offset) << (16 - N), with their smallest and largest and how
// many are negative.
template <bool kSigned>
inline __attribute__((always_inline)) void MapWords16(uint8_t* words, size_t count, int bits,
                                                      int32_t& lowest, int32_t& highest,
                                                      uint64_t& negatives) {
  const int shift = 16 - bits;
  const int32_t offset = kSigned ? 0 : 1 << (bits - 1);
  int32_t low = lowest, high = highest;
  uint64_t below = 0;
  for (size_t i = 0; i < count; ++i) {
    uint16_t w;
    std::memcpy(&w, words + 2 * i, 2);
    const int32_t v = kSigned ? static_cast<int16_t>(w) : w;
    high = v > high ? v : high;
    low = v < low ? v : low;
    below += v < 0;
    const uint16_t sample = static_cast<uint16_t>((v - offset) << shift);
    std::memcpy(words + 2 * i, &sample, 2);  // little-endian hosts, as the readers' output
  }
  lowest = low;
  highest = high;
  negatives = below;
}
QUOVEL_AVX2_CLONE void MapSigned16(uint8_t* words, size_t count, int bits, int32_t& lowest,
                                   int32_t& highest, uint64_t& negatives) {
  MapWords16<true>(words, count, bits, lowest, highest, negatives);
}
QUOVEL_AVX2_CLONE void MapUnsigned16(uint8_t* words, size_t count, int bits, int32_t& lowest,
                                     int32_t& highest, uint64_t& negatives) {
  MapWords16<false>(words, count, bits, lowest, highest, negatives);
}

// N-bit readings (N up to 16) in file order, the usual ADC log, take the vector reader of
// whole numbers: it gives each number's low 16 bits, which are its value (as a signed 16-bit
// number for signed readings) where the text holds no sign out of place, no CR joining
// digits, nothing else the reader stops at and no number beyond 16 bits (and for signed
// readings no positive one beyond 15: as many negative values as minus signs). A piece where
// any of that is not so, or where a reading is to be clipped (whose place the report names),
// is read by the exact way instead; so the samples and the report are the same either way.
bool ReadWholeFast(const uint8_t* data, size_t n, const SampleMapper& mapper, int sampleBytes,
                   Buffer& scratch, uint8_t* out, Piece& p) {
  const SampleMap& m = mapper.map();
  const bool isSigned = m.reading == Reading::kSigned;
  const Scan scan = isSigned ? ScanSignedPiece(data, n) : ScanUnsignedPiece(data, n);
  if (scan.oddSign)
    return false;
  // For 16-bit samples the values are read into the output and mapped where they stand (it
  // has the room: two bytes a reading); other widths are mapped from a scratch buffer.
  const bool inPlace = m.sampleBits == 16;
  if (!inPlace)
    scratch.Reserve(MaxOutBytes(n, 2), 0);
  uint8_t* const words = inPlace ? out : scratch.data.get();
  ReaderState state;
  static const ReadBlockFn read = BestReader();
  BlockResult r = read(state, data, n, 2, words);
  if (r.stop != ReadStop::kNone)
    return false;
  r.outBytes += FinishInput(state, 2, words + r.outBytes).outBytes;
  if (state.outOfRange != 0 || state.joinedCrs != 0 || state.crInNumber)
    return false;
  const size_t count = r.outBytes / 2;
  const int bits = m.readingBits;
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  uint64_t negatives = 0;
  uint8_t* o = out;
  // Written before the clip test: a piece that fails it is written again by the exact reader.
  if (inPlace) {
    (isSigned ? MapSigned16 : MapUnsigned16)(words, count, bits, lowest, highest, negatives);
    o += 2 * count;
  } else {
    for (size_t i = 0; i < count; ++i) {
      uint16_t w;
      std::memcpy(&w, words + 2 * i, 2);
      const int32_t v = isSigned ? static_cast<int16_t>(w) : w;
      highest = v > highest ? v : highest;
      lowest = v < lowest ? v : lowest;
      negatives += v < 0;
      mapper.PutWhole(static_cast<uint64_t>(v < 0 ? -int64_t{v} : v), v < 0, o);
      o += sampleBytes;
    }
  }
  const int32_t low = isSigned ? -(1 << (bits - 1)) : 0;
  const int32_t high = isSigned ? (1 << (bits - 1)) - 1 : (1 << bits) - 1;
  if (count > 0 && (lowest < low || highest > high))
    return false;  // a reading to clip: the exact reader tells where
  if (negatives != scan.minus)
    return false;  // a positive number read as a negative one
  p.parse = ParseResult{};
  p.parse.values = count;
  p.outBytes = static_cast<size_t>(o - out);
  p.clipped = 0;
  p.low = count > 0 ? lowest : HUGE_VAL;
  p.high = count > 0 ? highest : -HUGE_VAL;
  p.lineFeeds = scan.lineFeeds;
  return true;
}

void ReadPiece(const TextLayout& layout, const uint8_t* buf, const SampleMapper* mapper,
               int sampleBytes, Buffer& scratch, Piece& p) {
  if (mapper && layout.columns.empty() && mapper->MapsWholeReadings() &&
      mapper->map().readingBits <= 16 &&
      ReadWholeFast(buf + p.from, p.to - p.from, *mapper, sampleBytes, scratch, p.out, p))
    return;
  uint8_t* out = p.out;
  uint64_t clipped = 0;
  size_t firstClip = 0;
  double low = HUGE_VAL, high = -HUGE_VAL;
  const size_t from = p.from;
  const uint8_t* const data = buf + from;
  const size_t n = p.to - from;
  // Inlined into the parse loop, whose own cost is of its size.
  const auto put = [&](double v, size_t at) __attribute__((always_inline)) {
    low = v < low ? v : low;
    high = v > high ? v : high;
    if (mapper->Put(v, out) && clipped++ == 0)
      firstClip = from + at;
    out += sampleBytes;
  };
  if (mapper && layout.columns.empty() && mapper->MapsWholeReadings()) {
    // N-bit readings in file order, the usual ADC log: the whole ones in integer arithmetic
    // from their digits to their samples.
    int64_t lowWhole = INT64_MAX, highWhole = INT64_MIN;
    p.parse = ParseInOrder(
        layout, data, n,
        [&](uint64_t magnitude, bool negative, size_t at) {
          const int64_t v =
              negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
          lowWhole = v < lowWhole ? v : lowWhole;
          highWhole = v > highWhole ? v : highWhole;
          if (mapper->PutWhole(magnitude, negative, out) && clipped++ == 0)
            firstClip = from + at;
          out += sampleBytes;
        },
        put);
    if (lowWhole <= highWhole) {
      low = std::min(low, static_cast<double>(lowWhole));
      high = std::max(high, static_cast<double>(highWhole));
    }
  } else if (mapper) {
    p.parse = ParseReadings(layout, data, n, put);
  } else {
    p.parse = ParseReadings(layout, data, n, [&](double v, size_t) {
      low = v < low ? v : low;
      high = v > high ? v : high;
    });
  }
  p.outBytes = static_cast<size_t>(out - p.out);
  p.clipped = clipped;
  p.firstClip = firstClip;
  p.low = low;
  p.high = high;
  p.lineFeeds = CountLineFeeds(data, n);
}

// The bytes of the number or record that starts data[0, n): up to the white space (LF) that
// ends it, or n when none does.
size_t TokenLength(const TextLayout& layout, const uint8_t* data, size_t n) {
  if (!layout.columns.empty()) {
    const void* lf = std::memchr(data, '\n', n);
    return lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) : n;
  }
  for (size_t i = 0; i < n; ++i) {
    if (record::IsSpace(data[i]))
      return i;
  }
  return n;
}

ssize_t ReadFull(const FileOps& ops, int fd, uint8_t* buf, size_t n) {
  return TransferAll(n, [&](size_t done) { return ops.read(fd, buf + done, n - done); });
}

// On this thread, in blocks read one after the other: the way for any input, a pipe too.
// Takes a piece's outcome into `result`: its stop (false), its readings, their extremes
// (into low and high) and the clipped ones, then its samples through `sink` (false when the
// sink fails). `data` is the buffer the piece was read from, which starts at input offset
// `base`; locate(at, line, column) gives the line and column of data[at].
template <class Locate>
bool TakePiece(const Piece& p, const uint8_t* data, uint64_t base, const Locate& locate,
               const SampleSink& sink, double& low, double& high, RealPassResult& result) {
  if (p.parse.stop != RecordStop::kNone) {
    const size_t stopAt = p.from + p.parse.stopAt;
    result.failure = RealPassResult::Failure::kStop;
    result.stop = p.parse.stop;
    result.stopOffset = base + stopAt;
    result.stopByte = data[stopAt];
    locate(stopAt, result.stopLine, result.stopColumn);
    return false;
  }
  result.readings += p.parse.values;
  if (p.parse.values > 0) {
    low = std::min(low, p.low);
    high = std::max(high, p.high);
  }
  if (p.clipped > 0) {
    if (result.clipped == 0) {
      result.clippedOffset = base + p.firstClip;
      uint64_t column;
      locate(p.firstClip, result.clippedLine, column);
    }
    result.clipped += p.clipped;
  }
  if (p.outBytes > 0 && !sink(p.out, p.outBytes)) {
    result.failure = RealPassResult::Failure::kSink;
    return false;
  }
  return true;
}

bool RunSequential(const FileOps& ops, int fd, TextLayout layout, const SampleMapper* mapper,
                   int sampleBytes, size_t blockSize, const SampleSink& sink,
                   RealPassResult& result, const SampleSink* keep) {
  const size_t cap = blockSize + kMaxReadingBytes;
  const size_t channels = std::max<size_t>(layout.columns.size(), 1);
  // Two buffers: the bytes after the last cut of one are kept at the start of the other.
  std::unique_ptr<uint8_t[]> buffers[2] = {std::unique_ptr<uint8_t[]>(new uint8_t[cap]),
                                           std::unique_ptr<uint8_t[]>(new uint8_t[cap])};
  std::unique_ptr<uint8_t[]> out(
      new uint8_t[(cap / 2 + channels + 1) * static_cast<size_t>(sampleBytes) + 64]);
  Buffer scratch;
  double low = HUGE_VAL, high = -HUGE_VAL;

  uint8_t* buf = buffers[0].get();
  uint64_t base = 0;         // input offset of buf[0]
  uint64_t linesBefore = 0;  // LFs before buf[0]
  uint64_t lineStart = 0;    // input offset where the line holding buf[0] starts
  size_t tail = 0;           // bytes kept from the block before
  size_t skip = 0;           // bytes at the buffer's start that are not text (the mark)
  bool started = false;

  // Line and column of buffer index `at`.
  const auto locate = [&](size_t at, uint64_t& line, uint64_t& column) {
    line = linesBefore + 1 + static_cast<uint64_t>(std::count(buf, buf + at, '\n'));
    const uint8_t* lf = nullptr;
    for (size_t i = at; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        lf = buf + i - 1;
        break;
      }
    }
    const uint64_t start = lf ? base + static_cast<uint64_t>(lf - buf) + 1 : lineStart;
    column = base + at - start + 1;
  };
  const auto tooLong = [&](size_t at) {
    result.failure = RealPassResult::Failure::kTooLong;
    result.stopOffset = base + at;
    locate(at, result.stopLine, result.stopColumn);
    return false;
  };
  // Reads the next block after the `kept` bytes at b's start; -1 on an error (errno set).
  struct Fill {
    ssize_t got = 0;
    size_t request = 0;
    int error = 0;
    bool refused = false;  // `keep` refused the block
  };
  const auto fill = [&](uint8_t* b, size_t kept) {
    Fill f;
    f.request = std::min(blockSize, cap - kept);
    f.got = ReadFull(ops, fd, b + kept, f.request);
    f.error = f.got < 0 ? errno : 0;
    if (f.got > 0 && keep != nullptr && !(*keep)(b + kept, static_cast<size_t>(f.got))) {
      f.got = -1;
      f.refused = true;
    }
    return f;
  };

  Fill next = fill(buf, 0);
  while (true) {
    if (next.refused) {
      result.failure = RealPassResult::Failure::kSink;
      return false;
    }
    if (next.got < 0) {
      result.failure = RealPassResult::Failure::kRead;
      result.error = next.error;
      return false;
    }
    size_t n = tail + static_cast<size_t>(next.got);
    bool atEnd = static_cast<size_t>(next.got) < next.request;
    if (const void* z = std::memchr(buf + tail, 0x1A, static_cast<size_t>(next.got))) {
      n = static_cast<size_t>(static_cast<const uint8_t*>(z) - buf);
      atEnd = true;
    }
    if (!started) {
      if (n < kByteOrderMarkSize && !atEnd) {
        tail = n;
        next = fill(buf, tail);
        continue;
      }
      skip = ByteOrderMarkLength(buf, n);
      result.bomBytes = skip;
      lineStart = skip;
      if (!layout.columns.empty()) {
        const LayoutScan scan = ScanLayout(buf + skip, n - skip, atEnd);
        if (!scan.complete) {
          if (n - skip > kMaxReadingBytes)
            return tooLong(skip);
          tail = n;
          next = fill(buf, tail);
          continue;
        }
        layout.separator = scan.separator;
        layout.decimalComma = scan.separator == ';';
        result.separator = scan.separator;
        if (scan.header) {
          result.header = true;
          result.headerLine = scan.headerLine;
          buf[skip + scan.headerAt] = '#';  // from here on the header reads as a comment
        }
      }
      started = true;
    }
    // The number or record that the block before ended within starts the buffer: it must
    // end within kMaxReadingBytes, as one that runs past the end of a share must.
    if (tail > 0 && TokenLength(layout, buf + skip, n - skip) > kMaxReadingBytes)
      return tooLong(skip);
    size_t end = n;
    if (!atEnd) {
      end = skip + LastCut(layout, buf + skip, n - skip);
      if (end == skip) {
        tail = n;
        next = fill(buf, tail);
        continue;
      }
    }

    Piece p;
    p.from = skip;
    p.to = end;
    p.out = out.get();
    ReadPiece(layout, buf, mapper, sampleBytes, scratch, p);
    uint8_t* const other = buffers[buf == buffers[0].get() ? 1 : 0].get();
    const size_t left = n - end;
    if (!TakePiece(p, buf, base, locate, sink, low, high, result))
      return false;
    linesBefore += p.lineFeeds;
    if (result.readings > 0) {
      result.low = low;
      result.high = high;
    }
    if (atEnd)
      return true;
    for (size_t i = end; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        lineStart = base + i;
        break;
      }
    }
    std::memcpy(other, buf + end, left);
    next = fill(other, left);
    base += end;
    buf = other;
    tail = left;
    skip = 0;
  }
}

// Where a piece may start in data[0, n): just after white space (just after LF for records);
// kNoCut where there is none.
size_t FirstCut(const TextLayout& layout, const uint8_t* data, size_t n) {
  if (!layout.columns.empty()) {
    const void* lf = std::memchr(data, '\n', n);
    return lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1 : kNoCut;
  }
  for (size_t i = 0; i < n; ++i) {
    if (record::IsSpace(data[i]))
      return i + 1;
  }
  return kNoCut;
}

// Just past the last LF of data[from, to); 0 where there is none.
size_t LineAfter(const uint8_t* data, size_t from, size_t to) {
  for (size_t i = to; i > from; --i) {
    if (data[i - 1] == '\n')
      return i;
  }
  return 0;
}

ssize_t PreadFull(const FileOps& ops, int fd, uint8_t* buf, size_t n, uint64_t offset) {
  return TransferAll(n, [&](size_t done) {
    return ops.pread(fd, buf + done, n - done, static_cast<off_t>(offset + done));
  });
}

// One share of the input and what its piece gave.
struct Share {
  Buffer in;            // the share's bytes, and on past its end to the next cut
  Buffer out;           // the samples
  Buffer scratch;       // for ReadPiece
  uint64_t offset = 0;  // input offset of in[0]
  Piece piece;          // from, to: the piece, in `in`
  bool atEnd = false;   // the text ends with this piece
  bool failed = false;  // a read error, errno in `error`
  int error = 0;
  bool tooLong = false;  // a number or record from `tooLongAt` on runs past kMaxReadingBytes
  size_t tooLongAt = 0;
  size_t lineAfter = 0;  // just past the piece's last LF in `in`; 0: none

  void Reset() {
    piece = Piece{};
    atEnd = failed = tooLong = false;
    error = 0;
    tooLongAt = lineAfter = 0;
  }
};

// On several threads: each reads shares of `shareSize` bytes at their offsets, the piece of
// a share going from its first cut to the first cut at or after its end, as ParallelReader
// does for whole numbers; this thread takes the pieces in order. Only for a regular file.
bool RunShared(const FileOps& ops, int fd, uint64_t start, TextLayout layout,
               const SampleMapper* mapper, int sampleBytes, size_t threads, size_t shareSize,
               const SampleSink& sink, RealPassResult& result) {
  const size_t channels = std::max<size_t>(layout.columns.size(), 1);
  // The start of the text: a byte-order mark, and for records the separator and the header,
  // from as much of it as they take.
  size_t skip = 0;
  bool header = false;
  uint64_t headerOffset = 0;
  for (size_t size = size_t{64} << 10;; size = std::min(2 * size, kMaxReadingBytes + 4)) {
    std::unique_ptr<uint8_t[]> head(new uint8_t[size]);
    const ssize_t got = PreadFull(ops, fd, head.get(), size, start);
    if (got < 0) {
      result.failure = RealPassResult::Failure::kRead;
      result.error = errno;
      return false;
    }
    size_t n = static_cast<size_t>(got);
    bool atEnd = n < size;
    if (const void* z = std::memchr(head.get(), 0x1A, n)) {
      n = static_cast<size_t>(static_cast<const uint8_t*>(z) - head.get());
      atEnd = true;
    }
    const uint8_t* h = head.get();
    skip = ByteOrderMarkLength(h, n);
    if (layout.columns.empty())
      break;
    const LayoutScan scan = ScanLayout(h + skip, n - skip, atEnd);
    if (!scan.complete) {
      if (n - skip <= kMaxReadingBytes)
        continue;
      result.failure = RealPassResult::Failure::kTooLong;
      result.stopOffset = start + skip;
      result.stopLine = 1;
      result.stopColumn = 1;
      return false;
    }
    layout.separator = scan.separator;
    layout.decimalComma = scan.separator == ';';
    result.separator = scan.separator;
    header = scan.header;
    if (header) {
      result.header = true;
      result.headerLine = scan.headerLine;
      headerOffset = start + skip + scan.headerAt;
    }
    break;
  }
  result.bomBytes = skip;

  // From here on the header reads as a comment: the one byte is changed wherever it is read.
  const auto markHeader = [&](uint8_t* data, size_t n, uint64_t offset) {
    if (header && headerOffset >= offset && headerOffset - offset < n)
      data[headerOffset - offset] = '#';
  };
  const auto read = [&](Share& s, size_t at, size_t n) {
    const ssize_t got = PreadFull(ops, fd, s.in.data.get() + at, n, s.offset + at);
    if (got < 0) {
      s.failed = true;
      s.error = errno;
    } else {
      markHeader(s.in.data.get() + at, static_cast<size_t>(got), s.offset + at);
    }
    return got;
  };
  // The text ends at its first 1A byte: the bytes up to it of data[0, n).
  const auto beforeEndMark = [](const uint8_t* data, size_t& n) {
    const void* z = std::memchr(data, 0x1A, n);
    if (z)
      n = static_cast<size_t>(static_cast<const uint8_t*>(z) - data);
    return z != nullptr;
  };

  std::vector<Share> shares(threads * 2);
  const auto work = [&](uint64_t number, size_t slot) {
    Share& s = shares[slot];
    s.Reset();
    s.offset = start + number * shareSize;
    s.in.Reserve(shareSize + kWindow, 0);
    const ssize_t got = read(s, 0, shareSize);
    if (got < 0)
      return false;
    size_t n = static_cast<size_t>(got);
    bool atEnd = n < shareSize;
    atEnd |= beforeEndMark(s.in.data.get(), n);
    const uint8_t* data = s.in.data.get();
    const size_t from = number == 0 ? std::min(skip, n) : FirstCut(layout, data, n);
    if (from == kNoCut) {
      // No piece starts here: the one before reads on through this share.
      s.piece.from = s.piece.to = n;
      s.atEnd = atEnd;
      return !atEnd;
    }
    // On past the share's end to the next cut. The number or record in progress at the
    // share's end, from its last cut on, must end within kMaxReadingBytes.
    const size_t last = from + LastCut(layout, data + from, n - from);
    size_t to = n;
    while (!atEnd) {
      if (to + kWindow > s.in.size)
        s.in.Reserve(std::max(to + kWindow, 2 * s.in.size), to);
      const ssize_t w = read(s, to, kWindow);
      if (w < 0)
        return false;
      size_t more = static_cast<size_t>(w);
      const bool end = beforeEndMark(s.in.data.get() + to, more) || more < kWindow;
      const size_t cut = FirstCut(layout, s.in.data.get() + to, more);
      if (cut != kNoCut) {
        to += cut;
        break;
      }
      to += more;
      atEnd = end;
      if (to - last > kMaxReadingBytes)
        break;
    }
    if (to > n && TokenLength(layout, s.in.data.get() + last, to - last) > kMaxReadingBytes) {
      // The piece ends before it.
      s.tooLong = true;
      s.tooLongAt = last;
      to = last;
    }
    s.atEnd = atEnd;
    // Room for the most readings any piece of the buffer could hold, so that the room is
    // made once, not for every piece a little larger than the one before.
    s.out.Reserve((s.in.size / 2 + channels + 1) * static_cast<size_t>(sampleBytes) + 64, 0);
    s.piece.from = from;
    s.piece.to = to;
    s.piece.out = s.out.data.get();
    ReadPiece(layout, s.in.data.get(), mapper, sampleBytes, s.scratch, s.piece);
    s.lineAfter = LineAfter(s.in.data.get(), from, to);
    return !(atEnd || s.tooLong || s.piece.parse.stop != RecordStop::kNone);
  };
  SharePipeline pipeline(threads, 2, work);

  uint64_t linesBefore = 0;  // LFs before the piece
  uint64_t lineStart =
      start + skip;  // input offset where the line holding the piece's start starts
  double low = HUGE_VAL, high = -HUGE_VAL;
  while (true) {
    const Share& s = shares[pipeline.Next()];
    const Piece& p = s.piece;
    const uint8_t* data = s.in.data.get();
    // Line and column of index `at` of the share.
    const auto locate = [&](size_t at, uint64_t& line, uint64_t& column) {
      line = linesBefore + 1 + static_cast<uint64_t>(std::count(data + p.from, data + at, '\n'));
      const size_t after = LineAfter(data, p.from, at);
      const uint64_t lineFrom = after > 0 ? s.offset + after : lineStart;
      column = s.offset + at - lineFrom + 1;
    };
    if (s.failed) {
      result.failure = RealPassResult::Failure::kRead;
      result.error = s.error;
      return false;
    }
    if (!TakePiece(p, data, s.offset, locate, sink, low, high, result))
      return false;
    if (s.tooLong) {
      result.failure = RealPassResult::Failure::kTooLong;
      result.stopOffset = s.offset + s.tooLongAt;
      locate(s.tooLongAt, result.stopLine, result.stopColumn);
      return false;
    }
    linesBefore += p.lineFeeds;
    if (s.lineAfter > 0)
      lineStart = s.offset + s.lineAfter;
    if (result.readings > 0) {
      result.low = low;
      result.high = high;
    }
    if (s.atEnd)
      return true;
  }
}

}  // namespace

bool RunRealPass(const FileOps& ops, int fd, TextLayout layout, const SampleMapper* mapper,
                 int sampleBytes, size_t threads, size_t blockSize, const SampleSink& sink,
                 RealPassResult& result, const SampleSink* keep) {
  result = RealPassResult{};
  if (blockSize == 0)
    blockSize = 1;
  if (threads >= 2 && keep == nullptr) {
    const off_t start = ops.lseek(fd, 0, SEEK_CUR);
    if (start >= 0)
      return RunShared(ops, fd, static_cast<uint64_t>(start), std::move(layout), mapper,
                       sampleBytes, threads, blockSize, sink, result);
  }
  return RunSequential(ops, fd, std::move(layout), mapper, sampleBytes, blockSize, sink, result,
                       keep);
}

}  // namespace quovel
