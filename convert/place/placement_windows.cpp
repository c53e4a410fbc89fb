// Output placement on Windows. A regular file is written under a temporary name in the
// output's folder, flushed to the disk when it replaces a file, and moved over the output's
// name in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH),
// so that an existing output stays whole until the new one is complete. The temporary name is
// removed on any failure, and on Ctrl+C, Ctrl+Break or the console's closing by a handler
// (SetConsoleCtrlHandler). "/dev/stdout" is the standard output handle, written in place when
// it is a file and straight through when it is a pipe or a device; so is a device name (NUL).
#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "convert/place/placement.h"
#include "convert/place/windows_files.h"
#include "text/system_windows.h"

namespace quovel {

// Nothing is synced on another thread here: Windows has no call to start a region's writeback.
class BackgroundSync {};

namespace {

// ---- Temporary names the Ctrl handler removes ---------------------------------------------

// The handler runs on a thread of its own, so a lock is all it needs.
std::mutex g_pendingMutex;
std::vector<std::wstring>* g_pending = nullptr;  // never freed: the handler may run at exit

// Ctrl+C and Ctrl+Break end the process with the status Windows gives an interrupted program,
// never one that could pass for success; the console's closing and the session's end go on to
// the next handler, and then the system ends the process.
BOOL WINAPI RemoveTemporaries(DWORD event) {
  const std::lock_guard<std::mutex> lock(g_pendingMutex);
  if (g_pending != nullptr)
    for (const std::wstring& name : *g_pending)
      DeleteFileW(name.c_str());  // gone once our handle closes, as the process ends
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return FALSE;
}

// Creates the temporary file `name` and registers it as one step: the handler, which takes the
// same lock, sees either no file or a file it may remove.
int CreateRemembered(const FileOps& ops, const std::string& name) {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(RemoveTemporaries, TRUE); });
  const std::lock_guard<std::mutex> lock(g_pendingMutex);
  if (g_pending == nullptr)
    g_pending = new std::vector<std::wstring>;
  g_pending->reserve(g_pending->size() + 1);  // no failure once the file exists
  const int fd = ops.openat(-1, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0)
    g_pending->push_back(WideFromUtf8(name));
  return fd;
}

