#include "convert/convert.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "convert/place/placement.h"
#include "convert/read/parallel_reader.h"
#include "convert/read/readings_pass.h"

namespace quovel {
namespace {

// Several reader threads pay only for files of some megabytes read in large blocks; beyond
// six, writing the output on this thread takes longer than the reading on theirs.
constexpr uint64_t kParallelMinInput = uint64_t{8} << 20;
constexpr size_t kParallelMinBlock = size_t{256} << 10;
constexpr size_t kMaxAutoThreads = 6;
// Numbers the library reads one by one (decimals, records) cost several times as much a byte,
// and more threads keep on paying.
constexpr size_t kMaxAutoThreadsParsing = 12;
// The most each thread reads of the file at once: large enough that the threads seldom wait
// for each other, small enough to stay in the processors' caches.
constexpr size_t kParallelShare = size_t{512} << 10;

// Reads until n bytes or the end of the input; -1 on a read error.
ssize_t ReadFull(const FileOps& ops, int fd, uint8_t* buf, size_t n) {
  return TransferAll(n, [&](size_t done) { return ops.read(fd, buf + done, n - done); });
}

// A write that takes nothing is a failure, not the end of anything.
bool WroteAll(ssize_t written, size_t n) {
  if (written >= 0 && static_cast<size_t>(written) < n)
    errno = EIO;
  return written >= 0 && static_cast<size_t>(written) == n;
}

bool WriteAll(const FileOps& ops, int fd, const uint8_t* buf, size_t n) {
  return WroteAll(TransferAll(n, [&](size_t done) { return ops.write(fd, buf + done, n - done); }),
                  n);
}

// The header goes in last, at the start of the file.
bool PwriteAll(const FileOps& ops, int fd, const uint8_t* buf, size_t n, off_t offset) {
  return WroteAll(TransferAll(n,
                              [&](size_t done) {
                                return ops.pwrite(fd, buf + done, n - done,
                                                  offset + static_cast<off_t>(done));
                              }),
                  n);
}

class Conversion {
 public:
  Conversion(const QualityFormat& format, const std::string& input, const std::string& output,
             int valueBytes, ConvertReport& report, const ConvertOptions& options,
             const Readings* readings = nullptr)
      : format_(format),
        inputPath_(input),
        outputPath_(output),
        valueBytes_(valueBytes),
        report_(report),
        options_(options),
        ops_(options.fileOps ? *options.fileOps : SystemFileOps()),
        readBlock_(options.readBlock ? options.readBlock : BestReader()),
        blockSize_(options.blockSize ? options.blockSize : 1),
        readings_(readings) {
    if (readings_) {
      map_ = readings_->map;
      layout_.decimals = TakesDecimals(map_);
      for (int c : readings_->columns)
        layout_.columns.push_back(c - 1);
    }
  }

  // `quality` is the index the caller named, for the report (-1 for another format).
  bool Run(int quality);

 private:
  using Sink = bool (Conversion::*)(const uint8_t* data, size_t n);

