#include "convert/convert.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "convert/parallel_reader.h"

namespace quovel {
namespace {

constexpr int kMaxSymlinkHops = 40;

// Several reader threads pay only for files of some megabytes read in large blocks; beyond
// six, writing the output on this thread takes longer than the reading on theirs.
constexpr uint64_t kParallelMinInput = uint64_t{8} << 20;
constexpr size_t kParallelMinBlock = size_t{256} << 10;
constexpr size_t kMaxAutoThreads = 6;
// The most each thread reads of the file at once: large enough that the threads seldom wait
// for each other, small enough to stay in the processors' caches.
constexpr size_t kParallelShare = size_t{512} << 10;

// The file a path finally names: symbolic links are followed, so that the file they point at
// is the one replaced (and the link stays). A path that names nothing yet is returned as is.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t len = readlink(path.c_str(), target.data(), target.size());
    if (len <= 0)
      return path;
    target.resize(static_cast<size_t>(len));
    if (target[0] == '/') {
      path = target;
    } else {
      const size_t slash = path.rfind('/');
      path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
  }
  return path;  // a loop: opening it reports ELOOP
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

class Fd {
 public:
  Fd(const FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0)
      ops_.close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and tells whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ops_.close(fd) == 0;
  }

 private:
  const FileOps& ops_;
  int fd_;
};

class Conversion {
 public:
  Conversion(const QualityFormat& format, const std::string& input, const std::string& output,
             int valueBytes, ConvertReport& report, const ConvertOptions& options)
      : format_(format),
        inputPath_(input),
        outputPath_(output),
        valueBytes_(valueBytes),
        int16_(valueBytes == 2),
        report_(report),
        options_(options),
        ops_(options.fileOps ? *options.fileOps : SystemFileOps()),
        readBlock_(options.readBlock ? options.readBlock : BestReader()),
        blockSize_(options.blockSize ? options.blockSize : 1) {}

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
  bool ReadPass(int inFd, Sink sink);
  bool ReadPassSequential(int inFd, Sink sink);
  bool ReadPassParallel(int inFd, Sink sink, ParallelReader& reader);
  bool Emit(Sink sink, const uint8_t* data, size_t n);
  bool FailAtStop(int inFd, ReadStop stop, uint64_t stopOffset, int byte = -1);
  size_t ReaderThreads() const;
  void LocateStop(int inFd, uint64_t offset);
  bool WriteToTemporary(int inFd, const std::string& target, const struct stat* existing);
  bool WriteDirect(int inFd, const std::string& target);
  // The fast readers give one or two bytes a value; wider values take the plain reader.
  bool Wide() const { return valueBytes_ > 2; }
  BlockResult ReadBlock(ReaderState& state, const uint8_t* data, size_t n, uint8_t* out) const {
    return Wide() ? ReadBlockWide(state, data, n, valueBytes_, out)
                  : readBlock_(state, data, n, int16_, out);
  }
  void CountJoinedCrs(uint64_t joined, uint64_t first) {
    if (joined > 0 && report_.joinedCrs == 0)
      report_.firstJoinedCr = first;
    report_.joinedCrs += joined;
  }
  bool CountBytes(const uint8_t*, size_t) { return true; }
  bool WriteBytes(const uint8_t* data, size_t n) {
    if (WriteAll(ops_, outFd_, data, n))
      return true;
    return Fail(ConvertError::kOutputWrite, outputPath_, errno);
  }

