// Windows only: between the program's UTF-8 and the system's UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace quovel {

// Invalid UTF-8 becomes U+FFFD, as an unpaired surrogate does the other way.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace quovel