  bool Fail(ConvertError error, const std::string& path, int sysError = 0) {
    report_.error = error;
    report_.path = path;
    report_.sysError = sysError;
    return false;
  }
  bool Fail(const PlacementError& e) {
    report_.call = e.call;
    if (!e.outputKept)
      report_.outputKept = false;
    return Fail(e.error, e.path, e.sysError);
  }
  bool ReadPass(int inFd, Sink sink);
  bool ReadPassSequential(int inFd, Sink sink);
  bool ReadPassParallel(int inFd, Sink sink, ParallelReader& reader);
  bool Emit(Sink sink, const uint8_t* data, size_t n);
  bool FailAtStop(int inFd, ReadStop stop, uint64_t stopOffset, int byte = -1);
  size_t ReaderThreads() const;
  void LocateStop(int inFd, uint64_t offset, int byte);
  void ReportReadings();
  uint64_t LineAt(int inFd, uint64_t offset);
  bool WriteWhole(int& inFd, OutputPlacement& place);
  bool WriteStream(int& inFd, OutputPlacement& place);
  ssize_t ReadInput(int inFd, uint8_t* buf, size_t n);
  bool FailRead(int error);
  bool KeepRead(const uint8_t* data, size_t n);
  bool EndSpool(int& inFd);
  // Where the text up to a reading error can be read again: the input itself, or the spool
  // that holds what was read of it; -1 for neither.
  int Rereadable(int inFd) const {
    if (inFd == teeFd_)
      return spool_->fd();
    return regularInput_ ? inFd : -1;
  }
  BlockResult ReadBlock(ReaderState& state, const uint8_t* data, size_t n, uint8_t* out) const {
    return readBlock_(state, data, n, valueBytes_, out);
  }
  void CountJoinedCrs(uint64_t joined, uint64_t first) {
    if (joined > 0 && report_.joinedCrs == 0)
      report_.firstJoinedCr = first;
    report_.joinedCrs += joined;
  }
  bool CountBytes(const uint8_t*, size_t) { return true; }
  // Readings: one pass under their rules; the counting pass maps nothing.
  bool ReadPassReadings(int inFd, Sink sink);
  bool FindRange(int& inFd);
  bool FloatSamples() const { return readings_ && map_.floatSamples; }
  std::vector<uint8_t> Header(uint32_t dataSize) const {
    return MakeWavHeader(format_, FloatSamples(), dataSize);
  }
  uint64_t MaxDataSize() const {
    const uint64_t fits = 0xFFFFFFFFull - (WavHeaderSize(format_, FloatSamples()) - 8);
    return std::min(options_.maxDataSize, fits);
  }
  bool WriteBytes(const uint8_t* data, size_t n) {
    if (!WriteAll(ops_, outFd_, data, n))
      return Fail(ConvertError::kOutputWrite, outputPath_, errno);
    written_ += n;
    place_->Written(written_);
    return true;
  }