// Call with g_pendingMutex held.
void ForgetLocked(const std::wstring& name) {
  if (g_pending == nullptr)
    return;
  for (auto it = g_pending->begin(); it != g_pending->end(); ++it) {
    if (*it == name) {
      g_pending->erase(it);
      return;
    }
  }
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The output's folder as a prefix to put a name after: "" for the current folder, "C:" for the
// current folder of drive C.
std::string FolderOf(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1]) || (i == 2 && path[1] == ':'))
      return path.substr(0, i);
  }
  return "";
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
  }
  HANDLE Release() {
    const HANDLE handle = h;
    h = INVALID_HANDLE_VALUE;
    return handle;
  }
};

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::string TemporaryName() {
  static std::atomic<unsigned> counter{0};
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  unsigned long long mix = now ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           (static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".quovel-";
  for (int i = 0; i < 10; ++i, mix /= 36)
    name.push_back(kDigits[mix % 36]);
  return name.append(".tmp");
}

OutputPlacement::OutputPlacement(const FileOps& ops) : ops_(ops) {}

OutputPlacement::~OutputPlacement() {
  if (fd_ >= 0)
    ops_.close(fd_);
  if (!temporary_.empty()) {
    const std::wstring name = WideFromUtf8(temporary_);
    const std::lock_guard<std::mutex> lock(g_pendingMutex);
    DeleteFileW(name.c_str());
    ForgetLocked(name);
  }
}

bool OutputPlacement::Fail(ConvertError error, int sysError, const char* call) {
  error_.error = error;
  error_.sysError = sysError;
  error_.call = call;
  if (error_.path.empty())
    error_.path = path_;
  return false;
}

bool OutputPlacement::Open(const std::string& path, const struct stat&, int inputFd) {
  path_ = path;
  if (path.empty())
    return Fail(ConvertError::kNoOutputName, 0);
  BY_HANDLE_FILE_INFORMATION input{};
  const bool inputKnown = GetFileInformationByHandle(HandleOf(inputFd), &input) != 0;

  if (path == "/dev/stdout") {  // the program's own name for standard output
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return Fail(ConvertError::kOutputCreate, EBADF, "open");
    fd_ = DescriptorOf(copy, 0);
    if (fd_ < 0)
      return Fail(ConvertError::kOutputCreate, errno, "open");
    if (!IsDiskFile(copy)) {
      kind_ = Kind::kStream;
      return true;
    }
    BY_HANDLE_FILE_INFORMATION st;
    if (inputKnown && GetFileInformationByHandle(copy, &st) && SameFile(st, input))
      return Fail(ConvertError::kSameFile, 0);
    // Written from its start, header last, and cut to the size written, as a file opened anew.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(copy, start, nullptr, FILE_BEGIN))
      return Fail(ConvertError::kOutputCreate, ErrnoFromWindows(GetLastError()),
                  "SetFilePointerEx");
    kind_ = Kind::kInPlace;
    return true;
  }

  if (IsSeparator(path.back()))
    return Fail(ConvertError::kOutputCreate, EISDIR);
  const std::wstring wide = WideFromUtf8(path);
  // What is there now, without opening it for writing: a file open elsewhere stays so.
  Handle existing(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (existing.h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
      return Fail(ConvertError::kOutputCreate, ErrnoFromWindows(error));
    kind_ = Kind::kNew;
    return CreateTemporary();
  }
  if (!IsDiskFile(existing.h)) {  // a device (NUL, COM1) or a named pipe
    fd_ = DescriptorOf(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr),
                       0);
    if (fd_ < 0)
      return Fail(ConvertError::kOutputCreate, errno, "open");
    kind_ = Kind::kStream;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION st;
  if (!GetFileInformationByHandle(existing.h, &st))
    return Fail(ConvertError::kOutputCreate, ErrnoFromWindows(GetLastError()));
  if (st.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return Fail(ConvertError::kOutputCreate, EISDIR);
  if (inputKnown && SameFile(st, input))
    return Fail(ConvertError::kSameFile, 0);
  // A read-only file is refused, as opening it for writing would be, not replaced behind the
  // attribute's back; and one open elsewhere without leave to remove it (a player playing it)
  // is refused now rather than after the whole conversion.
  if (st.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    return Fail(ConvertError::kOutputCreate, EACCES);
  Handle removable(CreateFileW(wide.c_str(), DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (removable.h == INVALID_HANDLE_VALUE)
    return Fail(ConvertError::kOutputCreate, ErrnoFromWindows(GetLastError()));
  // Only a WAV file (or an empty one) is replaced by a WAV file: anything else (notes, the
  // input of another run) is kept.
  if (st.nFileSizeHigh != 0 || st.nFileSizeLow != 0) {
    Handle readable(CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (readable.h == INVALID_HANDLE_VALUE)
      return Fail(ConvertError::kOutputCreate, ErrnoFromWindows(GetLastError()), "open");
    char head[12];
    DWORD got = 0;
    if (!ReadFile(readable.h, head, sizeof head, &got, nullptr))
      return Fail(ConvertError::kOutputCreate, ErrnoFromWindows(GetLastError()), "ReadFile");
    if (got != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
      return Fail(ConvertError::kOutputNotWav, 0);
  }
  kind_ = Kind::kReplace;
  // The attributes the new file keeps (hidden, system, not indexed), where the status of the
  // file replaced is kept.
  existing_.st_mode = static_cast<unsigned short>(
      st.dwFileAttributes &
      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  return CreateTemporary();
}

bool OutputPlacement::CreateTemporary() {
  const std::string folder = FolderOf(path_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = folder + TemporaryName();
    fd_ = CreateRemembered(ops_, name);
    if (fd_ >= 0) {
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST)
      return Fail(ConvertError::kTemporaryCreate, errno, "CreateFileW");
  }
  return Fail(ConvertError::kTemporaryCreate, EEXIST, "CreateFileW");
}

void OutputPlacement::Written(uint64_t) {}

bool OutputPlacement::Finish(uint64_t size) {
  if (kind_ == Kind::kInPlace) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const HANDLE handle = HandleOf(fd_);
    if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
      return Fail(ConvertError::kOutputWrite, ErrnoFromWindows(GetLastError()), "SetEndOfFile");
  }
  if (kind_ == Kind::kInPlace || kind_ == Kind::kStream) {
    const int fd = fd_;
    fd_ = -1;
    if (ops_.close(fd) != 0)
      return Fail(ConvertError::kOutputClose, errno);
    return true;
  }
  const bool replacing = kind_ == Kind::kReplace;
  if (replacing && ops_.fsync(fd_) != 0)
    return Fail(ConvertError::kOutputSync, errno, "FlushFileBuffers");
  const int fd = fd_;
  fd_ = -1;
  if (ops_.close(fd) != 0)
    return Fail(ConvertError::kOutputClose, errno);
  const std::wstring temporary = WideFromUtf8(temporary_);
  if (replacing && existing_.st_mode != 0)
    SetFileAttributesW(temporary.c_str(), existing_.st_mode);
  // Under the lock, so that a Ctrl+C removes either the temporary name or nothing.
  const std::lock_guard<std::mutex> lock(g_pendingMutex);
  if (ops_.renameat(-1, temporary_.c_str(), -1, path_.c_str()) != 0)
    return Fail(ConvertError::kOutputReplace, errno, "MoveFileExW");  // the destructor removes it
  ForgetLocked(temporary);
  temporary_.clear();
  return true;
}

}  // namespace quovel
