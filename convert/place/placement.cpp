#include "convert/place/placement.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quovel {
namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit for one path
// A replacement's data are handed to the disk in steps of this size while it is written,
// and synced (written out of the disk's own cache too) in larger steps.
constexpr uint64_t kWritebackStep = uint64_t{2} << 20;
constexpr uint64_t kSyncStep = uint64_t{6} << 20;

// ---- Temporary names the signal handlers remove ------------------------------------------

// A temporary name that exists while a conversion runs. The handlers read these slots, so
// they hold only what a handler may touch: atomics and a fixed buffer.
struct PendingName {
  std::atomic<bool> used{false};
  std::atomic<int> dir{-1};  // >= 0 while `name` exists in that folder
  char name[32];
};
PendingName g_pending[16];

// SIGINT, SIGTERM and SIGHUP: remove the temporary names, then end as the signal would have.
extern "C" void RemoveTemporariesAndRaise(int sig) {
  const int saved = errno;
  for (PendingName& p : g_pending) {
    const int dir = p.dir.load();
    if (dir >= 0)
      unlinkat(dir, p.name, 0);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns, with the default action
  errno = saved;
}

// Installed once, for the signals whose action is still the default: an ignored signal stays
// ignored, and a handler the program set stays in place.
void InstallSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
          old.sa_handler != SIG_DFL)
        continue;
      struct sigaction act {};
      act.sa_handler = RemoveTemporariesAndRaise;
      sigfillset(&act.sa_mask);
      sigaction(sig, &act, nullptr);
    }
  });
}

// Blocks SIGINT, SIGTERM and SIGHUP on this thread for its lifetime, so that a name is
// created and registered, or removed and forgotten, as one step.
class BlockTermination {
 public:
  BlockTermination() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockTermination() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

int Remember(int dir, const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(g_pending)); ++i) {
    bool expected = false;
    if (!g_pending[i].used.compare_exchange_strong(expected, true))
      continue;
    std::snprintf(g_pending[i].name, sizeof g_pending[i].name, "%s", name.c_str());
    g_pending[i].dir.store(dir);
    return i;
  }
  return -1;  // more conversions at once than slots: that name is not removed on a signal
}

void ForgetSlot(int slot) {
  if (slot < 0)
    return;
  g_pending[slot].dir.store(-1);
  g_pending[slot].used.store(false);
}

std::string TemporaryName() {
  static std::atomic<unsigned> counter{0};
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  unsigned long long mix = now ^ (static_cast<unsigned long long>(getpid()) << 32) ^
                           (static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".quovel-";  // short, so that it fits where the output's own name fits
  for (int i = 0; i < 10; ++i, mix /= 36)
    name.push_back(kDigits[mix % 36]);
  return name.append(".tmp");
}

// ---- Walking the path ----------------------------------------------------------------------

std::deque<std::string> Names(const std::string& path) {
  std::deque<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos)
      slash = path.size();
    if (slash > at)
      names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/')
    path.push_back('/');
  return path.append(name);
}

// The kernel's fs.protected_symlinks rule: in a folder that is sticky and writable by all,
// a link is followed only by its owner, or when it belongs to the folder's owner.
bool MayFollow(const FileOps& ops, int dir, const struct stat& link) {
  struct stat folder;
  if (ops.fstat(dir, &folder) != 0)
    return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// Links in /proc are made by the kernel for open files, folders and processes: their text is
// no path to follow (it may be "pipe:[123]", or the name of a deleted file).
bool MadeByTheKernel(const FileOps& ops, int dir) {
  struct statfs fs;
  return ops.fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The link's whole target, however long.
bool ReadLink(const FileOps& ops, int dir, const std::string& name, std::string* target) {
  for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
    target->assign(size, '\0');
    const ssize_t n = ops.readlinkat(dir, name.c_str(), target->data(), size);
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < size) {
      target->resize(static_cast<size_t>(n));
      return true;
    }
  }
  errno = ENAMETOOLONG;
  return false;
}

