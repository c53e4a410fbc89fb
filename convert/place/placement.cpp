#include "convert/place/placement.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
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

// Every signal whose default action ends the program and that a handler may catch: those
// sent by others or by the terminal (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF,
// POLL, PWR, the real-time ones), the limits (XCPU, XFSZ), a reader gone (PIPE), and the
// faults (ILL, TRAP, ABRT, BUS, FPE, SEGV, SYS), after which the fault recurs and ends it.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    signals.push_back(sig);
  return signals;
}

const sigset_t& EndingSignalSet() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : EndingSignals())
      sigaddset(&s, sig);
    return s;
  }();
  return set;
}

// Removes the temporary names, then ends the program as the signal would have.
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

// Installed for the signals whose action is the default, at each conversion (one whose
// action went back to the default since is covered again): an ignored signal stays ignored,
// and a handler the program set stays in place.
void InstallSignalHandlers() {
  static const std::vector<int> signals = EndingSignals();
  for (int sig : signals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
        old.sa_handler != SIG_DFL)
      continue;
    struct sigaction act {};
    act.sa_handler = RemoveTemporariesAndRaise;
    sigfillset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// Blocks those signals on this thread for its lifetime, so that a name is created and
// registered, or removed and forgotten, as one step.
class BlockTermination {
 public:
  BlockTermination() { pthread_sigmask(SIG_BLOCK, &EndingSignalSet(), &old_); }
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

// The kernel's fs.protected_symlinks rule, and its protected_fifos and protected_regular
// rules for what is opened there: in a folder that is sticky and writable by all, a link is
// followed, and a FIFO or a file written, only by its owner, or when it belongs to the
// folder's owner. Another user may have put it there for this one to write into.
bool OwnedHere(const FileOps& ops, int dir, const struct stat& entry) {
  struct stat folder;
  if (ops.fstat(dir, &folder) != 0)
    return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || entry.st_uid == geteuid() || entry.st_uid == folder.st_uid;
}

// The descriptor of this process that `name` in the kernel's folder `dir` stands for: `dir`
// is this process's /proc/self/fd (or its thread's). -1 for another process's descriptors.
int OwnDescriptor(const FileOps& ops, int dir, const std::string& name) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  struct stat folder;
  if (ops.fstat(dir, &folder) != 0)
    return -1;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat st;
    if (ops.fstatat(AT_FDCWD, own, &st, 0) == 0 && st.st_dev == folder.st_dev &&
        st.st_ino == folder.st_ino)
      return std::stoi(name);
  }
  return -1;
}

// The name by which the system calls that take a path reach `name` in the folder `dir`.
std::string InFolder(int dir, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(dir) + "/" + name;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

bool NoAttributes(int error) {
  return error == ENODATA || error == ENOTSUP || error == ENOSYS;
}

// One extended attribute's value; false with errno set where it has none or cannot be read.
bool ReadAttribute(const FileOps& ops, const std::string& path, const char* name,
                   std::string* value) {
  for (int attempt = 0; attempt < 4; ++attempt) {  // it may grow between the two calls
    const ssize_t size = ops.lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0)
      return false;
    value->assign(static_cast<size_t>(size), '\0');
    const ssize_t got = ops.lgetxattr(path.c_str(), name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE)
      return false;
  }
  return false;
}

// The mode a file created with mode 0666 gets in a folder whose default ACL is `acl` (the
// kernel's form of it): the ACL's owner, mask (or group, where it has no mask) and others'
// entries, less the execute bits. The umask plays no part there. False where `acl` is not
// in that form.
bool ModeUnderDefaultAcl(const std::string& acl, mode_t* mode) {
  const auto le16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(acl[at])) |
           static_cast<unsigned>(static_cast<uint8_t>(acl[at + 1])) << 8;
  };
  if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || le16(0) != POSIX_ACL_XATTR_VERSION ||
      le16(2) != 0)
    return false;
  int owner = -1, group = -1, mask = -1, others = -1;
  for (size_t at = 4; at < acl.size(); at += 8) {
    const unsigned tag = le16(at);
    const int perm = static_cast<int>(le16(at + 2) & 7);
    if (tag == ACL_USER_OBJ)
      owner = perm;
    else if (tag == ACL_GROUP_OBJ)
      group = perm;
    else if (tag == ACL_MASK)
      mask = perm;
    else if (tag == ACL_OTHER)
      others = perm;
  }
  if (owner < 0 || group < 0 || others < 0)
    return false;
  const int groupBits = mask >= 0 ? mask : group;
  *mode = static_cast<mode_t>((owner & 6) << 6 | (groupBits & 6) << 3 | (others & 6));
  return true;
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

