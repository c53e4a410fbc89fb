// UTF-8, as the help file and the terminal's output check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quovel {

// The length of the valid UTF-8 sequence at the start of `s` (1 for an ASCII byte), or 0
// where there is none: a stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF, or a sequence cut short. Where `code` is given it receives the code point.
inline size_t Utf8Sequence(std::string_view s, uint32_t* code = nullptr) {
  if (s.empty())
    return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  const size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || s.size() < length)
    return 0;
  uint32_t cp = length == 1 ? lead : lead & (0xFFu >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  if (code != nullptr)
    *code = cp;
  return length;
}

}  // namespace quovel