// Whether the existing regular file `name` may be replaced by a WAV file: it is empty, or it
// begins as a WAV file does ("RIFF", four bytes, "WAVE"). Anything else (notes, the input of
// another run, a file a glob put last) is kept. False with errno and the failed call set where
// it cannot be read.
bool HoldsWavOrNothing(const FileOps& ops, int dir, const std::string& name, const struct stat& st,
                       const char** call) {
  if (st.st_size == 0)
    return true;
  const int fd =
      ops.openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    *call = "open";
    return false;
  }
  *call = "read";
  char head[12];
  size_t got = 0;
  int readError = 0;
  while (got < sizeof head) {
    const ssize_t n = ops.read(fd, head + got, sizeof head - got);
    if (n > 0)
      got += static_cast<size_t>(n);
    else if (n == 0)
      break;  // shorter than a WAV header
    else if (errno != EINTR) {
      readError = errno;
      break;
    }
  }
  ops.close(fd);
  errno = readError;
  return readError == 0 && got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process's umask, without changing it where the kernel tells it.
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found)
      return static_cast<mode_t>(mask);
  }
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace

// Waits on a thread of its own, whenever asked, for the writeback of the regions handed to the
// disk so far, while the conversion goes on writing: most of the data are then written out
// when the last byte is, and the one fsync at the end commits the journal and flushes the
// disk's cache once (a sync here would do both each time, for a few megabytes).
class BackgroundSync {
 public:
  BackgroundSync(const FileOps& ops, int fd) : ops_(ops), fd_(fd), thread_([this] { Work(); }) {}
  ~BackgroundSync() { Stop(); }
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // The file's first `end` bytes are handed to the disk.
  void Request(uint64_t end) {
    const std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
    end_ = end;
    wake_.notify_one();
  }
  // Waits for a sync in progress and ends the thread. Returns the errno of a sync that
  // failed, 0 if none did: the kernel reports a write error only once, here.
  int Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable())
      thread_.join();
    return error_;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return requested_ || quit_; });
      if (quit_)
        return;
      requested_ = false;
      const uint64_t end = end_;
      lock.unlock();
      const int r = ops_.waitRange(fd_, 0, static_cast<off_t>(end));
      const int error = r == 0 ? 0 : errno;
      lock.lock();
      if (error != 0 && error_ == 0)
        error_ = error;
    }
  }

  const FileOps& ops_;
  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  uint64_t end_ = 0;
  bool quit_ = false;
  int error_ = 0;
  std::thread thread_;  // last: it starts once the rest is ready
};

OutputPlacement::OutputPlacement(const FileOps& ops) : ops_(ops) {}

OutputPlacement::~OutputPlacement() {
  syncer_.reset();  // before its descriptor is closed
  if (fd_ >= 0)
    ops_.close(fd_);
  if (!temporary_.empty()) {
    const BlockTermination block;
    ops_.unlinkat(dir_, temporary_.c_str(), 0);
    ForgetSlot(pendingSlot_);
  }
  if (dir_ >= 0)
    ops_.close(dir_);
}

bool OutputPlacement::Fail(ConvertError error, int sysError, const char* call) {
  error_.error = error;
  error_.sysError = sysError;
  error_.call = call;
  if (error_.path.empty())
    error_.path = path_;
  return false;
}