  const QualityFormat format_;
  const std::string& inputPath_;
  const std::string& outputPath_;
  const int valueBytes_;
  const bool int16_;  // for the readers that offer one or two bytes a value
  ConvertReport& report_;
  const ConvertOptions& options_;
  const FileOps& ops_;
  const ReadBlockFn readBlock_;
  const size_t blockSize_;
  int outFd_ = -1;
  uint64_t dataBytes_ = 0;
  uint64_t bomBytes_ = 0;
  bool regularInput_ = false;
  uint64_t inputSize_ = 0;  // of a regular file
};

size_t Conversion::ReaderThreads() const {
  // The threads read the file at given offsets, which only a regular file allows.
  if (!regularInput_)
    return 1;
  if (options_.threads != 0)
    return blockSize_ < 3 ? 1 : options_.threads;
  if (inputSize_ < kParallelMinInput || blockSize_ < kParallelMinBlock)
    return 1;
  // The processors this process may run on, which a container or `taskset` may limit.
  cpu_set_t cpus;
  size_t processors = std::thread::hardware_concurrency();
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
    processors = static_cast<size_t>(CPU_COUNT(&cpus));
  return std::min(processors, kMaxAutoThreads);
}

// One pass over the whole input, handing each block's sample bytes to `sink`. Stops with
// false at a reading error, at the size limit or when the sink fails.
bool Conversion::ReadPass(int inFd, Sink sink) {
  const size_t threads = ReaderThreads();
  if (threads >= 2) {
    ParallelReader reader(ops_, inFd, readBlock_, valueBytes_, threads,
                          std::min(blockSize_, kParallelShare));
    if (reader.threads() >= 2)
      return ReadPassParallel(inFd, sink, reader);
  }
  return ReadPassSequential(inFd, sink);
}

bool Conversion::Emit(Sink sink, const uint8_t* data, size_t n) {
  if (dataBytes_ + n > options_.maxDataSize) {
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
  LocateStop(inFd, stopOffset);
  return false;
}

// The same pass with the file read in shares on the reader's threads, while this thread
// writes out the samples in file order.
bool Conversion::ReadPassParallel(int inFd, Sink sink, ParallelReader& reader) {
  dataBytes_ = 0;
  report_.joinedCrs = 0;
  ReaderState state;
  for (bool first = true;; first = false) {
    const ParallelReader::Result& r = reader.Next();
    if (r.bytes < 0)
      return Fail(ConvertError::kInputRead, inputPath_, r.error);
    if (first)
      bomBytes_ = r.skipped;
    CountJoinedCrs(r.joinedCrs, r.firstJoinedCr);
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
      const BlockResult finish = FinishInputWide(state, valueBytes_, last);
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
  std::unique_ptr<uint8_t[]> in(new uint8_t[blockSize_ < 3 ? 3 : blockSize_]);
  std::unique_ptr<uint8_t[]> out(
      new uint8_t[MaxOutBytesWide(blockSize_ < 3 ? 3 : blockSize_, valueBytes_)]);
  ReaderState state;
  struct CountAtExit {
    Conversion& c;
    const ReaderState& state;
    ~CountAtExit() { c.CountJoinedCrs(state.joinedCrs, state.firstJoinedCr); }
  } countAtExit{*this, state};

  // A UTF-8 byte-order mark, as Windows editors write one, is skipped at the very start.
  // The first read asks for at least its three bytes, whatever the block size.
  size_t request = blockSize_ < 3 ? 3 : blockSize_;
  ssize_t n = ReadFull(ops_, inFd, in.get(), request);
  size_t start = 0;
  if (n >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF)
    start = 3;
  bomBytes_ = start;
  state.offset = start;

  while (true) {
    if (n < 0)
      return Fail(ConvertError::kInputRead, inputPath_, errno);
    const bool atEnd = static_cast<size_t>(n) < request;
    const uint64_t blockOffset = state.offset - start;  // input offset of in[0]
    BlockResult r = ReadBlock(state, in.get() + start, static_cast<size_t>(n) - start, out.get());
    start = 0;
    if (r.stop == ReadStop::kNone && atEnd) {
      const BlockResult last = FinishInputWide(state, valueBytes_, out.get() + r.outBytes);
      r.outBytes += last.outBytes;
      r.stop = last.stop;
      r.stopOffset = last.stopOffset;
    }
    if (r.outBytes > 0 && !Emit(sink, out.get(), r.outBytes))
      return false;
    if (r.stop == ReadStop::kEndMark)
      return true;
    if (r.stop == ReadStop::kBadByte)  // the bad byte is in this block
      return FailAtStop(inFd, r.stop, r.stopOffset, in[r.stopOffset - blockOffset]);
    if (r.stop == ReadStop::kLoneSign)
      return FailAtStop(inFd, r.stop, r.stopOffset);
    if (atEnd)
      return true;
    request = blockSize_;
    n = ReadFull(ops_, inFd, in.get(), request);
  }
}

// Fills in the line, column and byte of a reading error by re-reading the input up to it.
void Conversion::LocateStop(int inFd, uint64_t offset) {
  report_.offset = offset;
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

std::string TemporaryName(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  unsigned long long mix = now ^ (static_cast<unsigned long long>(getpid()) << 32) ^
                           (static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + "/.quovel-";
  for (int i = 0; i < 10; ++i, mix /= 36)
    name += kDigits[mix % 36];
  return name + ".tmp";
}

// Writes the whole file under a new name in the target's folder and moves it into place only
// when every byte is there, so a failure never leaves a partial or emptied file behind.
bool Conversion::WriteToTemporary(int inFd, const std::string& target,
                                  const struct stat* existing) {
  const std::string folder = FolderOf(target);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(folder);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // umask applies
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return Fail(ConvertError::kOutputCreate, outputPath_, errno);
  Fd out(ops_, fd);
  struct RemoveOnFailure {
    const std::string& path;
    bool keep = false;
    ~RemoveOnFailure() {
      if (!keep)
        unlink(path.c_str());
    }
  } cleanup{temp};

  if (existing) {
    // The replacement keeps the permission bits (and, where allowed, the owner) of the old file.
    if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Not allowed for an ordinary user; the file then belongs to whoever converts.
    }
    fchmod(fd, existing->st_mode & 07777);
  }

  outFd_ = fd;
  const WavHeader placeholder{};
  if (!WriteBytes(placeholder.data(), placeholder.size()))
    return false;
  if (!ReadPass(inFd, &Conversion::WriteBytes))
    return false;
  const WavHeader header = MakeWavHeader(format_, static_cast<uint32_t>(dataBytes_));
  if (!PwriteAll(ops_, fd, header.data(), header.size(), 0)) {
    return Fail(ConvertError::kOutputWrite, outputPath_, errno);
  }
  if (existing && ops_.fsync(fd) != 0)
    return Fail(ConvertError::kOutputSync, outputPath_, errno);
  if (!out.Close())
    return Fail(ConvertError::kOutputClose, outputPath_, errno);
  if (ops_.rename(temp.c_str(), target.c_str()) != 0) {
    return Fail(ConvertError::kOutputReplace, outputPath_, errno);
  }
  cleanup.keep = true;
  return true;
}

// A device or FIFO cannot be renamed over and may not seek: count first, then write the
// header and the data straight into it.
bool Conversion::WriteDirect(int inFd, const std::string& target) {
  if (!ReadPass(inFd, &Conversion::CountBytes))
    return false;
  const uint64_t counted = dataBytes_;
  if (lseek(inFd, 0, SEEK_SET) != 0) {
    return Fail(ConvertError::kInputNotRewindable, inputPath_, errno);
  }
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return Fail(ConvertError::kOutputCreate, outputPath_, errno);
  Fd out(ops_, fd);
  outFd_ = fd;
  const WavHeader header = MakeWavHeader(format_, static_cast<uint32_t>(counted));
  if (!WriteBytes(header.data(), header.size()))
    return false;
  if (!ReadPass(inFd, &Conversion::WriteBytes))
    return false;
  if (dataBytes_ != counted)
    return Fail(ConvertError::kInputRead, inputPath_, 0);
  if (!out.Close())
    return Fail(ConvertError::kOutputClose, outputPath_, errno);
  return true;
}

bool Conversion::Run(int quality) {
  report_ = ConvertReport{};
  report_.quality = quality;
  report_.format = format_;
  report_.valueBytes = valueBytes_;
  if (!IsValidFormat(format_.sampleRate, format_.channels, format_.bitsPerSample) ||
      !(MakeFormat(format_.sampleRate, format_.channels, format_.bitsPerSample) == format_) ||
      valueBytes_ < 1 || valueBytes_ > kMaxValueBytes) {
    return Fail(ConvertError::kBadFormat, outputPath_);
  }

  const int inRaw = open(inputPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (inRaw < 0)
    return Fail(ConvertError::kInputOpen, inputPath_, errno);
  Fd in(ops_, inRaw);
  struct stat inStat;
  if (fstat(inRaw, &inStat) != 0)
    return Fail(ConvertError::kInputOpen, inputPath_, errno);
  if (S_ISDIR(inStat.st_mode))
    return Fail(ConvertError::kInputIsDirectory, inputPath_, EISDIR);
  regularInput_ = S_ISREG(inStat.st_mode);
  inputSize_ = regularInput_ ? static_cast<uint64_t>(inStat.st_size) : 0;

  const std::string target = ResolveLinks(outputPath_);
  struct stat outStat;
  const bool exists = stat(target.c_str(), &outStat) == 0;
  // Only a name that names nothing yet may be created; a loop of symbolic links is not
  // replaced by a file.
  if (!exists && errno != ENOENT)
    return Fail(ConvertError::kOutputCreate, outputPath_, errno);
  if (exists && outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino) {
    return Fail(ConvertError::kSameFile, outputPath_);
  }
  if (exists && S_ISDIR(outStat.st_mode)) {
    return Fail(ConvertError::kOutputCreate, outputPath_, EISDIR);
  }
  const bool ok = exists && !S_ISREG(outStat.st_mode)
                      ? WriteDirect(inRaw, target)
                      : WriteToTemporary(inRaw, target, exists ? &outStat : nullptr);
  if (!ok)
    return false;
  report_.dataBytes = dataBytes_;
  report_.partialFrame = dataBytes_ % format_.blockAlign != 0;
  return true;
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
  return Conversion(kQualityTable[static_cast<size_t>(quality)], inputPath, outputPath,
                    int16Values ? 2 : 1, r, options)
      .Run(quality);
}

bool ConvertTextToWav(const QualityFormat& format, const std::string& inputPath,
                      const std::string& outputPath, int valueBytes, ConvertReport* report,
                      const ConvertOptions& options) {
  ConvertReport local;
  return Conversion(format, inputPath, outputPath, valueBytes, report ? *report : local, options)
      .Run(QualityOf(format));
}

}  // namespace quovel
