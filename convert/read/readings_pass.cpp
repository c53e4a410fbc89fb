#include "convert/read/readings_pass.h"

#include "convert/read/number_reader.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace quovel {
namespace {

// Pieces shorter than this are not shared out among threads.
constexpr size_t kMinPiece = 16;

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

// Unsigned N-bit readings (N up to 15) in file order, the usual ADC log, take the vector
// reader of whole numbers: it gives each number's low 16 bits, which are its value where the
// text holds no sign, no CR joining digits, nothing else the reader stops at and no number
// beyond 16 bits. A piece where any of that is not so, or where a reading is to be clipped
// (whose place the report names), is read by ParseReadings instead; so the samples and the
// report are the same either way.
bool ReadUnsignedFast(const uint8_t* data, size_t n, const SampleMap& m, int sampleBytes,
                      uint8_t* out, Piece& p) {
  if (std::memchr(data, '-', n) || std::memchr(data, '+', n))
    return false;
  thread_local std::vector<uint8_t> words;
  words.resize(MaxOutBytes(n, 2));
  ReaderState state;
  static const ReadBlockFn read = BestReader();
  BlockResult r = read(state, data, n, 2, words.data());
  if (r.stop != ReadStop::kNone)
    return false;
  r.outBytes += FinishInput(state, 2, words.data() + r.outBytes).outBytes;
  if (state.outOfRange != 0 || state.joinedCrs != 0 || state.crInNumber)
    return false;
  const size_t count = r.outBytes / 2;
  const int bits = m.readingBits, b = m.sampleBits;
  const uint32_t top = (1u << bits) - 1;
  const int32_t offset = 1 << (bits - 1);
  uint32_t highest = 0, lowest = 0xFFFF;
  const uint8_t* w = words.data();
  uint8_t* o = out;
  // Written before the clip test: a piece that fails it is written again by the exact reader.
  if (b == 16) {
    const int shift = 16 - bits;
    for (size_t i = 0; i < count; ++i) {
      uint16_t v;
      std::memcpy(&v, w + 2 * i, 2);
      highest = v > highest ? v : highest;
      lowest = v < lowest ? v : lowest;
      const uint16_t sample = static_cast<uint16_t>((static_cast<int32_t>(v) - offset) << shift);
      std::memcpy(o + 2 * i, &sample, 2);  // little-endian hosts, as the readers' output
    }
    o += 2 * count;
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = static_cast<uint32_t>(w[2 * i]) | static_cast<uint32_t>(w[2 * i + 1]) << 8;
      highest = v > highest ? v : highest;
      lowest = v < lowest ? v : lowest;
      const int64_t d = static_cast<int64_t>(v) - offset;
      int64_t sample = b >= bits ? d << (b - bits) : (d + (1 << (bits - b - 1))) >> (bits - b);
      if (b == 8) {
        *o++ = static_cast<uint8_t>((sample > 127 ? 127 : sample) + 128);
        continue;
      }
      const uint64_t u = static_cast<uint64_t>(sample);
      for (int k = 0; k < sampleBytes; ++k)
        *o++ = static_cast<uint8_t>(u >> (8 * k));
    }
  }
  if (count > 0 && highest > top)
    return false;  // a reading to clip: the exact reader tells where
  p.parse = ParseResult{};
  p.parse.values = count;
  p.outBytes = static_cast<size_t>(o - out);
  p.clipped = 0;
  p.low = count > 0 ? lowest : HUGE_VAL;
  p.high = count > 0 ? highest : -HUGE_VAL;
  return true;
}

void ReadPiece(const TextLayout& layout, const uint8_t* buf, const SampleMapper* mapper,
               int sampleBytes, Piece& p) {
  if (mapper && layout.columns.empty() && mapper->map().reading == Reading::kUnsigned &&
      mapper->map().readingBits <= 15 && !mapper->map().floatSamples &&
      ReadUnsignedFast(buf + p.from, p.to - p.from, mapper->map(), sampleBytes, p.out, p)) {
    p.lineFeeds = static_cast<uint64_t>(std::count(buf + p.from, buf + p.to, '\n'));
    return;
  }
  uint8_t* out = p.out;
  uint64_t clipped = 0;
  size_t firstClip = 0;
  double low = HUGE_VAL, high = -HUGE_VAL;
  const size_t from = p.from;
  if (mapper) {
    p.parse = ParseReadings(layout, buf + from, p.to - from, [&](double v, size_t at) {
      low = v < low ? v : low;
      high = v > high ? v : high;
      if (mapper->Put(v, out) && clipped++ == 0)
        firstClip = from + at;
      out += sampleBytes;
    });
  } else {
    p.parse = ParseReadings(layout, buf + from, p.to - from, [&](double v, size_t) {
      low = v < low ? v : low;
      high = v > high ? v : high;
    });
  }
  p.outBytes = static_cast<size_t>(out - p.out);
  p.clipped = clipped;
  p.firstClip = firstClip;
  p.low = low;
  p.high = high;
  p.lineFeeds = static_cast<uint64_t>(std::count(buf + p.from, buf + p.to, '\n'));
}