bool OutputPlacement::Open(const std::string& path, const struct stat& input, int) {
  path_ = path;
  if (path.empty())
    return Fail(ConvertError::kNoOutputName, 0);
  std::deque<std::string> rest = Names(path);
  const bool namesAFolder = path.back() == '/';
  FileDescriptor dir(
      ops_, ops_.openat(AT_FDCWD, path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
  if (dir.get() < 0)
    return Fail(ConvertError::kOutputCreate, errno);
  std::string walked(path[0] == '/' ? 1 : 0, '/');  // the folders passed, for messages
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    if (name == ".")
      continue;
    struct stat st;
    if (ops_.fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last || namesAFolder)
        return Fail(ConvertError::kOutputCreate, errno);
      kind_ = Kind::kNew;
      dir_ = dir.Release();
      name_ = name;
      return CreateTemporary();
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks)
        return Fail(ConvertError::kOutputCreate, ELOOP);
      if (!MayFollow(ops_, dir.get(), st)) {
        error_.path = Join(walked, name);
        return Fail(ConvertError::kUnsafeLink, 0);
      }
      if (MadeByTheKernel(ops_, dir.get())) {
        if (last) {
          const int fd = ops_.openat(dir.get(), name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
          if (fd < 0)
            return Fail(ConvertError::kOutputCreate, errno, "open");
          dir_ = dir.Release();
          return Opened(fd, input);
        }
        dir.Reset(ops_.openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        if (dir.get() < 0)
          return Fail(ConvertError::kOutputCreate, errno);
        walked = Join(walked, name);
        continue;
      }
      std::string target;
      if (!ReadLink(ops_, dir.get(), name, &target))
        return Fail(ConvertError::kOutputCreate, errno, "readlink");
      if (target.empty())
        return Fail(ConvertError::kOutputCreate, ENOENT);
      const std::deque<std::string> names = Names(target);
      rest.insert(rest.begin(), names.begin(), names.end());
      if (target[0] == '/') {
        dir.Reset(ops_.openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        walked.assign(1, '/');
      }
      if (rest.empty())  // the link names the root
        return Fail(ConvertError::kOutputCreate, EISDIR);
      continue;
    }
    if (last && !S_ISDIR(st.st_mode)) {
      if (namesAFolder)
        return Fail(ConvertError::kOutputCreate, ENOTDIR);
      dir_ = dir.Release();
      name_ = name;
      return FinishExisting(st, input);
    }
    if (!S_ISDIR(st.st_mode))
      return Fail(ConvertError::kOutputCreate, ENOTDIR);
    dir.Reset(
        ops_.openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (dir.get() < 0)
      return Fail(ConvertError::kOutputCreate, errno);
    walked = Join(walked, name);
  }
  return Fail(ConvertError::kOutputCreate, EISDIR);  // the path names a folder
}

// The path's last name is an existing file, not a link.
bool OutputPlacement::FinishExisting(const struct stat& st, const struct stat& input) {
  if (SameFile(st, input))
    return Fail(ConvertError::kSameFile, 0);
  if (S_ISREG(st.st_mode)) {
    // A file this user may not write is refused, as opening it for writing would be, not
    // replaced behind its back; root may write any.
    if (ops_.faccessat(dir_, name_.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(ConvertError::kOutputCreate, errno);
    // Only a WAV file (or an empty one) is replaced by a WAV file.
    const char* call = "";
    if (!HoldsWavOrNothing(ops_, dir_, name_, st, &call))
      return errno != 0 ? Fail(ConvertError::kOutputCreate, errno, call)
                        : Fail(ConvertError::kOutputNotWav, 0);
    kind_ = Kind::kReplace;
    existing_ = st;
    return CreateTemporary();
  }
  const int fd = ops_.openat(dir_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0)
    return Fail(ConvertError::kOutputCreate, errno, errno == ENXIO ? "open" : "");
  return Opened(fd, input);
}

// A device, pipe or file the kernel opened for us.
bool OutputPlacement::Opened(int fd, const struct stat& input) {
  fd_ = fd;
  struct stat st;
  if (ops_.fstat(fd, &st) != 0)
    return Fail(ConvertError::kOutputCreate, errno, "fstat");
  if (SameFile(st, input))
    return Fail(ConvertError::kSameFile, 0);
  kind_ = S_ISREG(st.st_mode) ? Kind::kInPlace : Kind::kStream;
  return true;
}

bool OutputPlacement::CreateTemporary() {
  InstallSignalHandlers();
  // Readable and writable by this user alone until it is complete.
  fd_ = ops_.openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  unnamed_ = fd_ >= 0;
  if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return Fail(ConvertError::kTemporaryCreate, errno, kUnnamedOpenCall);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const BlockTermination block;
    const std::string name = TemporaryName();
    fd_ =
        ops_.openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temporary_ = name;
      pendingSlot_ = Remember(dir_, name);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd_ < 0)
    return Fail(ConvertError::kTemporaryCreate, errno, "open");
  // A replacement belongs to the old file's owner and group (where this user may give it),
  // before any data are in it.
  if (kind_ == Kind::kReplace && ops_.fchown(fd_, existing_.st_uid, existing_.st_gid) != 0 &&
      ops_.fchown(fd_, static_cast<uid_t>(-1), existing_.st_gid) != 0) {
    // Not allowed: the file then belongs to whoever converts, like a file they create.
  }
  return true;
}

void OutputPlacement::Written(uint64_t end) {
  if (kind_ != Kind::kReplace || end < writebackFrom_ + kWritebackStep)
    return;
  ops_.syncRange(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(end - writebackFrom_));
  writebackFrom_ = end;
  if (syncerFailed_ || end < syncedTo_ + kSyncStep)
    return;
  syncedTo_ = end;
  if (!syncer_) {
    try {
      syncer_ = std::make_unique<BackgroundSync>(ops_, fd_);
    } catch (const std::system_error&) {  // no thread to be had
      syncerFailed_ = true;
      return;
    } catch (const std::bad_alloc&) {
      syncerFailed_ = true;
      return;
    }
  }
  syncer_->Request(end);
}

// Gives the unnamed file `name` in the output's folder.
bool OutputPlacement::LinkUnnamed(const char* name) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  if (ops_.linkat(AT_FDCWD, self, dir_, name, AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno != ENOENT)
    return false;
  return ops_.linkat(fd_, "", dir_, name, AT_EMPTY_PATH) == 0;  // no /proc: root may still do this
}

// Gives the finished file a temporary name, where it has none yet.
bool OutputPlacement::NameTemporary(bool unnamed) {
  if (!unnamed)
    return true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const BlockTermination block;
    const std::string name = TemporaryName();
    if (LinkUnnamed(name.c_str())) {
      temporary_ = name;
      pendingSlot_ = Remember(dir_, name);
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

void OutputPlacement::Forget() {
  const BlockTermination block;
  temporary_.clear();
  ForgetSlot(pendingSlot_);
  pendingSlot_ = -1;
}

bool OutputPlacement::Finish(uint64_t size) {
  if (kind_ == Kind::kInPlace && ops_.ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return Fail(ConvertError::kOutputWrite, errno, "ftruncate");
  if (kind_ == Kind::kInPlace || kind_ == Kind::kStream) {
    const int fd = fd_;
    fd_ = -1;
    if (ops_.close(fd) != 0)
      return Fail(ConvertError::kOutputClose, errno);
    return true;
  }

  const bool replacing = kind_ == Kind::kReplace;
  if (syncer_) {
    const int error = syncer_->Stop();
    syncer_.reset();
    if (error != 0)
      return Fail(ConvertError::kOutputSync, error, "sync_file_range");
  }
  if (replacing && ops_.fsync(fd_) != 0)
    return Fail(ConvertError::kOutputSync, errno);
  // The final mode only now: that of the file replaced, or what creating a file gives.
  const mode_t mode = replacing ? existing_.st_mode & 07777 : 0666 & ~CurrentUmask();
  if (ops_.fchmod(fd_, mode) != 0)
    return Fail(ConvertError::kOutputReplace, errno, "fchmod");

  // A new output is linked under its name at once; where that name has appeared since (or for
  // a replacement) the file goes under a temporary name first and is renamed over it.
  bool named = false;
  if (unnamed_ && !replacing) {
    named = LinkUnnamed(name_.c_str());
    if (!named && errno != EEXIST)
      return Fail(ConvertError::kOutputReplace, errno, "linkat");
  }
  if (!named && !NameTemporary(unnamed_))
    return Fail(ConvertError::kOutputReplace, errno, "linkat");
  const int fd = fd_;
  fd_ = -1;
  if (ops_.close(fd) != 0) {
    const int error = errno;
    if (named)
      ops_.unlinkat(dir_, name_.c_str(), 0);
    return Fail(ConvertError::kOutputClose, error);
  }
  if (!named) {
    if (ops_.renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0)
      return Fail(ConvertError::kOutputReplace, errno);  // the destructor removes it
    Forget();
  }
  if (!replacing)
    return true;
  // The rename is on the disk only once the folder is: else a power loss may bring back the
  // old file after "done". A folder this user may not read cannot be synced.
  const int folder = ops_.openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (folder < 0)
    return true;
  const bool synced = ops_.fsync(folder) == 0;
  const int error = errno;
  ops_.close(folder);
  if (!synced) {
    error_.outputKept = false;
    return Fail(ConvertError::kOutputSync, error, "fsync");
  }
  return true;
}

}  // namespace quovel
