// Where the output's bytes go, and how a finished output takes its name.
//
// The output's path is walked one name at a time, as the kernel walks it, so that a symbolic
// link is followed only where the kernel would let this user follow it: in a folder that is
// sticky and writable by all (like /tmp), only a link of this user or of the folder's owner.
// There, too, an existing FIFO or file of another user is not written, whatever the kernel
// would allow. Links the kernel makes itself (/proc/self/fd/N, and so /dev/stdout and
// /dev/fd/N) name an open file, a pipe or a file that has no name at all: one of this process's
// own descriptors is written through itself, at its own offset, and only where it was opened
// for writing. No terminal is written; a FIFO that nobody reads is refused at once.
//
// A regular file is written as an unnamed file in the output's folder (O_TMPFILE, readable by
// this user alone) and given a name only when complete, so that a kill at any moment leaves
// nothing behind and an existing output stays whole. Where the file system cannot make
// unnamed files, a hidden temporary name is used instead and removed again on every signal
// whose default action ends the program. A replacement takes the old file's owner, mode,
// ACL and extended attributes before it takes its name; a file with several names (hard
// links) is not replaced. A replaced file is synced, and its folder after the rename; a new
// one is not.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/place/file_ops.h"

namespace quovel {

// The call named in a report when the unnamed temporary file cannot be made; the front end
// words it.
inline constexpr const char* kUnnamedOpenCall = "open O_TMPFILE";

// A hidden name for a temporary file: short, so that it fits where the output's own name
// fits, and unlike the names other processes choose.
std::string TemporaryName();

// Why the output could not be placed.
struct PlacementError {
  ConvertError error = ConvertError::kNone;
  int sysError = 0;
  std::string call;        // the system call that failed, where it says more than the reason
  std::string path;        // the name the user gave, or the link that was refused
  bool outputKept = true;  // false where the new file is in place but may not survive a crash
};

class BackgroundSync;

class OutputPlacement {
 public:
  enum class Kind {
    kNew,      // no file of that name yet: written unnamed, named when complete
    kReplace,  // an existing regular file: written unnamed, then moved over it and synced
    kInPlace,  // a regular file reached through a descriptor (a shell's `> file` and
               // /dev/stdout): written from the descriptor's offset once the input is
               // known to be good, header first, and cut after the last byte written
    kStream,   // a pipe, FIFO, socket or device: written straight through, header first
  };

  explicit OutputPlacement(const FileOps& ops);
  ~OutputPlacement();  // an output not finished is never named, or its name is removed
  OutputPlacement(const OutputPlacement&) = delete;
  OutputPlacement& operator=(const OutputPlacement&) = delete;

  // Finds the file `path` names and opens the place its bytes go. `input` is the input's
  // status, and `inputFd` the input itself where the caller has it open: the output may not
  // be the input under another name.
  bool Open(const std::string& path, const struct stat& input, int inputFd = -1);

  Kind kind() const { return kind_; }
  int fd() const { return fd_; }
  // The data written so far end at `end`: a replacement's completed regions start their way
  // to the disk now, and are synced on another thread now and then, so that the final sync
  // finds little left to do.
  void Written(uint64_t end);
  // Every byte is written, `size` in all: the file gets its final mode and its name.
  bool Finish(uint64_t size);
  const PlacementError& error() const { return error_; }

 private:
  struct PathWalk;
  bool Fail(ConvertError error, int sysError, const char* call = "");
  bool CreateNew(PathWalk& walk, const std::string& name);
  bool EnterFolder(PathWalk& walk, const std::string& name, int flags);
  std::optional<bool> ThroughLink(PathWalk& walk, const std::string& name, const struct stat& st,
                                  bool last, const struct stat& input);
  bool FollowLink(PathWalk& walk, const std::string& name);
  bool FinishExisting(const struct stat& st, const struct stat& input);
  bool OpenKernelLink(int dir, const std::string& name, const struct stat& input);
  bool OpenNonBlocking(int dir, const char* name, int flags, bool fifo, const struct stat& input);
  bool Opened(int fd, const struct stat& input);
  bool ReadAttributes();
  bool CopyAttributes();
  mode_t NewFileMode();
  bool FinishWrittenThrough();
  bool SettleFile();
  bool PutUnderItsName();
  bool SyncFolder(int folder, int file);
  bool CreateTemporary();
  bool LinkUnnamed(const char* name);
  bool NameTemporary(bool unnamed);
  void Forget();

  const FileOps& ops_;
  PlacementError error_;
  std::string path_;
  Kind kind_ = Kind::kNew;
  int dir_ = -1;      // the output's folder
  std::string name_;  // the output's name in it
  int fd_ = -1;
  bool unnamed_ = false;     // an O_TMPFILE file
  std::string temporary_;    // a temporary name in dir_ that is ours, or ""
  int pendingSlot_ = -1;     // where the signal handlers find that name
  struct stat existing_ {};  // the file replaced
  // Its extended attributes, names and values, read when it was found.
  std::vector<std::pair<std::string, std::string>> attributes_;
  bool append_ = false;         // an in-place descriptor opened with O_APPEND
  uint64_t writebackFrom_ = 0;  // the data before this offset are on their way to the disk
  uint64_t syncedTo_ = 0;       // the last offset a sync on the other thread was asked for
  std::unique_ptr<BackgroundSync> syncer_;
  bool syncerFailed_ = false;  // the thread could not be made: the final sync does it all
};

}  // namespace quovel