// The walk along the output path: the folder reached, the names still to go (a link's
// target's names go in front), and the folders passed, for messages.
struct OutputPlacement::PathWalk {
  FileDescriptor dir;
  std::deque<std::string> rest;
  std::string walked;
  int links = 0;  // links followed so far
};

bool OutputPlacement::Open(const std::string& path, const struct stat& input, int) {
  path_ = path;
  if (path.empty())
    return Fail(ConvertError::kNoOutputName, 0);
  const bool absolute = path[0] == '/';
  PathWalk walk{FileDescriptor(ops_, ops_.openat(AT_FDCWD, absolute ? "/" : ".",
                                                 O_PATH | O_DIRECTORY | O_CLOEXEC, 0)),
                Names(path), std::string(absolute ? 1 : 0, '/')};
  if (walk.dir.get() < 0)
    return Fail(ConvertError::kOutputCreate, errno);
  const bool namesAFolder = path.back() == '/';
  while (!walk.rest.empty()) {
    const std::string name = walk.rest.front();
    walk.rest.pop_front();
    const bool last = walk.rest.empty();
    if (name == ".")
      continue;
    struct stat st;
    if (ops_.fstatat(walk.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last || namesAFolder)
        return Fail(ConvertError::kOutputCreate, errno);
      return CreateNew(walk, name);
    }
    if (S_ISLNK(st.st_mode)) {
      if (const std::optional<bool> done = ThroughLink(walk, name, st, last, input))
        return *done;
      continue;
    }
    if (last && !S_ISDIR(st.st_mode)) {
      if (namesAFolder)
        return Fail(ConvertError::kOutputCreate, ENOTDIR);
      dir_ = walk.dir.Release();
      name_ = name;
      return FinishExisting(st, input);
    }
    if (!S_ISDIR(st.st_mode))
      return Fail(ConvertError::kOutputCreate, ENOTDIR);
    if (!EnterFolder(walk, name, O_NOFOLLOW))
      return false;
  }
  return Fail(ConvertError::kOutputCreate, EISDIR);  // the path names a folder
}

// The path's last name is not there: a new file, made under a temporary name.
bool OutputPlacement::CreateNew(PathWalk& walk, const std::string& name) {
  kind_ = Kind::kNew;
  dir_ = walk.dir.Release();
  name_ = name;
  return CreateTemporary();
}

// Goes on from the folder reached into its folder `name` (opened with `flags` besides).
bool OutputPlacement::EnterFolder(PathWalk& walk, const std::string& name, int flags) {
  walk.dir.Reset(
      ops_.openat(walk.dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | flags, 0));
  if (walk.dir.get() < 0)
    return Fail(ConvertError::kOutputCreate, errno);
  walk.walked = Join(walk.walked, name);
  return true;
}

// A symbolic link `name` (`st`) on the way, `last` on it: only one owned by the folder's owner
// or this user is taken. A link the kernel made (in /proc) is opened, or gone through, by the
// kernel; any other is read and its target's names walked instead. Open's result where the
// walk ends here; nothing where it goes on.
std::optional<bool> OutputPlacement::ThroughLink(PathWalk& walk, const std::string& name,
                                                 const struct stat& st, bool last,
                                                 const struct stat& input) {
  if (++walk.links > kMaxLinks)
    return Fail(ConvertError::kOutputCreate, ELOOP);
  if (!OwnedHere(ops_, walk.dir.get(), st)) {
    error_.path = Join(walk.walked, name);
    return Fail(ConvertError::kUnsafeLink, 0);
  }
  if (MadeByTheKernel(ops_, walk.dir.get())) {
    if (last) {
      dir_ = walk.dir.Release();
      return OpenKernelLink(dir_, name, input);
    }
    if (!EnterFolder(walk, name, 0))
      return false;
    return std::nullopt;
  }
  if (!FollowLink(walk, name))
    return false;
  return std::nullopt;
}

