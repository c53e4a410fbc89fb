// How a fuzz target reports a finding: what went wrong and the input that did it, then abort,
// so that libFuzzer keeps the input and the replay test fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quovel {

// The input being checked, for the printout; each target sets it first.
inline std::string_view g_input;

[[noreturn]] inline void Finding(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\ninput (%zu bytes):", what.c_str(), g_input.size());
  for (size_t i = 0; i < g_input.size() && i < 512; ++i) {
    std::fprintf(stderr, "%s%02X", i % 32 == 0 ? "\n  " : " ", static_cast<uint8_t>(g_input[i]));
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace quovel

// The message is only built when the check fails.
#define CHECK(ok, what)        \
  do {                         \
    if (!(ok))                 \
      ::quovel::Finding(what); \
  } while (false)
