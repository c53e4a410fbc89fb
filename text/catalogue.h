// The system's part of the program's language: which language the user asked for, and the
// English catalogue. language.cpp holds what is the same everywhere; catalogue_gettext.cpp
// reads the catalogue with gettext, catalogue_windows.cpp one built into the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/language.h"

namespace quovel::catalogue {

// The language the user's system asks for.
Language SystemLanguage();
// Looks the catalogue of `code` ("en") up in the first of `folders` that holds one, or where
// the system keeps the program's catalogues.
void Open(const std::string& code, const std::vector<std::string>& folders);
// The catalogue's text for `russian`, or `russian` itself where it has none.
const char* Text(const char* russian);
// The catalogue's form for the count `n`, found by the Russian singular `one`.
const char* Plural(uint64_t n, const char* one, const char* few);

}  // namespace quovel::catalogue