ssize_t ReadFull(const FileOps& ops, int fd, uint8_t* buf, size_t n) {
  return TransferAll(n, [&](size_t done) { return ops.read(fd, buf + done, n - done); });
}

}  // namespace

bool RunRealPass(const FileOps& ops, int fd, TextLayout layout, const SampleMapper* mapper,
                 int sampleBytes, size_t threads, size_t blockSize, const SampleSink& sink,
                 RealPassResult& result, const SampleSink* keep) {
  result = RealPassResult{};
  if (blockSize == 0)
    blockSize = 1;
  threads = std::max<size_t>(threads, 1);
  const size_t cap = blockSize + kMaxReadingBytes;
  const size_t channels = std::max<size_t>(layout.columns.size(), 1);
  // Two buffers: while the threads read one, the next block is read into the other.
  std::unique_ptr<uint8_t[]> buffers[2] = {std::unique_ptr<uint8_t[]>(new uint8_t[cap]),
                                           std::unique_ptr<uint8_t[]>(new uint8_t[cap])};
  std::unique_ptr<uint8_t[]> out(
      new uint8_t[(cap / 2 + (threads + 1) * (channels + 1)) * static_cast<size_t>(sampleBytes) +
                  64]);
  std::vector<Piece> pieces(threads);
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
          if (n == cap)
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
    size_t end = n;
    if (!atEnd) {
      end = skip + LastCut(layout, buf + skip, n - skip);
      if (end == skip) {
        if (n == cap)
          return tooLong(skip);
        tail = n;
        next = fill(buf, tail);
        continue;
      }
    }

    // The pieces, one per thread, each ending at a cut.
    const size_t length = end - skip;
    const size_t count = std::max<size_t>(1, std::min(threads, length / kMinPiece));
    size_t at = skip;
    for (size_t k = 0; k < count; ++k) {
      Piece& p = pieces[k];
      p.from = at;
      p.to = k + 1 == count
                 ? end
                 : std::max(at, NextCut(layout, buf, skip + length / count * (k + 1), end));
      p.out =
          out.get() + ((p.from - skip) / 2 + k * (channels + 1)) * static_cast<size_t>(sampleBytes);
      at = p.to;
    }
    std::vector<std::thread> helpers;
    size_t started_helpers = 1;
    for (; started_helpers < count; ++started_helpers) {
      try {
        helpers.emplace_back(ReadPiece, std::cref(layout), buf, mapper, sampleBytes,
                             std::ref(pieces[started_helpers]));
      } catch (const std::system_error&) {
        break;  // the rest on this thread
      }
    }
    // Meanwhile the next block, after the bytes this one leaves over.
    uint8_t* const other = buffers[buf == buffers[0].get() ? 1 : 0].get();
    const size_t left = n - end;
    if (!atEnd) {
      std::memcpy(other, buf + end, left);
      next = fill(other, left);
    }
    ReadPiece(layout, buf, mapper, sampleBytes, pieces[0]);
    for (size_t j = started_helpers; j < count; ++j)
      ReadPiece(layout, buf, mapper, sampleBytes, pieces[j]);
    for (std::thread& t : helpers)
      t.join();

    for (size_t k = 0; k < count; ++k) {
      const Piece& p = pieces[k];
      if (p.parse.stop != RecordStop::kNone) {
        const size_t stopAt = p.from + p.parse.stopAt;
        result.failure = RealPassResult::Failure::kStop;
        result.stop = p.parse.stop;
        result.stopOffset = base + stopAt;
        result.stopByte = buf[stopAt];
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
    }
    for (size_t k = 0; k < count; ++k)
      linesBefore += pieces[k].lineFeeds;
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
    base += end;
    buf = other;
    tail = left;
    skip = 0;
  }
}

}  // namespace quovel
