// <regex> for the fuzz targets' models. GCC 12 warns of a std::function member in its own
// regular-expression code as maybe uninitialized (under the sanitizers' build); the warning is
// about the library, not the targets.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
