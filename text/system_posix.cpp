/*
 * Finds the running program's folder through the /proc/self/exe link.
 */
#include <limits.h>
#include <unistd.h>

#include "text/system.h"

namespace quovel {

std::string ExecutableDirectory() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long target without an error, so a completely filled buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
    return "";
  buffer.resize(static_cast<size_t>(n));
  const size_t slash = buffer.rfind('/');
  return slash == std::string::npos ? "" : buffer.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace quovel
