// A fuzz target's own scratch folder for its end-to-end cases: in /dev/shm where there is
// one (fast, no disk), removed with everything in it when the target ends.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/finding.h"

namespace quovel {

class Scratch {
 public:
  Scratch() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    std::string pattern =
        (base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
        "quovel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      Finding("cannot make a scratch folder");
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // How many files the folder holds: a target checks that nothing was left behind.
  size_t Entries() const {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir_); it != end(it); ++it)
      ++n;
    return n;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace quovel