// Puts the names of link `name`'s target before the names still to go; an absolute target
// starts again at the root.
bool OutputPlacement::FollowLink(PathWalk& walk, const std::string& name) {
  std::string target;
  if (!ReadLink(ops_, walk.dir.get(), name, &target))
    return Fail(ConvertError::kOutputCreate, errno, "readlink");
  if (target.empty())
    return Fail(ConvertError::kOutputCreate, ENOENT);
  const std::deque<std::string> names = Names(target);
  walk.rest.insert(walk.rest.begin(), names.begin(), names.end());
  if (target[0] == '/') {
    walk.dir.Reset(ops_.openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    walk.walked.assign(1, '/');
  }
  if (walk.rest.empty())  // the link names the root
    return Fail(ConvertError::kOutputCreate, EISDIR);
  return true;
}

// The path's last name is an existing file, not a link.
bool OutputPlacement::FinishExisting(const struct stat& st, const struct stat& input) {
  if (SameFile(st, input))
    return Fail(ConvertError::kSameFile, 0);
  if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && !OwnedHere(ops_, dir_, st))
    return Fail(ConvertError::kForeignFile, 0);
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
    // A replacement would part this name from the file's others; writing over it would
    // change the file under all of them, and leave it half written after a kill.
    if (st.st_nlink > 1)
      return Fail(ConvertError::kOutputHardLinked, 0);
    kind_ = Kind::kReplace;
    existing_ = st;
    if (!ReadAttributes())
      return false;
    return CreateTemporary();
  }
  return OpenNonBlocking(dir_, name_.c_str(), O_NOFOLLOW, S_ISFIFO(st.st_mode), input);
}

// The last name is a link in /proc: one of this process's descriptors is written through
// itself, which keeps its offset and its O_APPEND and gives no right it did not have; another
// process's is opened anew, as the kernel allows.
bool OutputPlacement::OpenKernelLink(int dir, const std::string& name, const struct stat& input) {
  const int own = OwnDescriptor(ops_, dir, name);
  if (own < 0) {
    struct stat st;
    const bool fifo = ops_.fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode);
    return OpenNonBlocking(dir, name.c_str(), 0, fifo, input);
  }
  const int flags = ops_.fcntl(own, F_GETFL, 0);
  if (flags < 0)
    return Fail(ConvertError::kOutputCreate, errno, "fcntl");
  if ((flags & O_PATH) == O_PATH || (flags & O_ACCMODE) == O_RDONLY)
    return Fail(ConvertError::kOutputNotWritable, 0);
  const int fd = ops_.fcntl(own, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return Fail(ConvertError::kOutputCreate, errno, "fcntl");
  append_ = (flags & O_APPEND) != 0;
  return Opened(fd, input);
}

// Opens a device, FIFO or socket for writing without waiting: a FIFO that nobody reads is
// refused at once (ENXIO), not waited for. The descriptor then blocks as usual.
bool OutputPlacement::OpenNonBlocking(int dir, const char* name, int flags, bool fifo,
                                      const struct stat& input) {
  const int fd = ops_.openat(dir, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags, 0);
  if (fd < 0 && errno == ENXIO && fifo)
    return Fail(ConvertError::kOutputNoReader, 0);
  if (fd < 0)
    return Fail(ConvertError::kOutputCreate, errno, errno == ENXIO ? "open" : "");
  fd_ = fd;
  const int status = ops_.fcntl(fd, F_GETFL, 0);
  if (status < 0 || ops_.fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    return Fail(ConvertError::kOutputCreate, errno, "fcntl");
  return Opened(fd, input);
}

// A device, pipe or file the kernel opened for us, or one of our descriptors.
bool OutputPlacement::Opened(int fd, const struct stat& input) {
  fd_ = fd;
  struct stat st;
  if (ops_.fstat(fd, &st) != 0)
    return Fail(ConvertError::kOutputCreate, errno, "fstat");
  if (SameFile(st, input))
    return Fail(ConvertError::kSameFile, 0);
  // A WAV file is no text for a terminal, whichever name reaches it.
  if (IsTerminal(fd))
    return Fail(ConvertError::kOutputIsTerminal, 0);
  kind_ = S_ISREG(st.st_mode) ? Kind::kInPlace : Kind::kStream;
  return true;
}

// The replaced file's extended attributes, as they are when it is found. An ACL that cannot
// be read is a failure: without it the replacement could let in whom the ACL kept out.
bool OutputPlacement::ReadAttributes() {
  const std::string path = InFolder(dir_, name_);
  std::string names;
  for (int attempt = 0;; ++attempt) {
    const ssize_t size = ops_.llistxattr(path.c_str(), nullptr, 0);
    if (size < 0 && NoAttributes(errno))
      return true;
    if (size < 0)
      return Fail(ConvertError::kOutputCreate, errno, "listxattr");
    names.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = ops_.llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE || attempt == 3)
      return Fail(ConvertError::kOutputCreate, errno, "listxattr");
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty())
      continue;
    std::string value;
    if (ReadAttribute(ops_, path, name.c_str(), &value)) {
      attributes_.emplace_back(name, std::move(value));
    } else if (name == kAccessAcl && errno != ENODATA) {
      return Fail(ConvertError::kOutputCreate, errno, "getxattr");
    }
    // Another attribute this user may not read (a user attribute of a file without read
    // permission) cannot be kept; it is no permission of the file.
  }
  return true;
}

