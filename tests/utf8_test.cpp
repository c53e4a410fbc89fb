/*
 * Runs Utf8Sequence over a table of byte strings, whole and faulty, and checks the length it
 * returns and the code point it writes.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quovel {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  size_t length;  // 0: no valid sequence at the start
  // Zero in the refused rows only fills the field: the code is compared only where length is above
  // 0.
  uint32_t code;
};

TEST(Utf8Test, SequencesAndTheirFaults) {
  const Utf8Case cases[] = {
      {"ASCII", "A!", 1, 0x41},
      {"two bytes", "\xD0\x96z", 2, 0x416},  // Ж
      {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x8E\xB5", 4, 0x1F3B5},
      {"the last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"past the last code point", "\xF4\x90\x80\x80", 0, 0},
      {"overlong two bytes", "\xC0\x80", 0, 0},
      {"overlong three bytes", "\xE0\x80\x80", 0, 0},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0, 0},
      {"a surrogate", "\xED\xA0\x80", 0, 0},
      {"a stray continuation byte", "\x80", 0, 0},
      {"cut short", "\xE2\x82", 0, 0},
      {"a second byte that continues nothing", "\xD0z", 0, 0},
      {"nothing", "", 0, 0},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t code = 0;
    EXPECT_EQ(Utf8Sequence(c.bytes, &code), c.length);
    if (c.length > 0) {
      EXPECT_EQ(code, c.code);
    }
    // The second argument may be left out, and the length must then be the same as with it.
    EXPECT_EQ(Utf8Sequence(c.bytes), c.length);
  }
}

}  // namespace
}  // namespace quovel
