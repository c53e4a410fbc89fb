// File names as the operating system takes them, and the program's own place. Names are UTF-8
// inside the program; Windows takes them in UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quovel {

// The path a UTF-8 name stands for, to open with the standard library's streams.
inline std::filesystem::path PathFromUtf8(std::string_view name) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// Whether a file (or folder) of that name exists.
inline bool FileExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(PathFromUtf8(name), error);
}

// The folder the running program's file is in, "/" as the separator; "" where it is not known.
std::string ExecutableDirectory();

}  // namespace quovel