// Gives the replacement the old file's attributes, and its ACL or none: a default ACL of the
// folder that the new file took at its creation is no part of the old file's permissions.
// Attributes that are not this user's to set (trusted., security. ones for an ordinary
// user) stay behind; the ACL must come along.
bool OutputPlacement::CopyAttributes() {
  bool hadAcl = false;
  for (const auto& [name, value] : attributes_) {
    const bool acl = name == kAccessAcl;
    hadAcl = hadAcl || acl;
    if (ops_.fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0 && acl)
      return Fail(ConvertError::kOutputReplace, errno, "fsetxattr");
  }
  if (!hadAcl && ops_.fremovexattr(fd_, kAccessAcl) != 0 && !NoAttributes(errno))
    return Fail(ConvertError::kOutputReplace, errno, "fremovexattr");
  return true;
}

// What a file created in the output's folder gets: the mode 0666 less the umask, or, where
// the folder has a default ACL, that ACL's entries (which the new file took at its creation).
mode_t OutputPlacement::NewFileMode() {
  std::string acl;
  mode_t mode = 0;
  if (ReadAttribute(ops_, InFolder(dir_, "."), kDefaultAcl, &acl) &&
      ModeUnderDefaultAcl(acl, &mode))
    return mode;
  return 0666 & ~CurrentUmask();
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

bool OutputPlacement::Finish(uint64_t) {
  if (kind_ == Kind::kInPlace || kind_ == Kind::kStream)
    return FinishWrittenThrough();
  return SettleFile() && PutUnderItsName();
}

// A file, device or pipe written through its own name: a file is cut at the WAV file's end;
// then the descriptor is closed.
bool OutputPlacement::FinishWrittenThrough() {
  if (kind_ == Kind::kInPlace && !append_) {
    // The WAV file ends the file: what an earlier, longer file held after it goes. Nothing
    // before the descriptor's starting offset is touched.
    const off_t end = ops_.lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ops_.ftruncate(fd_, end) != 0)
      return Fail(ConvertError::kOutputWrite, errno, "ftruncate");
  }
  const int fd = fd_;
  fd_ = -1;
  if (ops_.close(fd) != 0)
    return Fail(ConvertError::kOutputClose, errno);
  return true;
}

// A new file before it gets its name: its bytes on the disk (for a replacement), the replaced
// file's attributes, and its final mode.
bool OutputPlacement::SettleFile() {
  const bool replacing = kind_ == Kind::kReplace;
  if (syncer_) {
    const int error = syncer_->Stop();
    syncer_.reset();
    if (error != 0)
      return Fail(ConvertError::kOutputSync, error, "sync_file_range");
  }
  if (replacing && ops_.fsync(fd_) != 0)
    return Fail(ConvertError::kOutputSync, errno);
  if (replacing && !CopyAttributes())
    return false;
  // The final mode only now: that of the file replaced, or what creating a file gives.
  const mode_t mode = replacing ? existing_.st_mode & 07777 : NewFileMode();
  if (ops_.fchmod(fd_, mode) != 0)
    return Fail(ConvertError::kOutputReplace, errno, "fchmod");
  return true;
}

// The new file under its name, and (for a replacement) the folder's change on the disk.
bool OutputPlacement::PutUnderItsName() {
  const bool replacing = kind_ == Kind::kReplace;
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
  // The rename is on the disk only once the folder is: else a power loss may bring back the
  // old file after "done". A folder this user may not read (write and search only) cannot be
  // opened for its sync: the whole file system is synced then, through the file.
  FileDescriptor folder(
      ops_, replacing ? ops_.openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0) : -1);
  FileDescriptor file(ops_,
                      replacing && folder.get() < 0 ? ops_.fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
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
  return SyncFolder(folder.get(), file.get());
}

// Syncs the folder after the rename, by its descriptor or, where it has none, by the file's
// file system. Where neither can be done, the new file is in place but may not survive a
// crash: that is said, not "done".
bool OutputPlacement::SyncFolder(int folder, int file) {
  if (folder >= 0) {
    if (ops_.fsync(folder) == 0)
      return true;
  } else if (file >= 0) {
    if (ops_.syncfs(file) == 0)
      return true;
  }
  const int error = errno;
  error_.outputKept = false;
  return Fail(ConvertError::kOutputSync, error, folder >= 0 ? "fsync" : "syncfs");
}

}  // namespace quovel
