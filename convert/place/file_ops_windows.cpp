// The converter's file layer on Windows: names are UTF-8 inside the program and are opened as
// UTF-16 (CreateFileW), so that any Unicode name works whatever the system's code page.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <string>
#include <thread>

#include "convert/place/file_ops.h"
#include "convert/place/windows_files.h"
#include "text/system_windows.h"

namespace quovel {
namespace {

// ReadFile and WriteFile take at most 4 GiB less one byte at once.
constexpr size_t kMaxTransfer = size_t{1} << 30;

DWORD Chunk(size_t n) {
  return static_cast<DWORD>(std::min(n, kMaxTransfer));
}

OVERLAPPED At(off_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// The end of a file or of a pipe whose writer has gone is a read of nothing.
ssize_t ReadResult(BOOL ok, DWORD got) {
  if (ok)
    return static_cast<ssize_t>(got);
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
    return 0;
  errno = ErrnoFromWindows(error);
  return -1;
}

ssize_t Read(int fd, void* buf, size_t n) {
  DWORD got = 0;
  const BOOL ok = ReadFile(HandleOf(fd), buf, Chunk(n), &got, nullptr);
  return ReadResult(ok, got);
}

ssize_t Pread(int fd, void* buf, size_t n, off_t offset) {
  const HANDLE handle = HandleOf(fd);
  if (!IsDiskFile(handle)) {  // a pipe would give its next bytes, wherever they are
    errno = ESPIPE;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  const BOOL ok = ReadFile(handle, buf, Chunk(n), &got, &at);
  return ReadResult(ok, got);
}

ssize_t Write(int fd, const void* buf, size_t n) {
  DWORD put = 0;
  if (!WriteFile(HandleOf(fd), buf, Chunk(n), &put, nullptr))
    return FailedWithLastError();
  return static_cast<ssize_t>(put);
}

ssize_t Pwrite(int fd, const void* buf, size_t n, off_t offset) {
  const HANDLE handle = HandleOf(fd);
  if (!IsDiskFile(handle)) {
    errno = ESPIPE;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  if (!WriteFile(handle, buf, Chunk(n), &put, &at))
    return FailedWithLastError();
  return static_cast<ssize_t>(put);
}

int Flush(int fd) {
  return FlushFileBuffers(HandleOf(fd)) ? 0 : FailedWithLastError();
}

int Close(int fd) {
  return _close(fd) == 0 ? 0 : -1;
}

// The names are whole paths: Windows has no calls relative to an open folder.
int Rename(int, const char* from, int, const char* to) {
  if (!MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return FailedWithLastError();
  return 0;
}

// The input: "/dev/stdin" or a file by name, which others may go on reading, writing or
// renaming, as on any other system.
int OpenInput(const std::string& path) {
  if (path == "/dev/stdin") {  // the program's own name for standard input: a copy of it
    const int fd = IsClosed(STDIN_FILENO) ? -1 : _dup(STDIN_FILENO);
    if (fd < 0)
      errno = EBADF;
    return fd;
  }
  // A folder opens too, to be told from a file.
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return FailedWithLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    errno = EISDIR;
    return -1;
  }
  return DescriptorOf(handle, O_RDONLY);
}

// The C runtime's fstat may leave the file's position at its end; this asks Windows alone.
int Stat(int fd, struct stat* st) {
  const HANDLE handle = HandleOf(fd);
  *st = {};
  SetLastError(ERROR_SUCCESS);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS)
    return FailedWithLastError();
  if (type == FILE_TYPE_CHAR) {
    st->st_mode = S_IFCHR;
  } else if (type != FILE_TYPE_DISK) {
    st->st_mode = S_IFIFO;
  } else {
    // The standard information, which a handle to standard input that a shell opened on a
    // file gives too (not always the full information, with the file's identity).
    FILE_STANDARD_INFO info;
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info))
      return FailedWithLastError();
    st->st_mode = info.Directory ? S_IFDIR : S_IFREG;
    st->st_size = static_cast<off_t>(info.EndOfFile.QuadPart);
    st->st_nlink = static_cast<short>(info.NumberOfLinks);
  }
  return 0;
}

off_t Seek(int fd, off_t offset, int whence) {
  return _lseeki64(fd, offset, whence);
}

// Opens or creates `name` (a whole path) as open(2) would with `flags`; the mode is not used:
// a new file gets its folder's permissions. Others may read it and remove its name (which the
// Ctrl+C handler does), not write it.
int OpenAt(int, const char* name, int flags, mode_t) {
  const int access = flags & (O_WRONLY | O_RDWR);
  if (access == 0 && (flags & O_CREAT) == 0)  // only the input is opened for reading
    return OpenInput(name);
  const DWORD rights = access == O_WRONLY ? GENERIC_WRITE
                       : access == O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                          : GENERIC_READ;
  const DWORD disposition = (flags & O_CREAT) == 0   ? OPEN_EXISTING
                            : (flags & O_EXCL) != 0  ? CREATE_NEW
                            : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                                     : OPEN_ALWAYS;
  const HANDLE handle =
      CreateFileW(WideFromUtf8(name).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return DescriptorOf(handle, access == 0 ? O_RDONLY : 0);
}

int NoWriteback(int, off_t, off_t) {
  return 0;  // Windows writes back on its own; the final FlushFileBuffers does the rest
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
};

bool IdentityOf(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
    return false;
  *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

}  // namespace

int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

int FailedWithLastError() {
  errno = ErrnoFromWindows(GetLastError());
  return -1;
}

HANDLE HandleOf(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int DescriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE)
    return FailedWithLastError();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

bool IsDiskFile(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

const FileOps& SystemFileOps() {
  static const FileOps ops = [] {
    FileOps o = {Read, Pread, Write, Pwrite, Flush, Close, Rename, OpenAt, NoWriteback, Flush};
    o.fstat = Stat;
    o.lseek = Seek;
    return o;
  }();
  return ops;
}

bool IsTerminal(int fd) {
  DWORD mode;
  return GetConsoleMode(HandleOf(fd), &mode) != 0;
}

bool IsClosed(int fd) {
  const HANDLE handle = HandleOf(fd);
  // A process started without the stream has no handle, or the C runtime's "none" (-2).
  return handle == INVALID_HANDLE_VALUE || handle == nullptr ||
         handle == reinterpret_cast<HANDLE>(intptr_t{-2});
}

bool IsSameFile(int fd, const std::string& path) {
  FileIdentity open, named;
  if (path.empty() || !IdentityOf(HandleOf(fd), &open))
    return false;
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool identified = IdentityOf(handle, &named);
  if (handle != INVALID_HANDLE_VALUE)
    CloseHandle(handle);
  return identified && open.volume == named.volume && open.high == named.high &&
         open.low == named.low;
}

bool IdentifyFile(const std::string& path, FileId& id) {
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return FailedWithLastError() == 0;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  if (!ok)
    FailedWithLastError();
  CloseHandle(handle);
  if (ok)
    id = {info.dwVolumeSerialNumber,
          static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
  return ok;
}

size_t UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<size_t>(std::popcount(static_cast<uint64_t>(process)));
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace quovel