  const QualityFormat format_;
  const std::string& inputPath_;
  const std::string& outputPath_;
  const int valueBytes_;
  ConvertReport& report_;
  const ConvertOptions& options_;
  const FileOps& ops_;
  const ReadBlockFn readBlock_;
  const size_t blockSize_;
  OutputPlacement* place_ = nullptr;
  int outFd_ = -1;
  uint64_t written_ = 0;  // bytes written to the output
  uint64_t dataBytes_ = 0;
  uint64_t outOfRange_ = 0;       // numbers that do not fit the sample
  uint64_t firstOutOfRange_ = 0;  // input offset of a byte of the first of them
  uint64_t bomBytes_ = 0;
  bool regularInput_ = false;
  uint64_t inputSize_ = 0;  // of a regular file
  const Readings* readings_;
  SampleMap map_;  // with the range found for Reading::kAuto
  TextLayout layout_;
  RealPassResult pass_;
  // The text of an input that cannot be read twice, kept as the first pass reads it from
  // `teeFd_` (-1 once the pass is over, or when there is nothing to keep).
  std::unique_ptr<InputSpool> spool_;
  int teeFd_ = -1;
  bool spoolFailed_ = false;
};

ssize_t Conversion::ReadInput(int inFd, uint8_t* buf, size_t n) {
  const ssize_t got = ReadFull(ops_, inFd, buf, n);
  if (got > 0 && inFd == teeFd_ && !KeepRead(buf, static_cast<size_t>(got)))
    return -1;
  return got;
}

// Keeps what the first pass read of the input in the spool; false (and the report told)
// when it cannot be kept.
bool Conversion::KeepRead(const uint8_t* data, size_t n) {
  if (teeFd_ < 0 || spool_->Append(data, n))
    return true;
  const int error = errno;
  spoolFailed_ = true;
  Fail(ConvertError::kInputSpool, inputPath_, error);
  report_.call = spool_->call();
  report_.folder = spool_->folder();
  return false;
}

bool Conversion::FailRead(int error) {
  if (spoolFailed_)
    return false;  // KeepRead() said why
  return Fail(ConvertError::kInputRead, inputPath_, error);
}

// The first pass over the input is over: from here on the input is read from the spool,
// from its start.
bool Conversion::EndSpool(int& inFd) {
  if (teeFd_ < 0 || inFd != teeFd_)
    return true;
  teeFd_ = -1;
  if (!spool_->Finish()) {
    Fail(ConvertError::kInputSpool, inputPath_, errno);
    report_.call = spool_->call();
    report_.folder = spool_->folder();
    return false;
  }
  inFd = spool_->fd();
  regularInput_ = true;
  inputSize_ = spool_->size();
  return true;
}

size_t Conversion::ReaderThreads() const {
  // The threads read the file at given offsets, which only a regular file allows.
  if (!regularInput_)
    return 1;
  if (options_.threads != 0)
    return blockSize_ < 3 ? 1 : options_.threads;
  if (inputSize_ < kParallelMinInput || blockSize_ < kParallelMinBlock)
    return 1;
  // The readings the vector reader takes (N-bit ones in file order) keep to the fewer.
  const bool parsing = readings_ && !(MapsWholeReadings(map_) && layout_.columns.empty());
  return std::min(UsableProcessors(), parsing ? kMaxAutoThreadsParsing : kMaxAutoThreads);
}

// One pass over the whole input, handing each block's sample bytes to `sink`. Stops with
// false at a reading error, at the size limit or when the sink fails.
bool Conversion::ReadPass(int inFd, Sink sink) {
  if (readings_)
    return ReadPassReadings(inFd, sink);
  const size_t threads = ReaderThreads();
  if (threads >= 2) {
    std::unique_ptr<ParallelReader> reader;
    try {
      reader = std::make_unique<ParallelReader>(ops_, inFd, readBlock_, valueBytes_, threads,
                                                std::min(blockSize_, kParallelShare));
    } catch (const std::bad_alloc&) {
      // The threads' buffers do not fit: one thread reads with one block.
    }
    if (reader && reader->threads() >= 2)
      return ReadPassParallel(inFd, sink, *reader);
  }
  return ReadPassSequential(inFd, sink);
}

bool Conversion::Emit(Sink sink, const uint8_t* data, size_t n) {
  if (dataBytes_ + n > MaxDataSize()) {
    return Fail(ConvertError::kTooLarge, inputPath_);
  }
  if (!(this->*sink)(data, n))
    return false;
  dataBytes_ += n;
  return true;
}

// A reading error at `stopOffset`. `byte` is the byte there when the caller still holds it
// (-1 otherwise): then it is known even where the input cannot be re-read (a pipe).
bool Conversion::FailAtStop(int inFd, ReadStop stop, uint64_t stopOffset, int byte) {
  Fail(stop == ReadStop::kBadByte ? ConvertError::kBadByte : ConvertError::kLoneSign, inputPath_);
  if (byte >= 0)
    report_.byte = static_cast<uint8_t>(byte);
  LocateStop(inFd, stopOffset, byte);
  return false;
}

// The same pass with the file read in shares on the reader's threads, while this thread
// writes out the samples in file order.
bool Conversion::ReadPassParallel(int inFd, Sink sink, ParallelReader& reader) {
  dataBytes_ = 0;
  report_.joinedCrs = 0;
  outOfRange_ = 0;
  ReaderState state;
  for (bool first = true;; first = false) {
    const ParallelReader::Result& r = reader.Next();
    if (r.bytes < 0)
      return Fail(ConvertError::kInputRead, inputPath_, r.error);
    if (first)
      bomBytes_ = r.skipped;
    CountJoinedCrs(r.joinedCrs, r.firstJoinedCr);
    if (r.outOfRange > 0 && outOfRange_ == 0)
      firstOutOfRange_ = r.firstOutOfRange;
    outOfRange_ += r.outOfRange;
    if (r.sampleBytes > 0 && !Emit(sink, r.samples, r.sampleBytes))
      return false;
    if (r.stop == ReadStop::kEndMark)
      return true;
    if (r.stop != ReadStop::kNone)
      return FailAtStop(inFd, r.stop, r.stopOffset);
    if (r.read) {
      state = r.state;
      state.joinedCrs = 0;  // counted above
    }
    if (r.atEnd) {
      uint8_t last[kMaxValueBytes];
      state.outOfRange = outOfRange_;  // the last number joins the whole file's count
      state.firstOutOfRange = firstOutOfRange_;
      const BlockResult finish = FinishInput(state, valueBytes_, last);
      outOfRange_ = state.outOfRange;
      firstOutOfRange_ = state.firstOutOfRange;
      if (finish.outBytes > 0 && !Emit(sink, last, finish.outBytes))
        return false;
      if (finish.stop != ReadStop::kNone)
        return FailAtStop(inFd, finish.stop, finish.stopOffset);
      return true;
    }
  }
}

bool Conversion::ReadPassSequential(int inFd, Sink sink) {
  dataBytes_ = 0;
  report_.joinedCrs = 0;
  outOfRange_ = 0;
  std::unique_ptr<uint8_t[]> in(new uint8_t[blockSize_ < 3 ? 3 : blockSize_]);
  std::unique_ptr<uint8_t[]> out(
      new uint8_t[MaxOutBytes(blockSize_ < 3 ? 3 : blockSize_, valueBytes_)]);
  ReaderState state;
  struct CountAtExit {
    Conversion& c;
    const ReaderState& state;
    ~CountAtExit() { c.CountJoinedCrs(state.joinedCrs, state.firstJoinedCr); }
  } countAtExit{*this, state};

  // The first read asks for at least a byte-order mark's bytes, whatever the block size.
  size_t request = blockSize_ < 3 ? 3 : blockSize_;
  ssize_t n = ReadInput(inFd, in.get(), request);
  size_t start = n > 0 ? ByteOrderMarkLength(in.get(), static_cast<size_t>(n)) : 0;
  bomBytes_ = start;
  state.offset = start;

  // An input that is read only once (a pipe into a file) has its lines counted on the way,
  // so that a reading error in it is placed all the same.
  const bool countLines = Rereadable(inFd) < 0;
  uint64_t linesBefore = 0;    // line feeds before in[0]
  uint64_t lineStart = start;  // input offset where the line holding in[0] starts
  const auto lastLineFeed = [&](size_t end) -> const uint8_t* {
    for (size_t i = end; i > 0; --i) {
      if (in[i - 1] == '\n')
        return &in[i - 1];
    }
    return nullptr;
  };
  // Line and column of input offset `at`, in this block or just before it on its first line
  // (a sign at the end of the block before).
  const auto place = [&](uint64_t blockOffset, uint64_t at) {
    if (at < blockOffset) {
      report_.line = linesBefore + 1;
      report_.column = at - lineStart + 1;
      return;
    }
    const size_t end = static_cast<size_t>(at - blockOffset);
    const uint8_t* lf = lastLineFeed(end);
    report_.line = linesBefore + 1 + static_cast<uint64_t>(std::count(&in[0], &in[0] + end, '\n'));
    report_.column =
        at - (lf ? blockOffset + static_cast<uint64_t>(lf - &in[0]) + 1 : lineStart) + 1;
  };

  while (true) {
    if (n < 0)
      return FailRead(errno);
    const bool atEnd = static_cast<size_t>(n) < request;
    const uint64_t blockOffset = state.offset - start;  // input offset of in[0]
    BlockResult r = ReadBlock(state, in.get() + start, static_cast<size_t>(n) - start, out.get());
    start = 0;
    if (r.stop == ReadStop::kNone && atEnd) {
      const BlockResult last = FinishInput(state, valueBytes_, out.get() + r.outBytes);
      r.outBytes += last.outBytes;
      r.stop = last.stop;
      r.stopOffset = last.stopOffset;
    }
    outOfRange_ = state.outOfRange;
    firstOutOfRange_ = state.firstOutOfRange;
    if (r.outBytes > 0 && !Emit(sink, out.get(), r.outBytes))
      return false;
    if (r.stop == ReadStop::kEndMark)
      return true;
    if (r.stop == ReadStop::kBadByte || r.stop == ReadStop::kLoneSign) {
      // A bad byte is in this block; a lone sign may end the block before.
      const int byte = r.stop == ReadStop::kBadByte ? in[r.stopOffset - blockOffset] : -1;
      FailAtStop(inFd, r.stop, r.stopOffset, byte);
      if (countLines)
        place(blockOffset, r.stopOffset);
      return false;
    }
    if (atEnd)
      return true;
    if (countLines) {
      const size_t size = static_cast<size_t>(n);
      linesBefore += static_cast<uint64_t>(std::count(&in[0], &in[0] + size, '\n'));
      if (const uint8_t* lf = lastLineFeed(size))
        lineStart = blockOffset + static_cast<uint64_t>(lf - &in[0]) + 1;
    }
    request = blockSize_;
    n = ReadInput(inFd, in.get(), request);
  }
}

// Fills in the line, column and byte of a reading error by re-reading the input up to it.
// The line (from 1) of `offset` in a regular file, by re-reading it; 0 for other inputs.
uint64_t Conversion::LineAt(int inFd, uint64_t offset) {
  inFd = Rereadable(inFd);
  if (inFd < 0)
    return 0;
  uint8_t buf[1 << 16];
  uint64_t line = 1;
  for (uint64_t pos = 0; pos <= offset;) {
    const ssize_t r = ops_.pread(inFd, buf, sizeof buf, static_cast<off_t>(pos));
    if (r <= 0)
      return 0;
    for (ssize_t i = 0; i < r; ++i, ++pos) {
      if (pos == offset)
        return line;
      if (buf[i] == '\n')
        ++line;
    }
  }
  return 0;
}

// Only a regular file (or the spool) reads the same twice; where the byte met is known
// (`byte` >= 0), a re-read that finds another byte there locates nothing, and the byte met is
// the one told.
void Conversion::LocateStop(int inFd, uint64_t offset, int byte) {
  report_.offset = offset;
  const bool rereadable = Rereadable(inFd) >= 0;
  if (rereadable)
    inFd = Rereadable(inFd);
  else if (byte >= 0)
    return;
  uint8_t buf[1 << 16];
  uint64_t line = 1;
  uint64_t lineStart = bomBytes_;
  uint64_t pos = 0;
  while (pos <= offset) {
    const ssize_t r = ops_.pread(inFd, buf, sizeof buf, static_cast<off_t>(pos));
    if (r <= 0)
      return;  // not seekable: the offset alone is known
    for (ssize_t i = 0; i < r && pos <= offset; ++i, ++pos) {
      if (pos == offset) {
        if (byte >= 0 && buf[i] != byte)
          return;
        report_.byte = buf[i];
        report_.line = line;
        report_.column = pos - lineStart + 1;
        return;
      }
      if (buf[i] == '\n') {
        ++line;
        lineStart = pos + 1;
      }
    }
  }
}

// A new file, unseen until complete: the data after room for the header, then the header at
// the start, so that one pass is enough, whatever the input.
bool Conversion::WriteWhole(int& inFd, OutputPlacement& place) {
  if (!FindRange(inFd))
    return false;
  const std::vector<uint8_t> placeholder(WavHeaderSize(format_, FloatSamples()));
  if (!WriteBytes(placeholder.data(), placeholder.size()))
    return false;
  if (!ReadPass(inFd, &Conversion::WriteBytes) || !EndSpool(inFd))
    return false;
  const std::vector<uint8_t> header = Header(static_cast<uint32_t>(dataBytes_));
  if (!PwriteAll(ops_, outFd_, header.data(), header.size(), 0))
    return Fail(ConvertError::kOutputWrite, outputPath_, errno);
  if (!place.Finish(written_))
    return Fail(place.error());
  return true;
}

// A device or pipe may not seek, and a file reached through a descriptor is written from
// where that stands, perhaps at its end (O_APPEND): count first, then write the header and the
// data straight into it. Nothing is written before the whole input is read and found good.
// An input that cannot be read twice is read the second time from its spool.
bool Conversion::WriteStream(int& inFd, OutputPlacement& place) {
  if (!ReadPass(inFd, &Conversion::CountBytes) || !EndSpool(inFd))
    return false;
  const uint64_t counted = dataBytes_;
  if (ops_.lseek(inFd, 0, SEEK_SET) != 0)
    return Fail(ConvertError::kInputNotRewindable, inputPath_, errno);
  report_.outputKept = false;
  if (readings_ && map_.reading == Reading::kAuto)
    map_.low = pass_.low, map_.high = pass_.high;  // the counting pass found them
  const std::vector<uint8_t> header = Header(static_cast<uint32_t>(counted));
  if (!WriteBytes(header.data(), header.size()))
    return false;
  if (!ReadPass(inFd, &Conversion::WriteBytes))
    return false;
  if (dataBytes_ != counted)
    return Fail(ConvertError::kInputRead, inputPath_, 0);
  if (!place.Finish(written_))
    return Fail(place.error());
  return true;
}

bool Conversion::Run(int quality) {
  report_ = ConvertReport{};
  report_.quality = quality;
  report_.format = format_;
  report_.valueBytes = valueBytes_;
  if (readings_) {
    report_.map = map_;                        // a failure of /in:auto's first pass is told as such
    report_.columns = layout_.columns.size();  // and a bad byte with what the text may hold
  }
  if (!IsValidFormat(format_.sampleRate, format_.channels, format_.bitsPerSample) ||
      !(MakeFormat(format_.sampleRate, format_.channels, format_.bitsPerSample) == format_) ||
      valueBytes_ < 1 || valueBytes_ > kMaxValueBytes) {
    return Fail(ConvertError::kBadFormat, outputPath_);
  }
  if (outputPath_.empty())
    return Fail(ConvertError::kNoOutputName, outputPath_);
#ifdef _WIN32
  // A WAV file is no text for a terminal (elsewhere the placement refuses every terminal).
  if (outputPath_ == "/dev/stdout" && IsTerminal(STDOUT_FILENO))
    return Fail(ConvertError::kOutputIsTerminal, outputPath_);
#endif

  const int inRaw = ops_.openat(AT_FDCWD, inputPath_.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (inRaw < 0 && errno == EISDIR)  // where a folder cannot be opened like a file
    return Fail(ConvertError::kInputIsDirectory, inputPath_, EISDIR);
  if (inRaw < 0)
    return Fail(ConvertError::kInputOpen, inputPath_, errno);
  FileDescriptor in(ops_, inRaw);
  struct stat inStat;
  if (ops_.fstat(inRaw, &inStat) != 0)
    return Fail(ConvertError::kInputOpen, inputPath_, errno);
  if (S_ISDIR(inStat.st_mode))
    return Fail(ConvertError::kInputIsDirectory, inputPath_, EISDIR);
  regularInput_ = S_ISREG(inStat.st_mode);
  inputSize_ = regularInput_ ? static_cast<uint64_t>(inStat.st_size) : 0;

  OutputPlacement place(ops_);
  const bool opened = place.Open(outputPath_, inStat, inRaw);
  report_.outputExisted = place.kind() == OutputPlacement::Kind::kReplace;
  if (!opened)
    return Fail(place.error());
  place_ = &place;
  outFd_ = place.fd();
  const bool whole = place.kind() == OutputPlacement::Kind::kNew ||
                     place.kind() == OutputPlacement::Kind::kReplace;
  // A pipe or a terminal that a second pass must read again: what the first pass reads of it
  // is kept for the second.
  if (!regularInput_ && ops_.lseek(inRaw, 0, SEEK_CUR) < 0 &&
      (!whole || (readings_ && map_.reading == Reading::kAuto))) {
    spool_ = std::make_unique<InputSpool>(ops_, options_.spoolMemory, options_.spoolFolder);
    teeFd_ = inRaw;
  }
  int inFd = inRaw;  // or the spool
  const bool ok = whole ? WriteWhole(inFd, place) : WriteStream(inFd, place);
  if (!ok)
    return false;
  report_.dataBytes = dataBytes_;
  report_.partialFrame = dataBytes_ % format_.blockAlign != 0;
  report_.outOfRange = outOfRange_;
  if (outOfRange_ > 0) {
    report_.outOfRangeOffset = firstOutOfRange_;
    report_.outOfRangeLine = LineAt(inFd, firstOutOfRange_);
  }
  if (readings_)
    ReportReadings();
  return true;
}

void Conversion::ReportReadings() {
  report_.readings = true;
  report_.map = map_;
  report_.columns = layout_.columns.size();
  report_.readingCount = pass_.readings;
  report_.headerSkipped = pass_.header;
  report_.headerLine = pass_.headerLine;
  report_.separator = layout_.columns.empty() ? 0 : pass_.separator;
  report_.uniform = map_.reading == Reading::kAuto && pass_.readings > 0 && map_.low == map_.high;
  if (map_.reading == Reading::kPlain && !map_.floatSamples) {
    // Whole numbers written as their low bits, as without readings.
    report_.outOfRange = pass_.clipped;
    report_.outOfRangeOffset = pass_.clippedOffset;
    report_.outOfRangeLine = pass_.clippedLine;
  } else {
    report_.clipped = pass_.clipped;
    report_.clippedOffset = pass_.clippedOffset;
    report_.clippedLine = pass_.clippedLine;
  }
}

// Reading::kAuto: a first pass finds the smallest and largest reading, and the input is read
// again from its start.
bool Conversion::FindRange(int& inFd) {
  if (!readings_ || map_.reading != Reading::kAuto)
    return true;
  if (inFd != teeFd_ && lseek(inFd, 0, SEEK_CUR) < 0)
    return Fail(ConvertError::kInputNotRewindable, inputPath_, errno);
  if (!ReadPass(inFd, &Conversion::CountBytes) || !EndSpool(inFd))
    return false;
  if (lseek(inFd, 0, SEEK_SET) != 0)
    return Fail(ConvertError::kInputNotRewindable, inputPath_, errno);
  map_.low = pass_.low;
  map_.high = pass_.high;
  dataBytes_ = 0;
  return true;
}

bool Conversion::ReadPassReadings(int inFd, Sink sink) {
  dataBytes_ = 0;
  const bool counting = sink == &Conversion::CountBytes;
  const SampleMapper mapper(map_);
  const size_t threads = ReaderThreads();
  // Several threads read shares of the file at their offsets.
  const size_t block = threads >= 2 && options_.threads == 0 ? kParallelShare : blockSize_;
  const SampleSink keep = [this](const uint8_t* data, size_t n) { return KeepRead(data, n); };
  const bool ok = RunRealPass(
      ops_, inFd, layout_, counting ? nullptr : &mapper, valueBytes_, threads, block,
      [&](const uint8_t* data, size_t n) { return Emit(sink, data, n); }, pass_,
      inFd == teeFd_ ? &keep : nullptr);
  if (counting && ok) {
    dataBytes_ = pass_.readings * static_cast<uint64_t>(valueBytes_);
    if (dataBytes_ > MaxDataSize())
      return Fail(ConvertError::kTooLarge, inputPath_);
  }
  if (ok)
    return true;
  switch (pass_.failure) {
    case RealPassResult::Failure::kNone:
    case RealPassResult::Failure::kSink:
      return false;  // the sink said why
    case RealPassResult::Failure::kRead:
      return FailRead(pass_.error);
    case RealPassResult::Failure::kTooLong:
      Fail(ConvertError::kReadingTooLong, inputPath_);
      break;
    case RealPassResult::Failure::kStop:
      Fail(pass_.stop == RecordStop::kBadByte     ? ConvertError::kBadByte
           : pass_.stop == RecordStop::kLoneSign  ? ConvertError::kLoneSign
           : pass_.stop == RecordStop::kNotFinite ? ConvertError::kNotFinite
                                                  : ConvertError::kMissingColumn,
           inputPath_);
      break;
  }
  report_.offset = pass_.stopOffset;
  report_.line = pass_.stopLine;
  report_.column = pass_.stopColumn;
  report_.byte = pass_.stopByte;
  return false;
}

// One conversion; an allocation failure anywhere in it is a report like any other failure.
bool RunConversion(const QualityFormat& format, int quality, const std::string& inputPath,
                   const std::string& outputPath, int valueBytes, ConvertReport& r,
                   const ConvertOptions& options, const Readings* readings = nullptr) {
  try {
    return Conversion(format, inputPath, outputPath, valueBytes, r, options, readings).Run(quality);
  } catch (const std::bad_alloc&) {
    // Everything the conversion made is gone with it: the output is as it was (or, written
    // in place, as far as it got).
    const bool kept = r.outputKept;
    const bool existed = r.outputExisted;
    r = ConvertReport{};
    r.error = ConvertError::kOutOfMemory;
    r.quality = quality;
    r.format = format;
    r.valueBytes = valueBytes;
    r.sysError = ENOMEM;
    r.path = inputPath;
    r.outputKept = kept;
    r.outputExisted = existed;
    return false;
  }
}

}  // namespace

bool ConvertTextToWav(int quality, const std::string& inputPath, const std::string& outputPath,
                      bool int16Values, ConvertReport* report, const ConvertOptions& options) {
  ConvertReport local;
  ConvertReport& r = report ? *report : local;
  if (!IsValidQuality(quality)) {
    r = ConvertReport{};
    r.quality = quality;
    r.valueBytes = int16Values ? 2 : 1;
    r.error = ConvertError::kBadQuality;
    r.path = outputPath;
    return false;
  }
  return RunConversion(kQualityTable[static_cast<size_t>(quality)], quality, inputPath, outputPath,
                       int16Values ? 2 : 1, r, options);
}

bool ConvertTextToWav(const QualityFormat& format, const std::string& inputPath,
                      const std::string& outputPath, int valueBytes, ConvertReport* report,
                      const ConvertOptions& options) {
  ConvertReport local;
  return RunConversion(format, QualityOf(format), inputPath, outputPath, valueBytes,
                       report ? *report : local, options);
}

bool IsValidReadings(const QualityFormat& format, const Readings& readings) {
  const SampleMap& m = readings.map;
  if (!IsValidMap(m) || m.sampleBits != format.bitsPerSample)
    return false;
  if (readings.columns.empty())
    return true;
  if (readings.columns.size() != format.channels)
    return false;
  for (size_t i = 0; i < readings.columns.size(); ++i) {
    if (readings.columns[i] < 1 || readings.columns[i] > kMaxColumn)
      return false;
    for (size_t j = 0; j < i; ++j) {
      if (readings.columns[j] == readings.columns[i])
        return false;
    }
  }
  return true;
}

bool ConvertReadings(const QualityFormat& format, const std::string& inputPath,
                     const std::string& outputPath, const Readings& readings, ConvertReport* report,
                     const ConvertOptions& options) {
  ConvertReport local;
  ConvertReport& r = report ? *report : local;
  const int bytes = SampleBytes(readings.map);
  if (!IsValidReadings(format, readings)) {
    r = ConvertReport{};
    r.quality = QualityOf(format);
    r.format = format;
    r.valueBytes = bytes;
    r.error = ConvertError::kBadReading;
    r.path = outputPath;
    return false;
  }
  return RunConversion(format, QualityOf(format), inputPath, outputPath, bytes, r, options,
                       &readings);
}

}  // namespace quovel
