/*
 * Converts text between UTF-8 and UTF-16 and finds the running program's folder. Each converter
 * calls its Windows function twice, first to learn the length, then to fill a string of that size.
 */
#include <windows.h>

#include <climits>

#include "text/system.h"
#include "text/system_windows.h"

namespace quovel {

std::wstring WideFromUtf8(std::string_view text) {
  // The Windows call takes its length as an int and fails on zero.
  if (text.empty() || text.size() > INT_MAX)
    return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX)
    return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string ExecutableDirectory() {
  // A path may be up to 32767 characters long; the buffer grows until the whole name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return "";
    // A truncated name returns the full buffer size, so only a smaller `n` proves that it fit.
    // Doubling from 260 reaches 33280, where the loop gives up.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768)
      return "";
    buffer.resize(buffer.size() * 2);
  }
  std::string path = Utf8FromWide(buffer);
  // UTF-8 never uses the backslash byte inside a longer character, so replacing single bytes is
  // enough.
  for (char& c : path)
    if (c == '\\')
      c = '/';
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace quovel
